#!/usr/bin/env bash
# vantrel-gui's choosers on a real X server (Xvfb), driven as an assistive
# tool drives them (AT-SPI).
# With a stand-in desktop portal on the session bus: Browse…, Open archive
# (Ctrl+O), Extract selected…, Create archive, the Add window's Browse… and
# the settings' "Always in a folder" each ask it with their title, start
# folder, folder or file mode and filters, and take its answer (an empty
# folder included); a cancelled answer changes nothing, a failing portal
# gives the program's own chooser; Qt's portal theme is
# chosen when no theme is set, and a theme the user set stays.
# Without a portal: the program's own chooser takes a typed "~" path to an
# empty folder and a new folder, refuses a second chooser over its window,
# and is checked for clipped texts in Thai and dark.
#   chooser_xvfb_test.sh PATH/TO/vantrel-gui [SHOTS_FOLDER]
set -euo pipefail
program="$(realpath "$1")"
shots="${2:-}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/xvfb/session.sh"
session_folders "$scratch"
mkdir -p "$scratch/src/game" "$scratch/src/docs" "$scratch/out/empty" "$scratch/out/picked" "$scratch/out/default" \
  "$scratch/home/inbox"
echo "hello" >"$scratch/src/game/readme.txt"
echo "notes" >"$scratch/src/docs/a.txt"
(cd "$scratch/src" && zip -qr ../game.zip game && zip -qr ../other.zip docs)
mkdir -p "$scratch/nest" && cp "$scratch/game.zip" "$scratch/nest/"

cat >"$scratch/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -eEuo pipefail
program="$1"; scratch="$2"; here="$3"; portal="$4"; shots="$5"
source "$here/xvfb/session.sh"
err="$scratch/err"
fail() { echo "FAIL: $1" >&2; echo "--- the windows showed:" >&2; cat "$scratch/shown" >&2 || true
         echo "--- the portal was asked:" >&2; cat "$scratch/log" >&2 2>/dev/null || true; tail -5 "$err" >&2 || true; tail -3 "$scratch/at_err" >&2 || true; exit 1; }
trap 'fail "the step at line $LINENO failed"' ERR
if [[ "$portal" == yes ]]; then
  /usr/bin/python3 "$here/xvfb/stand_in_portal.py" "$scratch/log" "$scratch/answers" 2>>"$err" &
  portal_pid=$!
  for _ in $(seq 300); do grep -q ready "$scratch/log" 2>/dev/null && break; sleep 0.1; done
fi
start_accessibility
# The portal's Nth question (from 1) as JSON, once it came.
question() {
  for _ in $(seq 300); do
    (( $(grep -c '"method"' "$scratch/log" 2>/dev/null || true) >= $1 )) && break
    sleep 0.1
  done
  grep '"method"' "$scratch/log" | sed -n "${1}p"
}
# Checks a question: title, folder mode, start folder, and its first filter's name.
asked() {
  local n="$1" title="$2" directory="$3" start="$4" filter="${5:-}"
  /usr/bin/python3 - "$(question "$n")" "$title" "$directory" "$start" "$filter" <<'CHECK' || fail "question $n was not as expected"
import json, sys
asked, title, directory, start, filter = sys.argv[1:]
q = json.loads(asked)
o = q["options"]
problems = []
if q["title"] != title: problems.append("title %r" % q["title"])
if o.get("directory") != (directory == "folder"): problems.append("directory %r" % o.get("directory"))
if o.get("multiple") != (directory == "many"): problems.append("multiple %r" % o.get("multiple"))
if o.get("current_folder") != start: problems.append("start %r" % o.get("current_folder"))
if filter:
    filters = o.get("filters", [])
    names = [f[0] for f in filters]
    patterns = [p for f in filters[:1] for _, p in f[1]]
    if names != [filter, "All files"]: problems.append("filters %r" % names)
    if not {"*.zip", "*.iso", "*.ISO", "*.cpio", "*.rar"} <= set(patterns): problems.append("patterns %r" % patterns)
if problems: sys.exit("; ".join(problems))
CHECK
}
answer() { printf '%s\n' "$1" >>"$scratch/answers"; }
start() {
  start_window "$program" "$@" || fail "no window appeared"
  xdotool windowmove "$window" 0 0 windowsize "$window" 980 660
  main_pid=$pid
  main_window=$window
  sleep 0.5
}
click_item() {
  read_window
  local at_row x y
  at_row="$(grep -E "^item $1 \[" "$scratch/shown" | head -n 1)"
  [[ -n "$at_row" ]] || fail "no row $1"
  read -r x y <<<"$(awk '{print $(NF-1), $NF}' <<<"$at_row")"
  # Ctrl adds the row to the selection.
  xdotool mousemove "$x" "$y" keydown ctrl click 1 keyup ctrl
  sleep 0.3
}
type_into() {
  read_window
  local at_text x y w h
  at_text="$(grep -E "^entry $1 = " "$scratch/shown" | grep -oE "@[0-9]+,[0-9]+ [0-9]+x[0-9]+" | tail -n 1)"
  [[ -n "$at_text" ]] || fail "no field $1"
  IFS=', x@' read -r _ x y w h <<<"$at_text"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 30 "$2"
  sleep 0.2
}
windows_titled() { visible_windows --name "^$1\$" | wc -l; }
settings() { cat "$scratch/config/Vantrel/settings.json"; }

# The platform theme Qt made, after the program's own choice.
theme_made() { grep -oE 'Successfully created platform theme "[^"]*"' "$err" | tail -n 1 | cut -d'"' -f2; }
if [[ "$portal" == yes ]]; then
  start "$scratch/game.zip"
  # game.zip holds only game/: it is extracted beside itself.
  expect "^text $scratch @" "game.zip does not show its destination"
  [[ "$(theme_made)" == xdgdesktopportal ]] || fail "with a portal and no theme set, Qt made the theme '$(theme_made)'"
  # Browse…: the folder that holds the destination, a folder asked for; the
  # empty answer becomes "Extract to".
  answer "$scratch/out/empty"
  at press "Browse…"
  asked 1 "Select destination folder" folder "$(dirname "$scratch")"
  expect "^text $scratch/out/empty @" "Extract to does not read the folder the portal answered"
  # A cancelled answer leaves it.
  answer cancel
  at press "Browse…"
  asked 2 "Select destination folder" folder "$scratch/out"
  sleep 0.8
  expect "^text $scratch/out/empty @" "a cancelled chooser changed Extract to"
  echo "Browse…: asked for a folder from the destination's parent, the empty folder taken, a cancel kept it"
  # A portal that fails to ask: the program's own chooser instead.
  answer error
  at press "Browse…"
  asked 3 "Select destination folder" folder "$scratch/out"
  at wait "Select folder"
  at press "Cancel"
  sleep 0.5
  expect "^text $scratch/out/empty @" "the own chooser's Cancel changed Extract to"
  echo "Browse…: a failing portal gave the program's own chooser"

  # Open archive: the open archive's folder, named filters with ISO and the
  # library's formats.
  answer "$scratch/other.zip"
  xdotool windowfocus --sync "$main_window" key ctrl+o
  asked 4 "Open archive" one "$scratch" "Archives"
  expect "^window other.zip - Vantrel" "the archive the portal answered did not open"
  echo "Open archive: asked from the open archive's folder with Archives and All files, other.zip opened"

  # Extract selected…: into the folder answered, for that job only.
  expect "^item docs/a\.txt \[" "other.zip's rows did not show"
  xdotool windowfocus --sync "$main_window"
  click_item docs/a.txt
  expect "^button Extract selected…" "selecting a row offers no Extract selected…"
  answer "$scratch/out/picked"
  at press "Extract selected…"
  asked 5 "Select destination folder" folder "$(dirname "$scratch")"
  for _ in $(seq 300); do [[ -e "$scratch/out/picked/docs/a.txt" ]] && break; sleep 0.1; done
  [[ "$(cat "$scratch/out/picked/docs/a.txt" 2>/dev/null)" == notes ]] || fail "the selection was not extracted into the answer"
  expect "^text Extraction complete" "the selection's job did not end"
  echo "Extract selected…: asked for a folder, docs/a.txt extracted into it"

  # Always in a folder: asked from home, stored.
  at press "Settings"
  expect "^window Settings " "Settings did not open the settings window"
  at press "Extraction"
  answer "$scratch/out/default"
  # The destination combo: opened, then its second choice.
  read -r x y <<<"$(at where "Default destination")"
  xdotool mousemove "$x" "$y" click 1
  sleep 0.5
  xdotool key Down Return
  asked 6 "Select the default destination folder" folder "$scratch/home"
  for _ in $(seq 300); do settings | grep -q "\"destination_folder\": \"$scratch/out/default\"" && break; sleep 0.1; done
  settings | grep -q "\"destination_folder\": \"$scratch/out/default\"" || fail "the default folder was not stored: $(settings)"
  echo "Always in a folder: asked from home, $scratch/out/default stored"

  # Create archive: files (several) asked for, titled; the answer goes to a new
  # Add window.
  answer "$scratch/src/game/readme.txt"
  at press "Create archive"
  question 7 >"$scratch/q5"
  /usr/bin/python3 -c 'import json,sys; q=json.load(open(sys.argv[1])); o=q["options"]
sys.exit(0 if q["title"] == "Add files" and o["multiple"] and not o["directory"] and o.get("current_folder") else 1)' \
    "$scratch/q5" || fail "Create archive asked: $(cat "$scratch/q5")"
  # Counted until there is one: a window being mapped can count 0 between two looks.
  add_windows=0
  for _ in $(seq 300); do add_windows=$(windows_titled "Add to archive"); (( add_windows == 1 )) && break; sleep 0.1; done
  (( add_windows == 1 )) || fail "the chosen file opened $add_windows Add windows, not one"
  kill "$(xdotool getwindowpid "$(visible_windows --name '^Add to archive$' | head -n 1)")"
  echo "Create archive: several files asked for, the answer handed to an Add window"
  kill "$main_pid"; reap "$main_pid" 2>/dev/null || true

  # The Add window's Browse…: from its folder, the answer read as Save in; a
  # Response that another client of the bus sends first is not heard.
  start --add "$scratch/src/game/readme.txt"
  answer "forged:$scratch/out/picked	$scratch/out/empty"
  at press "Browse…"
  asked 8 "Save in" folder "$scratch/src/game"
  expect "^text $scratch/out/empty @" "Save in took a forged Response, or not the portal's answer"
  kill "$main_pid"; reap "$main_pid" 2>/dev/null || true
  echo "Save in: asked from $scratch/src/game, the portal's answer taken, a forged one first ignored"

  # A theme the user set stays.
  QT_QPA_PLATFORMTHEME=generic start "$scratch/game.zip"
  [[ "$(theme_made)" == generic ]] || fail "the theme the user set became '$(theme_made)'"
  kill "$main_pid"; reap "$main_pid" 2>/dev/null || true
  echo "platform theme: the portal's chosen with none set, the user's kept"
  kill "$portal_pid" 2>/dev/null || true
else
  start "$scratch/nest/game.zip"
  # game.zip holds only game/: it is extracted beside itself.
  expect "^text $scratch/nest @" "game.zip does not show its destination"
  [[ "$(theme_made)" != xdgdesktopportal ]] || fail "the portal's theme was chosen without a portal"
  at press "=browse"
  at wait "=chooser_select_folder"
  [[ ! -e "$scratch/log" ]] || fail "a portal was asked without one on the bus"
  # The window behind refuses a second chooser.
  at press "=browse"
  sleep 0.5
  title="$(at text =select_destination_folder)"
  (( $(windows_titled "$title") == 1 )) || fail "$(windows_titled "$title") choosers are open"
  # It starts in the folder that holds the destination: the destination is a named row.
  expect "^item nest \[" "the chooser does not start beside the destination, or its rows have no names"
  type_into "$(at text =chooser_location)" "~/inbox"
  xdotool key Return
  expect "^entry $(at text =chooser_location) = $scratch/home/inbox " "the typed ~ path was not shown"
  at press "=chooser_select_folder"
  expect "^text $scratch/home/inbox @" "the empty typed folder did not become Extract to"
  echo "own chooser: ~/inbox typed and taken although empty; one chooser over the window"

  # Now from home, the folder that holds ~/inbox.
  at press "=browse"
  at wait "=chooser_new_folder"
  expect "^item inbox \[" "the chooser does not start in the folder that holds ~/inbox"
  at press "=chooser_new_folder"
  at wait "=chooser_create"
  at press "=chooser_create"
  expect "^item $(at text =chooser_new_folder) \[" "the new folder is not listed"
  [[ -d "$scratch/home/$(at text =chooser_new_folder)" ]] || fail "New folder made nothing"
  if [[ -n "$shots" ]]; then import -window root "$shots/chooser-${VANTREL_LANGUAGE:-en}.png"; fi
  at layout "$title" >"$scratch/layout" || fail "the chooser's texts are clipped or overlap: $(cat "$scratch/layout")"
  at press "=chooser_select_folder"
  expect "^text $scratch/home/$(at text =chooser_new_folder) @" "the new folder did not become Extract to"
  echo "own chooser: New folder made, selected and taken; texts fit"
  kill "$main_pid"; reap "$main_pid" 2>/dev/null || true
fi
kill "$launcher" 2>/dev/null || true
DRIVE

printf '{"language": "en", "appearance": "light", "keep_free": 0, "after_extracting": "nothing"}' \
  >"$scratch/config/Vantrel/settings.json"
# Qt tells which platform theme it made.
theme_log=QT_LOGGING_RULES=qt.qpa.theme.debug=true
in_session "$scratch" "$theme_log" 1280x800 bash "$scratch/drive.sh" "$program" "$scratch" "$here" yes "$shots"
for look in "en light" "th dark"; do
  read -r language appearance <<<"$look"
  rm -rf "$scratch/home/inbox" "$scratch/log" && mkdir -p "$scratch/home/inbox"
  printf '{"language": "%s", "appearance": "%s", "keep_free": 0, "after_extracting": "nothing"}' \
    "$language" "$appearance" >"$scratch/config/Vantrel/settings.json"
  rm -f "$scratch/err"
  in_session "$scratch" "$theme_log" VANTREL_LANGUAGE="$language" 1280x800 \
    bash "$scratch/drive.sh" "$program" "$scratch" "$here" no "$shots"
done
