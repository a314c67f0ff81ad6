#!/usr/bin/env bash
# vantrel-gui's main window on a real X server (Xvfb), driven by keys: a
# 980x660 window titled "Vantrel" listing the folder it was given; Down and
# Shift+Down tint two rows, Backspace shows the parent (the tint goes with
# the new rows), Ctrl+, opens one Settings window, and Ctrl+Q ends the program with status 0 at once.
# While the listing of an archive with encrypted names waits for its password,
# Ctrl+Q waits for the dialog, and closing the window still ends it at once;
# on an 800x600 screen the window opens within it. "At once" is a bound that
# only a quit that waits can miss: a loaded machine takes most of a second to
# tear a quiet window down.
#   main_window_xvfb_test.sh PATH/TO/vantrel-gui PATH/TO/close_window
set -euo pipefail
program="$1"
close_window="$2"
session="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../xvfb/session.sh"
source "$session"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime" "$scratch/shown/sub"
chmod 700 "$scratch/runtime"
for name in a.zip b.7z c.txt; do echo data >"$scratch/shown/$name"; done
echo secret >"$scratch/inner.txt"
(cd "$scratch" && 7z a -bd -pSECRET -mhe=on locked.7z inner.txt >/dev/null)

cat >"$scratch/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -euo pipefail
program="$1"; folder="$2"; close_window="$4"
source "$3"
err="$folder/err"
quit_bound_ms=10000
# Starts the program on $1 and sets pid and window once its window shows.
start() {
  start_window "$program" "$1" >"$folder/out" || { echo "no window appeared for $1"; cat "$err"; exit 1; }
}
start "$folder/shown"
geometry="$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
[[ "$geometry" == 980x660 ]] || { echo "window is $geometry, not 980x660"; kill "$pid"; exit 1; }
xdotool windowmove "$window" 0 0 mousemove 5 650
xdotool windowfocus --sync "$window"
sleep 1
# Rows start below the bar (40), toolbar (66), path row (44), two lines and
# the header (31); a point right of the names is the row's own background.
pixel() { convert "$folder/screen.png" -format "%[hex:p{600,$1}]" info:; }
# Shoots the screen until the command given holds, 15 s at most: a loaded
# machine draws late.
shown_within() {
  for _ in $(seq 60); do
    import -window root "$folder/screen.png"
    "$@" && return 0
    sleep 0.25
  done
  return 1
}
two_rows_tinted() {
  row0="$(pixel 198)"; row1="$(pixel 228)"; row2="$(pixel 258)"
  [[ "$row0" != FFFFFF* && "$row1" != FFFFFF* && "$row2" == FFFFFF* ]]
}
no_row_tinted() { row0="$(pixel 198)"; row1="$(pixel 228)"; [[ "$row0" == FFFFFF* && "$row1" == FFFFFF* ]]; }
xdotool key --delay 80 Down shift+Down
shown_within two_rows_tinted || { echo "tint after Down, Shift+Down: $row0 $row1 $row2"; kill "$pid"; exit 1; }
xdotool key BackSpace
shown_within no_row_tinted || { echo "after Backspace: $row0 $row1"; kill "$pid"; exit 1; }
# Ctrl+, opens one window titled "Settings"; asking again shows the same one.
settings_windows() { visible_windows --name '^Settings$' | wc -l; }
xdotool key ctrl+comma
for _ in $(seq 300); do (( $(settings_windows) > 0 )) && break; sleep 0.1; done
xdotool windowfocus --sync "$window"
xdotool key ctrl+comma
sleep 0.5
[[ "$(settings_windows)" == 1 ]] || { echo "$(settings_windows) Settings windows after Ctrl+, twice"; kill "$pid"; exit 1; }
xdotool windowfocus --sync "$window"
started="$(date +%s%N)"
xdotool key ctrl+q
status=0
reap "$pid" || status=$?
ended="$(date +%s%N)"
elapsed_ms=$(( (ended - started) / 1000000 ))
[[ "$status" == 0 ]] || { echo "Quit ended with status $status"; cat "$folder/err"; exit 1; }
(( elapsed_ms < quit_bound_ms )) || { echo "Quit took ${elapsed_ms} ms"; exit 1; }
echo "main window: 980x660, rows tinted, parent shown, one Settings window, quit in ${elapsed_ms} ms"

# The listing of locked.7z asks for its password; Quit still ends at once.
start "$folder/locked.7z"
xdotool windowmove "$window" 0 0
xdotool windowfocus --sync "$window"
# The dialog's backdrop greys the window while the prompt waits.
greyed() { backdrop="$(convert "$folder/screen.png" -format "%[hex:p{100,300}]" info:)"; [[ "$backdrop" != FFFFFF* ]]; }
shown_within greyed || { echo "no password prompt over the window"; kill "$pid"; exit 1; }
# The dialog is modal for the keys: Ctrl+Q leaves the program running.
xdotool key ctrl+q
sleep 1
kill -0 "$pid" 2>/dev/null || { echo "Ctrl+Q quit under the password dialog"; exit 1; }
started="$(date +%s%N)"
"$close_window" "$window"
status=0
reap "$pid" || status=$?
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
[[ "$status" == 0 ]] || { echo "Closing under the password prompt ended with status $status"; cat "$folder/err"; exit 1; }
(( elapsed_ms < quit_bound_ms )) || { echo "Closing under the password prompt took ${elapsed_ms} ms"; exit 1; }
echo "password prompt pending: Ctrl+Q waits, closed in ${elapsed_ms} ms"
DRIVE

env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
  XDG_RUNTIME_DIR="$scratch/runtime" QT_QUICK_BACKEND=software \
  bash "$(dirname "${BASH_SOURCE[0]}")/../xvfb/free_display.sh" "-screen 0 1280x800x24" "${own_bus[@]}" bash "$scratch/drive.sh" "$program" "$scratch" "$session" "$close_window"

# On an 800x600 screen the window opens within it, Extract and all.
cat >"$scratch/small.sh" <<'SMALL'
#!/usr/bin/env bash
set -euo pipefail
program="$1"; folder="$2"
source "$3"
err="$folder/err"
start_window "$program" "$folder/shown" >"$folder/out" || { echo "no window appeared on the small screen"; exit 1; }
# Fitted again once mapped, to the frame it got (none here).
for _ in $(seq 300); do
  geometry="$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
  [[ "$geometry" == 800x600 ]] && break
  sleep 0.1
done
kill "$pid"; reap "$pid" 2>/dev/null || true
[[ "$geometry" == 800x600 ]] || { echo "on an 800x600 screen the window is $geometry"; exit 1; }
echo "small screen: the window opens at $geometry"
SMALL
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
  XDG_RUNTIME_DIR="$scratch/runtime" QT_QUICK_BACKEND=software \
  bash "$(dirname "${BASH_SOURCE[0]}")/../xvfb/free_display.sh" "-screen 0 800x600x24" "${own_bus[@]}" bash "$scratch/small.sh" "$program" "$scratch" "$session"
