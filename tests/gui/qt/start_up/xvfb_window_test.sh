#!/usr/bin/env bash
# vantrel-gui's window on a real X server (Xvfb). Without GLX it still draws:
# by Qt's own software fallback or by the restart with the software renderer;
# with QT_QUICK_BACKEND set, even to the empty value, it never restarts. And
# scripts/screenshot.sh shows it with the settings' appearance.
#   xvfb_window_test.sh PATH/TO/vantrel-gui PATH/TO/scripts/screenshot.sh
set -euo pipefail
program="$1"
screenshot="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb/session.sh"

cat >"$scratch/shoot.sh" <<'SHOOT'
#!/usr/bin/env bash
# Inside Xvfb: start the program, wait for its window, shoot the screen, end it.
set -euo pipefail
program="$1"; folder="$2"
source "$3"
"$program" >"$folder/out" 2>"$folder/err" &
started=$!
window=""
for _ in $(seq 300); do
  window="$(visible_windows --name '^Vantrel$' | head -n 1)"
  [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || { echo "no window appeared" >&2; kill "$started" 2>/dev/null || true; exit 1; }
# Shot until the window's light background shows (a loaded machine draws
# late), at most about 30 s; the caller judges the last shot.
for _ in $(seq 60); do
  sleep 0.5
  import -window root "$folder/screen.png"
  [[ "$(convert "$folder/screen.png" -format '%[hex:p{100,100}]' info:)" == FFFFFF* ]] && break
done
# The window may belong to the restarted copy: end that one and the first.
shown="$(xdotool getwindowpid "$window" 2>/dev/null || true)"
for pid in $shown $started; do kill "$pid" 2>/dev/null || true; done
reap "$started" 2>/dev/null || true
SHOOT

check() {
  local name="$1"; shift
  local folder="$scratch/$name"
  mkdir -p "$folder/home" "$folder/runtime"
  chmod 700 "$folder/runtime"
  env -u QT_QUICK_BACKEND -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$@" HOME="$folder/home" \
    XDG_CONFIG_HOME="$folder/home/.config" XDG_RUNTIME_DIR="$folder/runtime" \
    bash "$(dirname "${BASH_SOURCE[0]}")/../xvfb/free_display.sh" "-extension GLX -screen 0 800x600x24" "${own_bus[@]}" bash "$scratch/shoot.sh" "$program" "$folder" \
    "$(dirname "${BASH_SOURCE[0]}")/../xvfb/session.sh"
  # The window's light background fills the top left of the screen.
  local pixel
  pixel="$(convert "$folder/screen.png" -format '%[hex:p{100,100}]' info:)"
  if [[ "$pixel" != FFFFFF* ]]; then
    echo "$name: the window did not draw (pixel $pixel)"; cat "$folder/err"; exit 1
  fi
  if grep -q "OpenGL is not available; using the software renderer" "$folder/err"; then
    echo "$name: drawn after the restart with the software renderer"
  else
    echo "$name: drawn by Qt's own fallback, no restart"
  fi
}

check backend-unset
check backend-empty QT_QUICK_BACKEND=
if grep -q "OpenGL is not available" "$scratch/backend-empty/err"; then
  echo "backend-empty: restarted although QT_QUICK_BACKEND was set"; exit 1
fi

# Dark Thai settings: the window's dark background, #070B14 (shot again if
# a loaded machine had not drawn it yet).
for _ in 1 2 3; do
  bash "$screenshot" --language th --appearance dark "$scratch/dark.png" -- "$program" >/dev/null
  pixel="$(convert "$scratch/dark.png" -format '%[hex:p{400,280}]' info:)"
  [[ "$pixel" == 070B14* ]] && break
done
if [[ "$pixel" != 070B14* ]]; then echo "screenshot: dark window expected, pixel $pixel"; exit 1; fi
echo "screenshot: dark window drawn"
