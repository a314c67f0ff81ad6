#!/usr/bin/env bash
# The Add window of the built vantrel-gui on a real X server (Xvfb), driven
# as an assistive tool drives it (AT-SPI): --add-7z on 120 MB with Cancel
# pressed 1.5 s after the start brings the form back at once, with no
# archive and no temporary file left; the window closed as a window manager
# closes it while it packs ends the process as fast, leaving nothing. "At
# once" is 10 s: half a second on a quiet machine and a few seconds on a
# loaded one (the reader's own calls count), far below the time that
# packing the random bytes takes.
#   add_window_cancel_xvfb_test.sh PATH/TO/vantrel-gui PATH/TO/close_window
set -euo pipefail
program="$(realpath "$1")"
closer="$(realpath "$2")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/xvfb/session.sh"
session_folders "$scratch"

mkdir -p "$scratch/src/data"
for i in 1 2 3; do head -c $((40 << 20)) /dev/urandom >"$scratch/src/data/part$i.bin"; done

cat >"$scratch/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -euo pipefail
program="$1"; closer="$2"; scratch="$3"; here="$4"
source "$here/xvfb/session.sh"
err="$scratch/err"
fail() { echo "FAIL: $1" >&2; tail -5 "$err" "$scratch/read_err" >&2 2>/dev/null || true; exit 1; }
start_accessibility
atspi() { /usr/bin/python3 "$here/xvfb/atspi.py" "$@" 2>>"$scratch/read_err"; }
ms() { date +%s%3N; }
at_once_ms=10000
# Sleeps until MS milliseconds after the time STARTED.
sleep_until() { sleep "$(awk -v left=$(( $2 + $1 - $(ms) )) 'BEGIN { print (left > 0 ? left / 1000 : 0) }')"; }
# Nothing beside the sources: no archive, no temporary file.
only_sources() { [[ "$(ls -A "$scratch/src")" == "data" ]] || fail "$1 left $(ls -A "$scratch/src" | tr '\n' ' ')"; }

started=$(ms)
start_window "$program" --add-7z "$scratch/src/data" || fail "no window appeared"
atspi wait "Cancel" || fail "the progress page did not show"
sleep_until "$started" 1500
pressed=$(ms)
atspi press "Cancel" || fail "Cancel could not be pressed"
atspi wait "Create archive" || fail "the form did not come back"
back=$(( $(ms) - pressed ))
(( back <= at_once_ms )) || fail "the form came back $back ms after Cancel"
kill -0 "$pid" 2>/dev/null || fail "the program ended on Cancel"
only_sources "Cancel"
echo "add-7z: Cancel at 1.5 s brought the form back in $back ms, nothing left"
kill "$pid"; reap "$pid" || true

started=$(ms)
start_window "$program" --add-7z "$scratch/src/data" || fail "no window appeared"
atspi wait "Cancel" || fail "the progress page did not show"
sleep_until "$started" 1500
closed=$(ms)
"$closer" "$window"
while kill -0 "$pid" 2>/dev/null && (( $(ms) - closed <= at_once_ms )); do sleep 0.02; done
ended=$(( $(ms) - closed ))
kill -0 "$pid" 2>/dev/null && fail "the program still ran $ended ms after its window closed"
reap "$pid" || fail "the program ended with status $? after its window closed"
only_sources "closing the window"
echo "add-7z: the window closed at 1.5 s, the process ended in $ended ms, nothing left"
DRIVE

in_session "$scratch" 800x600 bash "$scratch/drive.sh" "$program" "$closer" "$scratch" "$here"
