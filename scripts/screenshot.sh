#!/usr/bin/env bash
# Opens a window of the windowed program under Xvfb and saves a screenshot.
#
#   scripts/screenshot.sh [--language en|th|none] [--appearance system|light|dark]
#                         [--size WIDTHxHEIGHT] [--locale LANG] OUTPUT.png [-- COMMAND [ARGS...]]
#
# The window gets a settings file with that language and appearance (none
# leaves the language out, so the locale decides), in a home folder of its own,
# and is resized to fill the screen of the given size. COMMAND defaults to
# build/bin/vantrel-gui; give another program of the build (a test window) after "--".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tests/gui/qt/xvfb/session.sh"

language=en
appearance=light
size=800x560
locale=C.UTF-8
output=""
while (($#)); do
  case "$1" in
    --language) language="$2"; shift 2 ;;
    --appearance) appearance="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --locale) locale="$2"; shift 2 ;;
    --) shift; break ;;
    -*) echo "screenshot.sh: unknown option $1" >&2; exit 2 ;;
    *) output="$1"; shift ;;
  esac
done
if [[ -z "$output" || ! "$size" =~ ^[0-9]+x[0-9]+$ ]]; then
  echo "usage: screenshot.sh [--language en|th|none] [--appearance system|light|dark] [--size WxH] [--locale LANG] OUTPUT.png [-- COMMAND...]" >&2
  exit 2
fi
command=("$@")
if ((${#command[@]} == 0)); then command=("$root/build/bin/vantrel-gui"); fi
output="$(realpath -m "$output")"
width="${size%x*}"
height="${size#*x}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
session_folders "$scratch"
if [[ "$language" == none ]]; then
  printf '{"appearance": "%s"}' "$appearance" >"$scratch/config/Vantrel/settings.json"
else
  printf '{"language": "%s", "appearance": "%s"}' "$language" "$appearance" >"$scratch/config/Vantrel/settings.json"
fi

cat >"$scratch/shoot.sh" <<'SHOOT'
#!/usr/bin/env bash
# Runs inside Xvfb: starts the program, fits its window to the screen, shoots.
set -euo pipefail
session="$1"; width="$2"; height="$3"; output="$4"; shift 4
source "$session"
err=/dev/stderr
start_window "$@" || { echo "screenshot.sh: no window to shoot" >&2; kill "$pid" 2>/dev/null; exit 1; }
xdotool windowmove "$window" 0 0 windowsize "$window" "$width" "$height"
# The empty screen is black: wait until the window's middle is drawn (a
# loaded machine draws late, 30 s at most), then let its layout settle.
for _ in $(seq 120); do
  middle="$(import -window root -crop "1x1+$((width / 2))+$((height / 2))" -depth 8 txt:- 2>/dev/null |
    grep -o '#[0-9A-F]\{6\}' | head -n 1 || true)"
  [[ -n "$middle" && "$middle" != "#000000" ]] && break
  sleep 0.25
done
sleep 1.5
import -window root "$output"
kill "$pid"
wait "$pid" 2>/dev/null || true
SHOOT

in_session "$scratch" LANG="$locale" ${QT_QUICK_BACKEND+QT_QUICK_BACKEND="$QT_QUICK_BACKEND"} "$size" \
  bash "$scratch/shoot.sh" "$root/tests/gui/qt/xvfb/session.sh" "$width" "$height" "$output" "${command[@]}"
echo "$output"
