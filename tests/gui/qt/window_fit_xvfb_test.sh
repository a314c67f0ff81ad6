#!/usr/bin/env bash
# vantrel-gui's windows on a small screen with a window manager (openbox), as a
# user meets them: at 800x600 and 1024x768, in English and Thai, the frame of
# every window and every push button it shows lie inside the screen (the main
# window with an archive open, Settings, About, the Add window). At 800x600 a
# dialog is modal for the keyboard too: with "Password required" open for a 7z
# whose names are encrypted, F10, Alt+F and Ctrl+O open nothing and the dialog
# reports modal; Escape answers it as Cancel does. And a combo box's entry is
# chosen over AT-SPI: pressing the Appearance box, then "Dark", reads "Dark".
#   window_fit_xvfb_test.sh PATH/TO/vantrel-gui
set -euo pipefail
program="$(realpath "$1")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/xvfb/session.sh"
command -v openbox >/dev/null || { echo "openbox is not installed (scripts/install-deps.sh)"; exit 1; }

f="$scratch/files"
mkdir -p "$f/src/game/data" "$f/src/secret"
echo "[game]" >"$f/src/game/data/config.ini"
echo "hello" >"$f/src/game/readme.txt"
(cd "$f/src" && zip -qr "$f/game.zip" game)
echo "plans" >"$f/src/secret/plans.txt"
(cd "$f/src" && 7z a -bd -pright -mhe=on "$f/locked.7z" secret >/dev/null)
echo "a note" >"$f/notes.txt"

cat >"$scratch/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -euo pipefail
program="$1"; scratch="$2"; here="$3"; width="$4"; height="$5"
source "$here/xvfb/session.sh"
f="$scratch/files"
err="$scratch/err"
: >"$err"
step="start"
fail() { echo "FAIL, $VANTREL_LANGUAGE ${width}x$height, $step: $1" >&2; cat "$err" >&2; exit 1; }
bus() { /usr/bin/python3 "$here/xvfb/atspi.py" "$@"; }
wait_for() { bus wait "$1" || { bus dump >&2 || true; fail "$1 never showed"; }; }
keys() { xdotool key --delay 80 "$@"; sleep 0.4; }
end() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }

openbox --sm-disable >/dev/null 2>&1 &
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
start_accessibility

# Each shown window of the program: its frame (the window manager's frame
# extents around the client area) inside the screen.
frames_inside() {
  local w x y cw ch extents l r t b
  for w in $(xdotool search --onlyvisible --pid "$pid"); do
    # xwininfo's absolute corner is the client area's, wherever the frame put it.
    xwininfo -id "$w" >"$scratch/geometry"
    x="$(sed -n 's/.*Absolute upper-left X: *//p' "$scratch/geometry")"
    y="$(sed -n 's/.*Absolute upper-left Y: *//p' "$scratch/geometry")"
    cw="$(sed -n 's/^ *Width: *//p' "$scratch/geometry")"
    ch="$(sed -n 's/^ *Height: *//p' "$scratch/geometry")"
    extents="$(xprop -id "$w" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')"
    [[ -n "$extents" ]] || fail "window $w has no frame: is the window manager running?"
    IFS=, read -r l r t b <<<"$extents"
    if ((x - l < 0 || y - t < 0 || x + cw + r > width || y + ch + b > height)); then
      fail "the frame of \"$(xdotool getwindowname "$w")\" ($((x - l)),$((y - t)) $((cw + l + r))x$((ch + t + b))) leaves the screen"
    fi
  done
}
# Every shown push button (and window) on the bus inside the screen.
buttons_inside() {
  bus outside "$width" "$height" >"$scratch/outside" || fail "the bus could not be read"
  [[ -s "$scratch/outside" ]] && { cat "$scratch/outside" >&2; fail "parts lie outside the screen"; }
  return 0
}
judge() {
  sleep 0.5
  frames_inside
  buttons_inside
  echo "$VANTREL_LANGUAGE ${width}x$height, $step: inside"
}

step="main window, an archive open"
start_window "$program" "$f/game.zip" || fail "no main window"
wait_for "=archive_test"
judge
step="settings"
xdotool windowfocus --sync "$window"
keys ctrl+comma
wait_for "=appearance_title"
judge
if ((width == 800)); then
  step="settings, Dark chosen over the bus"
  bus press "=appearance_title"
  wait_for "=appearance_dark"
  bus press "=appearance_dark"
  for _ in $(seq 50); do
    bus dump >"$scratch/shown"
    grep -qE "^combo $(bus text =appearance_title) = $(bus text =appearance_dark)$" "$scratch/shown" && break
    sleep 0.1
  done
  grep -qE "^combo $(bus text =appearance_title) = $(bus text =appearance_dark)$" "$scratch/shown" \
    || { cat "$scratch/shown" >&2; fail "the Appearance box does not read Dark after its entry was pressed"; }
  grep -q "^menu $(bus text =appearance_dark) " "$scratch/shown" && fail "the list stayed open after the choice"
fi
end

step="about"
start_window "$program" "$f" || fail "no main window"
bus press "=main_help_menu"
wait_for "=main_about"
bus press "=main_about"
wait_for "=close"
judge
end

step="add window"
start_window "$program" --add "$f/notes.txt" || fail "no Add window"
wait_for "=create_archive"
judge
end

if ((width == 800)); then
  step="password question over the main window"
  start_window "$program" "$f/locked.7z" || fail "no main window"
  wait_for "=password_required"
  judge
  xdotool windowfocus --sync "$window"
  bus states "=password_required" dialog | grep -q modal || fail "the password dialog does not report modal"
  for key in F10 alt+f alt+h; do
    keys "$key"
    bus dump >"$scratch/shown"
    grep -q "^menu $(bus text =main_open) " "$scratch/shown" && fail "$key opened the File menu under the dialog"
    grep -q "^menu $(bus text =main_about) " "$scratch/shown" && fail "$key opened the Help menu under the dialog"
  done
  keys ctrl+o
  [[ "$(xdotool search --onlyvisible --pid "$pid" | wc -l)" == 1 ]] || fail "Ctrl+O opened a window under the dialog"
  keys Escape
  for _ in $(seq 50); do
    bus dump >"$scratch/shown"
    grep -q "$(bus text =password_required)" "$scratch/shown" || break
    sleep 0.1
  done
  grep -q "$(bus text =password_required)" "$scratch/shown" && fail "Escape did not answer the dialog"
  end
fi
if grep -v '^vantrel-gui: ' "$err" | grep -q .; then fail "warnings on standard error"; fi
DRIVE

for size in 800x600 1024x768; do
  for language in en th; do
    rm -rf "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/state" "$scratch/runtime"
    session_folders "$scratch"
    printf '{"language": "%s"}' "$language" >"$scratch/config/Vantrel/settings.json"
    in_session "$scratch" QT_QUICK_BACKEND=software VANTREL_LANGUAGE="$language" "$size" \
      bash "$scratch/drive.sh" "$program" "$scratch" "$here" "${size%x*}" "${size#*x}"
  done
done
echo "every window fits"
