#!/usr/bin/env bash
# The archive view of the built vantrel-gui on a real X server (Xvfb), read
# as an assistive tool reads it (AT-SPI) and driven with xdotool: game.zip
# made with zip -r opens with its single top folder expanded, the heading
# shows the full path and the summary its figures; Right and Left open, close
# and walk folders; Space and Ctrl-click toggle the selection, which the
# status row counts. A tar.gz the console program paused opens to be resumed.
#   archive_view_xvfb_test.sh PATH/TO/vantrel-gui PATH/TO/vantrel
set -euo pipefail
program="$(realpath "$1")"
console="$(realpath "$2")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/xvfb/session.sh"
session_folders "$scratch"

mkdir -p "$scratch/src/game/data/levels"
head -c 20000 /dev/urandom >"$scratch/src/game/data/levels/one.bin"
echo "[game]" >"$scratch/src/game/data/config.ini"
echo "hello" >"$scratch/src/game/readme.txt"
(cd "$scratch/src" && zip -qr ../game.zip game)

# Many files, several batches of them (a pause takes effect between batches),
# so the pause comes before the end.
mkdir -p "$scratch/src/big/parts"
head -c 24000000 /dev/urandom | (cd "$scratch/src/big/parts" && split -b 8000 -d -a 4 - part-)
(cd "$scratch/src" && tar czf ../big.tar.gz big)

cat >"$scratch/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -euo pipefail
program="$1"; console="$2"; scratch="$3"; here="$4"
source "$here/xvfb/session.sh"
err="$scratch/err"
fail() { echo "FAIL: $1" >&2; echo "--- the window showed:" >&2; cat "$scratch/shown" >&2 || true; tail -5 "$scratch/read_err" >&2 2>/dev/null || true; exit 1; }
start_accessibility

read_window() { /usr/bin/python3 "$here/xvfb/atspi.py" dump >"$scratch/shown" 2>>"$scratch/read_err"; }
# Waits until the window shows a line matching the pattern.
expect() {
  for _ in $(seq 300); do
    read_window && grep -qE -- "$1" "$scratch/shown" && return
    sleep 0.1
  done
  fail "$2"
}
start() {
  start_window "$program" "$@" || fail "no window appeared"
  xdotool windowmove "$window" 0 0 windowsize "$window" 980 660
}
keys() {
  xdotool windowfocus --sync "$window" key --delay 80 "$@"
  sleep 0.3
}
click_item() {
  local line
  line="$(grep -E "^item $1 \[" "$scratch/shown" | head -n 1)"
  [[ -n "$line" ]] || fail "no row $1"
  read -r _ _ _ x y <<<"$line"
  xdotool mousemove "$x" "$y" keydown "${2:-}" click 1 keyup "${2:-}" 2>/dev/null || xdotool mousemove "$x" "$y" click 1
  sleep 0.3
}

start "$scratch/game.zip"
expect "^item game \[expanded,focused\]" "the single top folder is not shown expanded and current"
grep -q "^text $scratch/game.zip @" "$scratch/shown" || fail "the heading does not show the full path"
grep -qE "^text zip archive · [0-9.]+ KB · [0-9]+ entries · [0-9.]+ KB uncompressed @" "$scratch/shown" \
  || fail "the summary is not the zip archive's"
grep -q "^item game/data \[\]" "$scratch/shown" || fail "game/data is not shown closed"

keys Down Right
expect "^item game/data/levels \[" "Right did not open game/data"
keys Right
expect "^item game/data/levels \[focused\]" "Right on an open folder did not walk to its first child"
keys Left
expect "^item game/data \[expanded,focused\]" "Left did not walk back to the parent"
keys Left
expect "^item game/data \[focused\]" "Left did not close the folder"
grep -q "^item game/data/levels" "$scratch/shown" && fail "the closed folder's rows are still shown"
keys space
expect "^item game/data \[checked,focused,selected\]" "Space did not select the row"
expect "^text 1 item selected\. Extracting the selection keeps the archive unchanged\. @" \
  "the status row does not count one"
click_item game/readme.txt ctrl
expect "^item game/readme.txt \[checked,focused,selected\]" "Ctrl-click did not select the row"
expect "^text 2 items selected\. " "the status row does not count two"
click_item game/readme.txt ctrl
expect "^item game/readme.txt \[focused\]" "a second Ctrl-click did not clear the row"
expect "^text 1 item selected\. " "the status row does not count one again"
# game/data is still selected: a plain click selects readme.txt alone.
click_item game/readme.txt
expect "^item game/readme.txt \[checked,focused,selected\]" "a plain click did not select the row"
expect "^text 1 item selected\. " "a plain click did not select that row only"
expect "^button Extract selected…" "a plain click did not offer Extract selected…"
kill "$pid"; reap "$pid" 2>/dev/null || true
echo "game.zip: top folder expanded, path and summary shown, Right/Left walk, Space, Ctrl-click and plain click counted"

# A tar.gz the console program paused: it opens to be resumed.
mkdir -p "$scratch/out"
"$console" extract -y -o "$scratch/out/big" "$scratch/big.tar.gz" >"$scratch/console" 2>&1 &
extracting=$!
for _ in $(seq 600); do [[ -e "$scratch/big.tar.gz.vantrel" ]] && break; sleep 0.05; done
kill -INT "$extracting" || true  # ended already: the status below says how
status=0; reap "$extracting" || status=$?
[[ "$status" == 130 ]] || fail "the console program ended with $status, not paused: $(cat "$scratch/console")"
start "$scratch/big.tar.gz"
expect "^button Resume extraction" "a paused extraction does not offer Resume extraction"
expect "^text tar.gz archive · [0-9.]+ [KMG]?B in [0-9,]+ entr(y|ies) remaining · [0-9.]+ [KMG]?B uncompressed @" \
  "the summary does not show what remains"
kill "$pid"; reap "$pid" 2>/dev/null || true
echo "big.tar.gz paused by the console program: Resume extraction, $(grep -oE '[0-9,]+ entries remaining' "$scratch/shown")"
kill "$launcher" 2>/dev/null || true
DRIVE

in_session "$scratch" 980x660 bash "$scratch/drive.sh" "$program" "$console" "$scratch" "$here"
