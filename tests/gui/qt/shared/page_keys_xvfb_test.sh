#!/usr/bin/env bash
# What the windows' pages say and which keys they take, driven by keys at
# 800x600 under openbox in English (light) and Thai (dark) and read through
# AT-SPI as a screen reader does. One part a run:
# - defaults: the result pages of a failed extraction, of a lack of space and
#   of the Add window's failure open on Close, drawn and reported as the one
#   default, with the other ways a Tab away; Return presses Close and
#   changes nothing.
# - reasons: each reason is an alert as it shows and describes the focused
#   button (or field): "Extraction failed", "Test failed", "Unable to open …",
#   the Add window's refusal, the chooser's missing folder, the settings
#   window's folder that cannot be shown, and the main window's Extract held
#   back by the reserve, which names what to change. The Folder field says a
#   missing folder and keeps the typed text; an archive's path opens it.
# - keys: Return in the chooser's Location goes to the folder, a second Return
#   selects it; Return on the Add window's Format and Compression boxes
#   creates the archive; Alt+F and Alt+H open the menus; Back after Test gives
#   the focus to Test, Escape on the reset question to "Reset all settings…".
#   page_keys_xvfb_test.sh PATH/TO/vantrel-gui defaults|reasons|keys
set -euo pipefail
program="$(realpath "$1")"
part="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/xvfb/session.sh"
command -v openbox >/dev/null || { echo "openbox is not installed (scripts/install-deps.sh)"; exit 1; }

f="$scratch/files"
mkdir -p "$f/src/game/data" "$f/src/bad" "$f/place/inner"
echo "[game]" >"$f/src/game/data/config.ini"
echo "hello" >"$f/src/game/readme.txt"
(cd "$f/src" && zip -qr "$f/game.zip" game)
echo "inside" >"$f/place/inner/kept.txt"
echo "a note" >"$f/notes.txt"
# An archive that is not one, and a ZIP whose one file is damaged.
head -c 4096 /dev/urandom >"$f/broken.zip"
head -c 200000 /dev/urandom >"$f/src/bad/data.bin"
(cd "$f/src" && zip -q0 "$f/bad.zip" bad/data.bin)
printf '\xff\xff\xff\xff' | dd of="$f/bad.zip" bs=1 seek=100000 conv=notrunc status=none
mkdir -p "$scratch/no_opener"

cat >"$scratch/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -euo pipefail
program="$1"; scratch="$2"; here="$3"; part="$4"
source "$here/xvfb/session.sh"
f="$scratch/files"
err="$scratch/err"
: >"$err"
step="start"
fail() { echo "FAIL, $VANTREL_LANGUAGE, $part, $step: $1" >&2; cat "$err" >&2; exit 1; }
bus() { /usr/bin/python3 "$here/xvfb/atspi.py" "$@"; }
wait_for() { bus wait "$1" || { bus dump >&2 || true; fail "$1 never showed"; }; }
keys() { xdotool key --delay 80 "$@"; sleep 0.4; }
end() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
gone() {
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; return 0; }; sleep 0.1; done
  fail "$1"
}
# The one default the window reports is KEY's text.
default_is() {
  local now
  now="$(bus defaults)"
  [[ "$now" == "$(bus text "$1")" ]] || fail "the defaults reported are \"$now\", not $1 alone"
}
# The words that start the program with ARGS... in the background, for
# `announced`, which runs a command that must end; `launched` reads the pid back.
# It writes nothing to the reader's output, which the driver reads to its end.
launch=(bash -c '"$@" >/dev/null 2>>"$0" & echo $! >"$0.pid"' "$err" "$program")
launched() {
  pid="$(cat "$err.pid")"
  for _ in $(seq 300); do
    window="$(visible_windows --pid "$pid" | head -n 1)"
    [[ -n "$window" ]] && { xdotool windowfocus --sync "$window" 2>/dev/null || true; return 0; }
    sleep 0.1
  done
  fail "no window appeared"
}
# The alert heard while CMD... runs, and that the focused control (ROLE
# NAME) reads it as its description.
alert_of() { bus announced alert '*' "$@" || fail "no alert was heard"; }
described_by() {
  local now
  now="$(bus describe "$2" ${1:+"$1"})"
  [[ "$now" == "$3" ]] || fail "$2 is described by \"$now\", not by \"$3\""
}
settings() { printf '{"language": "%s", "appearance": "%s", "keep_free": %s, "after_extracting": "nothing", "close_when_done": false}' \
  "$VANTREL_LANGUAGE" "$([[ "$VANTREL_LANGUAGE" == en ]] && echo light || echo dark)" "${1:-0}" \
  >"$XDG_CONFIG_HOME/Vantrel/settings.json"; }
# The Add window for notes.txt with a name below a file typed: no archive can be made there.
unwritable_add() {
  settings
  start_window "$program" --add "$f/work/notes.txt" || fail "no Add window"
  wait_for "=create_archive"
  xdotool windowfocus --sync "$window"
  xdotool type --delay 60 "notes.txt/x"
}
# The settings window of the running program, on its Advanced page.
advanced_settings() {
  keys ctrl+comma
  wait_for "=appearance_title"
  xdotool windowfocus --sync "$(visible_windows --name "^$(bus text =settings_title)\$" | tail -n 1)"
  keys Down Down Down
  wait_for "$1"
}
fresh() { rm -rf "$f/work"; mkdir -p "$f/work"; cp "$f/game.zip" "$f/bad.zip" "$f/broken.zip" "$f/notes.txt" "$f/work/"; }

start_window_manager
start_accessibility
close="push button $(bus text =close)"

if [[ "$part" == defaults ]]; then
  step="extraction failed"
  settings
  fresh
  start_window "$program" --extract-here "$f/work/missing.zip" || fail "no task window"
  wait_for "=extraction_failed"
  xdotool windowfocus --sync "$window"
  focus_is "$close" "the failure page's focus"
  default_is =close
  bus dump | grep -q "^button $(bus text =retry)$" || fail "Retry is not offered"
  keys Tab
  focus_is "push button $(bus text =retry)" "Tab from Close"
  keys shift+Tab Return
  gone "Return did not close the failure page"

  step="not enough space"
  settings 1000000000000000
  fresh
  start_window "$program" --extract-here "$f/work/game.zip" || fail "no task window"
  wait_for "=check_again"
  xdotool windowfocus --sync "$window"
  focus_is "$close" "the page's focus"
  default_is =close
  keys Return
  gone "Return did not close the page"
  [[ -e "$f/work/game.zip" && ! -e "$f/work/game" ]] || fail "Return changed the disk"

  step="add window failure"
  unwritable_add
  keys Return
  wait_for "=add_archive_not_created"
  focus_is "$close" "the failure page's focus"
  default_is =close
  keys Tab
  focus_is "push button $(bus text =back)" "Tab from Close"
  keys shift+Tab Return
  gone "Return did not close the Add window"
fi

if [[ "$part" == reasons ]]; then
  for job in "--extract-here missing.zip|=extraction_failed" "--test bad.zip|=test_failed"; do
    step="task window ${job%%|*}"
    settings
    fresh
    read -r action archive <<<"${job%%|*}"
    said="$(alert_of "${launch[@]}" "$action" "$f/work/$archive")"
    launched
    wait_for "${job#*|}"
    [[ -n "$said" && "$said" != "$(bus text "${job#*|}")" ]] || fail "the alert \"$said\" is not the reason"
    focus_is "$close"
    described_by "push button" =close "$said"
    end
  done

  step="unable to open"
  said="$(alert_of "${launch[@]}" "$f/work/broken.zip")"
  launched
  wait_for "=main_open_another"
  focus_is "push button $(bus text =main_open_another)"
  described_by "push button" =main_open_another "$said"

  end

  step="folder field, missing folder"
  start_window "$program" "$f/work" || fail "no main window"
  wait_for "notes.txt"
  xdotool windowfocus --sync "$window"
  bus focus =main_folder_field
  bus set =main_folder_field "$f/work/nowhere"
  said="$(alert_of xdotool key Return)"
  [[ "$said" == *"$f/work/nowhere"* ]] || fail "the alert \"$said\" does not name the missing folder"
  bus dump | grep -qF "entry $(bus text =main_folder_field) = $f/work/nowhere " || fail "the typed folder was not kept"
  step="folder field, an archive's path"
  bus set =main_folder_field "$f/work/game.zip"
  keys Return
  wait_for "=archive_extract"
  bus dump | grep -qF "game.zip" || fail "the archive did not open"
  end

  step="extract held back by the reserve"
  settings 1000000000000000
  said="$(alert_of "${launch[@]}" "$f/work/game.zip")"
  launched
  pattern="$(bus text =panel_reserve_in_the_way | sed 's/[.]/[.]/g; s/{}/.+/g')"
  [[ "$said" =~ ^$pattern$ ]] || fail "the alert \"$said\" does not say that the reserve stands in the way"
  described_by "push button" =archive_extract "$said"
  bus dump | grep -q "^button $(bus text =archive_extract) (disabled)$" || fail "Extract is not disabled"
  end

  step="add window failure"
  unwritable_add
  said="$(alert_of xdotool key Return)"
  wait_for "=add_archive_not_created"
  focus_is "$close"
  described_by "push button" =close "$said"
  end

  step="chooser, missing folder"
  start_window "$program" "$f/work/game.zip" || fail "no main window"
  wait_for "=browse"
  bus press =browse
  wait_for "=chooser_location"
  chooser="$(visible_windows --pid "$pid" | tail -n 1)"
  xdotool windowfocus --sync "$chooser"
  bus focus =chooser_location
  bus set =chooser_location "$f/work/nowhere"
  said="$(alert_of xdotool key Return)"
  [[ "$said" == *"$f/work/nowhere"* ]] || fail "the alert \"$said\" does not name the missing folder"
  bus focused | grep -qF "$(bus text =chooser_location)" || fail "the location field lost the focus"
  described_by "" =chooser_location "$said"
  keys Escape
  end

  step="settings, folder not shown"
  start_window env PATH="$scratch/no_opener" "$program" "$f/work" || fail "no main window"
  wait_for "notes.txt"
  advanced_settings =show_in_file_manager
  bus focus =show_in_file_manager
  said="$(alert_of xdotool key space)"
  [[ "$said" == "$(bus text =open_folder_failed | sed 's/{}.*//')"* ]] || fail "the alert \"$said\" is not the note"
  focus_is "push button $(bus text =show_in_file_manager)"
  described_by "push button" =show_in_file_manager "$said"
  end
fi

if [[ "$part" == keys ]]; then
  step="chooser location"
  settings
  fresh
  start_window "$program" "$f/work/game.zip" || fail "no main window"
  wait_for "=browse"
  bus press =browse
  wait_for "=chooser_location"
  xdotool windowfocus --sync "$(visible_windows --pid "$pid" | tail -n 1)"
  bus focus =chooser_location
  bus set =chooser_location "$f/place"
  keys Return
  wait_for "inner"
  bus dump | grep -qF "entry $(bus text =chooser_location) = $f/place " || fail "Return did not go to the folder"
  keys Return
  for _ in $(seq 100); do bus dump >"$scratch/shown"; grep -q "$(bus text =chooser_location)" "$scratch/shown" || break; sleep 0.1; done
  grep -q "$(bus text =chooser_location)" "$scratch/shown" && fail "the second Return did not select the folder"
  grep -qF "$f/place" "$scratch/shown" || fail "the folder selected is not the destination"

  step="menus"
  xdotool windowfocus --sync "$window"
  # Named by their titles, their access keys told beside.
  bus dump >"$scratch/shown"
  grep -qxF "menu $(bus text =main_file_menu) [Alt+F]" "$scratch/shown" || fail "File is not named so with Alt+F"
  grep -qxF "menu $(bus text =main_help_menu) [Alt+H]" "$scratch/shown" || fail "Help is not named so with Alt+H"
  keys alt+f
  focus_is "menu item $(bus text =main_open)" "Alt+F"
  keys Escape
  keys alt+h
  focus_is "menu item $(bus text =main_about)" "Alt+H"
  keys Escape

  step="back after test"
  bus focus =panel_test
  keys Return
  wait_for "=test_complete"
  focus_is "push button $(bus text =back)" "the test's result page"
  keys Return
  focus_is "push button $(bus text =panel_test)" "the focus after Back"

  step="escape on the reset question"
  advanced_settings =reset_all_settings
  bus focus =reset_all_settings
  keys space
  wait_for "=reset_title"
  keys Escape
  focus_is "push button $(bus text =reset_all_settings)" "the focus after Escape on the question"
  end

  for box in add_format add_compression; do
    step="return on $box"
    rm -f "$f/work/notes.zip"
    start_window "$program" --add "$f/work/notes.txt" || fail "no Add window"
    wait_for "=create_archive"
    xdotool windowfocus --sync "$window"
    bus focus "=$box"
    focus_is "combo box $(bus text "=$box")"
    keys Return
    wait_for "=add_archive_created"
    [[ -s "$f/work/notes.zip" ]] || fail "Return made no archive"
    end
  done
fi
if grep -v '^vantrel-gui: ' "$err" | grep -q .; then fail "warnings on standard error"; fi
echo "$VANTREL_LANGUAGE $part: as a reader hears it"
DRIVE

for language in en th; do
  rm -rf "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/state" "$scratch/runtime"
  session_folders "$scratch"
  in_session "$scratch" QT_QUICK_BACKEND=software VANTREL_LANGUAGE="$language" 800x600 \
    bash "$scratch/drive.sh" "$program" "$scratch" "$here" "$part"
done
