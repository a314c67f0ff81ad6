#!/usr/bin/env bash
# Every window of the built vantrel-gui in each of its states, read and walked
# as an assistive tool does (AT-SPI): each shown control must have a name,
# report the enabled state the window draws, offer an action while enabled and
# be reached by Tab, on its own stop or its group's (xvfb/controls_check.py).
# The states: the folder view (nothing selected, an archive selected, the
# File menu from F10), the archive view (ready, a reserve of "abc", extracting,
# paused), each Settings page and the reset question, About, the Add window's
# form for ZIP, 7z and tar.gz and its success page, and the task window's
# password and replace questions, its lack of space, its extraction, pause and
# finished test. Moves between states go through the bus too (presses, focus,
# texts), so each one is also an action that works. Along the way: what the
# rows, bars, the busy gauge and the password error say to a reader, and the
# boundary contrast of buttons and combo boxes (xvfb/contrast.py) in the light
# and the dark look. Then, in English and in Thai, what a reader hears after
# the keys that lead there: a combo box's open list entry by entry, the
# gauges' and the job meter's values, one default beside a toggle that is on,
# no unnamed panel beside the focus, and only the rows in view showing.
#   accessibility_walk_test.sh PATH/TO/vantrel-gui
set -euo pipefail
program="$(realpath "$1")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/xvfb/session.sh"
session_folders "$scratch"

f="$scratch/files"
mkdir -p "$f/shown/sub" "$f/src/game/data" "$f/src/slow" "$f/src/secret"
echo "[game]" >"$f/src/game/data/config.ini"
echo "hello" >"$f/src/game/readme.txt"
(cd "$f/src" && zip -qr "$f/shown/game.zip" game)
echo "plans" >"$f/src/secret/plans.txt"
(cd "$f/src" && zip -qr -P right "$f/secret.zip" secret)
# Many small files, written straight into the archive: a job long enough to
# walk while it runs (each file costs the extraction a create and a rename).
python3 - "$f/slow.zip" <<'SLOW'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as archive:
    for i in range(250000):
        archive.writestr("slow/f%d.txt" % i, "file %d\n" % i)
SLOW
# The archive view pauses an extraction of slow.zip; the task window gets a whole copy.
cp "$f/slow.zip" "$f/slow-whole.zip"
echo "a note" >"$f/shown/notes.txt"
# More rows than the listing shows at once.
mkdir -p "$f/src/many"
for i in $(seq -w 1 120); do echo "$i" >"$f/src/many/row$i.txt"; done
(cd "$f/src/many" && zip -q "$f/many.zip" row*.txt)
(cd "$f/src" && 7z a -bd -pright -mhe=on "$f/locked.7z" secret >/dev/null)

# What every drive shares: the session, the reader and its judgements.
cat >"$scratch/common.sh" <<'DRIVE'
#!/usr/bin/env bash
set -euo pipefail
program="$1"; scratch="$2"; here="$3"
source "$here/xvfb/session.sh"
f="$scratch/files"
err="$scratch/err"
: >"$err"
step="start"
fail() { echo "FAIL, $step: $1" >&2; cat "$err" >&2; exit 1; }
start_accessibility
bus() { /usr/bin/python3 "$here/xvfb/atspi.py" "$@"; }
# The window titled $1 (a regular expression), once it shows.
window_of() {
  local w=""
  for _ in $(seq 300); do
    w="$(visible_windows --name "$1" | tail -n 1)"
    [[ -n "$w" ]] && { echo "$w"; return; }
    sleep 0.1
  done
  fail "no window titled $1"
}
# Judges the window titled $1 (or, for "-", the program's last window); the
# other arguments name what it draws disabled.
judge() {
  local w
  if [[ "$1" == - ]]; then w="$(visible_windows --pid "$pid" | tail -n 1)"; else w="$(window_of "$1")"; fi
  xdotool windowfocus --sync "$w"
  sleep 0.4
  bus controls "${@:2}" >"$scratch/judged" 2>&1 || { cat "$scratch/judged" >&2; fail "the controls walk found faults"; }
  named
  echo "$step: $(cat "$scratch/judged")"
}
# Every part the program shows has a name: a reader announces nothing for one without.
named() {
  bus unnamed >"$scratch/unnamed"
  [[ -s "$scratch/unnamed" ]] && { cat "$scratch/unnamed" >&2; fail "parts without a name show"; }
  return 0
}
keys() { xdotool key --delay 80 "$@"; sleep 0.4; }
wait_for() { bus wait "$1" || { bus dump >&2 || true; fail "$1 never showed"; }; }
shown() { bus dump >"$scratch/shown"; grep -qE -- "$1" "$scratch/shown"; }
expect() {
  for _ in $(seq 300); do shown "$1" && return; sleep 0.1; done
  cp "$scratch/shown" /dev/stderr; fail "$2"
}
no_warnings() { if grep -v '^vantrel-gui: ' "$err" | grep -q .; then fail "warnings on standard error"; fi; }
end() { kill "$pid" 2>/dev/null || true; reap "$pid" 2>/dev/null || true; }
DRIVE
cp "$scratch/common.sh" "$scratch/drive.sh"
cp "$scratch/common.sh" "$scratch/hear.sh"
cat >>"$scratch/drive.sh" <<'DRIVE'

# The folder view: nothing selected draws the five tools disabled.
step="folder view"
start_window "$program" "$f/shown" || fail "no main window"
xdotool windowmove "$window" 0 0
judge '^Vantrel$' =main_tool_add =main_tool_add_locked =main_tool_extract =main_tool_test =main_tool_view
expect "^button Extract \(disabled\)" "Extract does not report disabled with nothing selected"
expect "^button Test \(disabled\)" "Test does not report disabled with nothing selected"
expect "^menu File \[Alt\+F\]" "the File title is not a menu item named File with Alt+F"
# A row reads its type, size and time after its name, as an archive's rows do.
bus describe notes.txt "list item" | grep -qE "^TXT file, 7 B, [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}$" ||
  fail "the notes.txt row does not read its type, size and time"
bus describe sub "list item" | grep -qE "^Folder, [0-9]{4}-" || fail "the sub row does not read its type and time"
# An archive selected: every tool works, and Tab reaches the toolbar.
step="folder view, an archive selected"
bus focus "$f/shown"
keys Down Down
expect "^item game.zip \[focused,selected\]" "Down did not select game.zip"
# A file that appears above the current row moves it down with its file; the
# next Down goes on from there.
echo "new" >"$f/shown/added.txt"
expect "^item added.txt " "the new file was not listed"
expect "^item game.zip \[focused,selected\]" "the listing's refresh moved the current row off game.zip"
keys Down
expect "^item notes.txt \[focused,selected\]" "Down after the refresh did not go on from game.zip"
keys Up
rm "$f/shown/added.txt"
for _ in $(seq 50); do shown "^item added.txt " || break; sleep 0.1; done
expect "^item game.zip \[focused,selected\]" "the listing's refresh moved the current row off game.zip"
judge '^Vantrel$'
reached=""
for _ in $(seq 12); do
  keys Tab
  if bus focused | grep -q "^push button Add$"; then reached=1; break; fi
done
[[ -n "$reached" ]] || fail "Tab never reached the toolbar"
keys Right
bus focused | grep -q "^push button Add with password$" || fail "Right did not move along the toolbar"
# F10 opens the File menu; its entries are on the bus with their shortcuts.
step="File menu"
keys F10
wait_for "=main_open"
expect "^menu Open… \[Ctrl\+O\]" "the File menu does not show Open… with Ctrl+O"
expect "^menu Settings… \[Ctrl\+,\]" "the File menu does not show Settings… with Ctrl+,"
expect "^menu Quit \[Ctrl\+Q\]" "the File menu does not show Quit with Ctrl+Q"
named
keys Escape
no_warnings
end
DRIVE
cat >>"$scratch/drive.sh" <<'DRIVE'
# The archive view: ready, then a reserve of "abc" draws both Extract
# buttons disabled.
step="archive view"
cp "$f/shown/game.zip" "$f/game.zip"
start_window "$program" "$f/game.zip" || fail "no archive window"
xdotool windowmove "$window" 0 0
wait_for "=reserved_space_title"
# Judged once the space plan is made, which enables Extract.
expect "^button $(bus text =archive_extract)$" "Extract never became enabled"
judge -
# The listing's headers are column headers; rows read their other columns;
# no text claims the keyboard focus.
expect "^header $(bus text =main_column_size)$" "the Size heading is not a column header"
bus describe "game/readme.txt" | grep -qE ", 6 B, [0-9]{4}-" || fail "the readme row does not read its size and date"
# The first row is the current one, and nothing is selected.
shown '^item [^[]+ \[[^]]*selected' && fail "a row reports selected while nothing is selected"
bus edges =browse =panel_test =archive_extract || fail "a button's boundary is too faint"
bus focusable-texts >"$scratch/focusable"
[[ -s "$scratch/focusable" ]] && { cat "$scratch/focusable" >&2; fail "texts report they take the focus"; }
step="archive view, reserve abc"
bus set "=reserved_space_title" abc
expect "^entry [^=]+ = abc" "the reserve field did not take abc"
judge - =archive_extract
[[ "$(grep -c '^button Extract (disabled)' "$scratch/shown")" == 2 ]] || fail "not both Extract buttons report disabled"
end

# The archive view's password question, over the whole window.
step="archive view, password question"
start_window "$program" "$f/locked.7z" || fail "no archive window"
wait_for "=password_required"
# The menus wait for the dialog: their titles are drawn disabled.
judge - =main_file_menu =main_help_menu
end

# A job in the archive view: extracting, then paused, then the archive
# opened again to be resumed; and a job run to its end.
step="archive view, extracting"
start_window "$program" "$f/slow.zip" || fail "no archive window"
xdotool windowmove "$window" 0 0
wait_for "=archive_extract"
# Space on Extract: the job pane's Pause takes the focus, and each bar reads a
# name and a value.
expect "^button $(bus text =archive_extract)$" "Extract never became enabled"
bus focus "=archive_extract"
for _ in $(seq 300); do bus focused | grep -q "^push button $(bus text =archive_extract)$" && break; sleep 0.1; done
bus focused | grep -q "^push button $(bus text =archive_extract)$" || fail "Extract did not take the focus"
keys space
wait_for "=pause"
for _ in $(seq 300); do bus focused | grep -q "^push button $(bus text =pause)$" && break; sleep 0.1; done
bus focused | grep -q "^push button $(bus text =pause)$" || { bus focused >&2; fail "Pause did not take the focus when the job started"; }
bus bars >"$scratch/bars"
grep -qE "^bar .+ = (0|0\.[0-9]+|1) of 1, [0-9]+ %$" "$scratch/bars" ||
  { cat "$scratch/bars" >&2; fail "the job's bar reads no name, fraction of 1 and percentage"; }
judge - =archive_extract =archive_test
step="archive view, paused"
bus press "=pause"
wait_for "=resume"
for _ in $(seq 300); do bus focused | grep -q "^push button $(bus text =resume)$" && break; sleep 0.1; done
bus focused | grep -q "^push button $(bus text =resume)$" || { bus focused >&2; fail "Resume did not take the focus when the job paused"; }
judge - =archive_extract =archive_test
end
step="archive view, partly extracted"
start_window "$program" "$f/slow.zip" || fail "no archive window"
wait_for "=archive_resume_extraction"
# Enabled once the space plan is made.
expect "^button Resume extraction$" "Resume extraction never became enabled"
judge - =archive_test
end
step="archive view, extracted"
mkdir -p "$f/done"
cp "$f/shown/game.zip" "$f/done/"
start_window "$program" "$f/done/game.zip" || fail "no archive window"
wait_for "=reserved_space_title"
bus press "=archive_extract"
wait_for "=open_folder"
# The archive is gone: its Info is drawn disabled too.
judge - =archive_extract =archive_test =archive_info
end

# Settings, each page, and the reset question over it.
step="settings"
start_window "$program" "$f/shown" || fail "no main window"
xdotool windowmove "$window" 0 0
xdotool windowfocus --sync "$window"
keys ctrl+comma
window_of '^Settings$' >/dev/null
for tab in =tab_general =tab_extraction =tab_integration =tab_advanced; do
  step="settings, $tab"
  bus press "$tab" 2>/dev/null || continue
  sleep 0.3
  judge '^Settings$'
  [[ "$tab" == =tab_general ]] && { bus edges =language_title =appearance_title =after_extracting_title ||
    fail "a combo box's boundary is too faint"; }
done
step="settings, reset question"
bus press "=reset_all_settings"
wait_for "=reset_title"
judge '^Settings$'
shown "^button Reset all settings" && fail "the page behind the reset question still shows"
bus press "=cancel"
xdotool windowactivate --sync "$(window_of '^Settings$')" key ctrl+w 2>/dev/null || true
# About, from the Help menu.
step="about"
xdotool windowfocus --sync "$window"
keys alt+h
bus press "=main_about"
judge '^About Vantrel$'
end
no_warnings

# The Add window: its form for ZIP, 7z and tar.gz, then its success page.
step="add form, ZIP"
start_window "$program" --add-locked "$f/shown/notes.txt" || fail "no Add window"
wait_for "=create_archive"
expect "^entry Password = " "the password field is not named Password"
judge - =create_archive
bus edges =add_format =add_compression =browse || fail "a boundary of the Add window is too faint"
for format in 7z tar.gz; do
  step="add form, $format"
  # Chosen as an assistive tool chooses: the box, then its entry.
  bus press "=add_format"
  wait_for "$format"
  bus press "$format"
  expect "^combo Format = $format" "the format did not become $format"
  if [[ "$format" == 7z ]]; then
    expect "^entry Password = " "the password field is not named Password for 7z"
    judge - =create_archive
  else
    judge - =create_archive =add_password
  fi
done
# The program's own chooser, from Browse… (no portal answers here).
step="add form, chooser"
bus press "=browse"
wait_for "=chooser_location"
judge -
keys Escape
step="add form, back from the chooser"
wait_for "=create_archive"
xdotool windowfocus --sync "$window"
bus focus "=add_format"
keys Up Up
bus set "=add_password" s3cret
step="add, success page"
bus press "=create_archive"
wait_for "=open_folder"
judge -
end

# The task window: the password question, the replace question, too little
# space, an extraction and its pause, a finished test.
step="task window, password question"
cp "$f/secret.zip" "$f/shown/"
start_window "$program" --extract-here "$f/shown/secret.zip" || fail "no task window"
wait_for "=password_required"
judge -
# A wrong password: the error is announced as an alert when the question
# comes again, and the field names it.
bus set "=password_placeholder" wrong
bus announced alert =incorrect_password /usr/bin/python3 "$here/xvfb/atspi.py" press =ok ||
  fail "the wrong password was not announced as an alert"
[[ "$(bus describe =password_placeholder)" == "$(bus text =incorrect_password)" ]] ||
  fail "the password field does not name the error"
judge -
bus press "=cancel"
end
step="task window, replace question"
cp "$f/shown/game.zip" "$f/replace.zip"
mkdir -p "$f/game"; echo mine >"$f/game/readme.txt"
start_window "$program" --extract-here "$f/replace.zip" || fail "no task window"
wait_for "=cancel"
sleep 0.5
judge -
keys Escape
end
step="task window, too little space"
printf '{"keep_free": 1000000000000000}' >"$scratch/config/Vantrel/settings.json"
mkdir -p "$f/space"
cp "$f/shown/game.zip" "$f/space/"
start_window "$program" --extract-here "$f/space/game.zip" || fail "no task window"
wait_for "=check_again"
judge -
end
rm -f "$scratch/config/Vantrel/settings.json"
step="task window, extracting"
mkdir -p "$f/task"
cp "$f/slow-whole.zip" "$f/task/slow.zip"
start_window "$program" --extract-here "$f/task/slow.zip" || fail "no task window"
# The planning gauge has no fraction yet: it says the work is under way.
bus wait-bar =gauge_under_way | grep -qE "^bar .+ = 0 of 0, .+ \(busy\)$" || fail "the planning gauge is not busy with no value"
wait_for "=pause"
bus bars | grep -qE "^bar .+ = (0|0\.[0-9]+|1) of 1, [0-9]+ %$" || fail "the job meter reads no fraction of 1"
judge -
step="task window, paused"
bus press "=pause"
wait_for "=resume"
judge -
end
step="task window, test passed"
start_window "$program" --test "$f/shown/game.zip" || fail "no task window"
wait_for "=close"
judge -
end
no_warnings

# The dark look: the boundaries of the archive view's buttons, Settings' combo
# boxes and the Add window's.
step="dark look, boundaries"
printf '{"appearance": "dark"}' >"$scratch/config/Vantrel/settings.json"
mkdir -p "$f/dark"
cp "$f/shown/game.zip" "$f/dark/"
start_window "$program" "$f/dark/game.zip" || fail "no archive window"
xdotool windowmove "$window" 0 0
wait_for "=reserved_space_title"
expect "^button $(bus text =archive_extract)$" "Extract never became enabled"
xdotool windowfocus --sync "$window"
bus edges =browse =panel_test =archive_extract || fail "a button's boundary is too faint in the dark look"
keys ctrl+comma
xdotool windowfocus --sync "$(window_of '^Settings$')"
bus press =tab_general
sleep 0.3
bus edges =language_title =appearance_title =after_extracting_title ||
  fail "a combo box's boundary is too faint in the dark look"
end
start_window "$program" --add "$f/shown/notes.txt" || fail "no Add window"
wait_for "=create_archive"
xdotool windowfocus --sync "$window"
bus edges =add_format =add_compression =browse || fail "a boundary of the Add window is too faint in the dark look"
end
rm -f "$scratch/config/Vantrel/settings.json"
no_warnings
echo "every window passed"
DRIVE

cat >>"$scratch/hear.sh" <<'HEAR'
language="${VANTREL_LANGUAGE:-en}"
printf '{"language": "%s"}' "$language" >"$scratch/config/Vantrel/settings.json"
said() { bus text "$1"; }
# The first focused part of that role, by name.
focused_as() { bus focused | sed -n "s/^$1 //p" | head -n 1; }

# A combo box's open list: each entry the arrows reach is heard as the focus
# and the selection, and Escape gives the focus back to the box. No unnamed
# panel reports the focus beside the settings' controls.
step="$language, settings, the appearance list"
start_window "$program" "$f/shown" || fail "no main window"
xdotool windowmove "$window" 0 0
xdotool windowfocus --sync "$window"
keys ctrl+comma
xdotool windowfocus --sync "$(window_of "^$(said =settings_title)$")"
bus press =tab_general
bus focus =appearance_title
for _ in $(seq 300); do [[ "$(focused_as "combo box")" == "$(said =appearance_title)" ]] && break; sleep 0.1; done
[[ "$(focused_as "combo box")" == "$(said =appearance_title)" ]] || fail "the appearance box did not take the focus"
bus heard "menu item" =appearance_light xdotool key --delay 300 space Down ||
  { bus focused >&2; fail "arrowing to Light in the open list was not heard"; }
[[ "$(focused_as "menu item")" == "$(said =appearance_light)" ]] || fail "the highlighted entry does not report the focus"
bus states =appearance_light "menu item" | grep -qw selected || fail "the highlighted entry does not report it is selected"
named
[[ -z "$(focused_as "combo box")" ]] || fail "the box reports the focus beside its open list's entry"
keys Escape
[[ "$(focused_as "combo box")" == "$(said =appearance_title)" ]] || fail "Escape did not give the focus back to the box"
step="$language, settings, the focus beside each control"
for _ in $(seq 6); do
  keys Tab
  bus focused >"$scratch/focus"
  if grep -qE "^(panel|filler|unknown) ?$" "$scratch/focus"; then cat "$scratch/focus" >&2; fail "an unnamed part reports the focus"; fi
done
end

# The archive view: only the rows in the listing's box show, also once the
# arrows scrolled it; Info, pressed, is checked and Extract the one default.
step="$language, archive view, rows"
start_window "$program" "$f/many.zip" || fail "no archive window"
xdotool windowmove "$window" 0 0
wait_for "=reserved_space_title"
expect "^button $(said =archive_extract)$" "Extract never became enabled"
xdotool windowfocus --sync "$window"
bus rows-outside >"$scratch/outside"
[[ -s "$scratch/outside" ]] && { cat "$scratch/outside" >&2; fail "rows outside the listing report showing"; }
shown "^item row120.txt " && fail "row120.txt shows below the listing"
for _ in $(seq 12); do bus focused | grep -q "^tree" && break; keys Tab; done
bus focused | grep -q "^tree" || fail "Tab never reached the listing"
xdotool key --delay 20 --repeat 119 Down
sleep 0.5
expect "^item row120.txt \[focused" "Down did not reach row120.txt"
bus rows-outside >"$scratch/outside"
[[ -s "$scratch/outside" ]] && { cat "$scratch/outside" >&2; fail "rows scrolled out of the listing report showing"; }
shown "^item row001.txt " && fail "row001.txt still shows once scrolled out"
step="$language, archive view, Info"
[[ "$(bus defaults)" == "$(said =archive_extract)" ]] || { bus defaults >&2; fail "Extract is not the one default"; }
# Tab to the toolbar, then the arrows along it to Info.
for _ in $(seq 16); do [[ "$(focused_as "push button")" == "$(said =archive_create)" ]] && break; keys Tab; done
# Info stays on or off: a check box on the bus, as Qt 6.4 tells a toggle.
for _ in $(seq 4); do [[ "$(focused_as "check box")" == "$(said =archive_info)" ]] && break; keys Right; done
[[ "$(focused_as "check box")" == "$(said =archive_info)" ]] || { bus focused >&2; fail "the keys did not reach Info as a check box"; }
bus states =archive_info "check box" | grep -qw checked && fail "Info, off, reports checked"
keys space
bus states =archive_info "check box" | grep -qw checked || fail "Info, on, does not report checked"
[[ "$(bus defaults)" == "$(said =archive_extract)" ]] || { bus defaults >&2; fail "Info, on, reports it is a default"; }
end

# The gauges and the job meter: a busy gauge has no value, a known share is
# the value its text says, and the meter's value text is its percentage.
step="$language, main window, opening gauge"
# The archive's open is held until the gauge was read: its busy state, before
# the first byte, lasts as long as the reading does not begin.
/usr/bin/python3 "$here/xvfb/held_open.py" "$f/slow.zip" "$scratch/held-$language" "$scratch/let-go-$language" &
holder=$!
for _ in $(seq 300); do [[ -e "$scratch/held-$language" ]] && break; sleep 0.1; done
[[ -e "$scratch/held-$language" ]] || fail "the archive's open could not be held"
start_window "$program" "$f/slow.zip" || fail "no archive window"
bus wait-bar =gauge_under_way | grep -qE "^bar .+ = 0 of 0, .+ \(busy\)$" || fail "the opening gauge is not busy with no value"
: >"$scratch/let-go-$language"
reap "$holder"
end
step="$language, task window, gauges and meter"
mkdir -p "$f/hear-$language"
cp "$f/slow-whole.zip" "$f/hear-$language/slow.zip"
start_window "$program" --extract-here "$f/hear-$language/slow.zip" || fail "no task window"
bus wait-bar =gauge_under_way | grep -qE "^bar .+ = 0 of 0, .+ \(busy\)$" || fail "the planning gauge is not busy with no value"
wait_for "=pause"
bus press "=pause"
wait_for "=resume"
sleep 0.5
bus bars >"$scratch/bars"
read -r value percent < <(sed -nE 's/^bar .+ = ([0-9.e-]+) of 1, ([0-9]+) %$/\1 \2/p' "$scratch/bars" | head -n 1) ||
  { cat "$scratch/bars" >&2; fail "the job meter reads no fraction of 1 and percentage"; }
python3 -c "import sys; sys.exit(round(float('$value') * 100) != int('$percent'))" ||
  fail "the job meter's value $value is not its value text $percent %"
end
rm -f "$scratch/config/Vantrel/settings.json"
no_warnings
echo "$language: a reader hears every case"
HEAR

in_session "$scratch" QT_QUICK_BACKEND=software 1100x760 bash "$scratch/drive.sh" "$program" "$scratch" "$here"
for language in en th; do
  in_session "$scratch" QT_QUICK_BACKEND=software VANTREL_LANGUAGE="$language" 1100x760 \
    bash "$scratch/hear.sh" "$program" "$scratch" "$here"
done
