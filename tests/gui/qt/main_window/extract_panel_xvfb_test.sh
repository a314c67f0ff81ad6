#!/usr/bin/env bash
# The extract panel of the built vantrel-gui on a real X server (Xvfb), read
# and driven as an assistive tool drives it (AT-SPI): a ZIP's plan, the
# reserve typed in GB (a red hint for "abc", "1,5" stored in settings.json, a
# reserve that cannot fit), then a ~1 GB tar.gz extracted in place from the
# window and left by Quit, which pauses it; opened again, resumed, paused and
# taken back to its options, and finished by the console program; a smaller
# one finished in the window with its folder opened, and a ZIP extracted with
# its archive kept.
#   extract_panel_xvfb_test.sh PATH/TO/vantrel-gui PATH/TO/vantrel
set -euo pipefail
program="$(realpath "$1")"
console="$(realpath "$2")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/xvfb/session.sh"
session_folders "$scratch"
mkdir -p "$scratch/bin"
printf '{"language": "en", "appearance": "light", "keep_free": 0, "after_extracting": "nothing"}' \
  >"$scratch/config/Vantrel/settings.json"
# The desktop's opener, as Qt runs it: it only tells which folder it was given.
cat >"$scratch/bin/xdg-open" <<OPENER
#!/bin/sh
echo "\$1" >>"$scratch/opened"
OPENER
chmod +x "$scratch/bin/xdg-open"

mkdir -p "$scratch/src/game/data" "$scratch/src/big/parts" "$scratch/src/small/parts"
head -c 200000 /dev/urandom >"$scratch/src/game/data/level.bin"
echo "hello" >"$scratch/src/game/readme.txt"
(cd "$scratch/src" && zip -qr ../game.zip game && cp ../game.zip ../kept.zip)
for i in $(seq 250); do head -c 4000000 /dev/urandom >"$scratch/src/big/parts/$i.bin"; done
for i in $(seq 20); do head -c 4000000 /dev/urandom >"$scratch/src/small/parts/$i.bin"; done
(cd "$scratch/src" && tar cf - big | pigz -1 >../big.tar.gz && tar cf - small | pigz -1 >../small.tar.gz)
rm -rf "$scratch/src/big" "$scratch/src/small"

cat >"$scratch/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -eEuo pipefail
program="$1"; console="$2"; scratch="$3"; here="$4"
source "$here/xvfb/session.sh"
err="$scratch/err"
fail() { echo "FAIL: $1" >&2; echo "--- the window showed:" >&2; cat "$scratch/shown" >&2 || true; tail -5 "$scratch/at_err" >&2 2>/dev/null || true; exit 1; }
trap 'fail "the step at line $LINENO failed"' ERR
start_accessibility
start() {
  start_window "$program" "$@" || fail "no window appeared"
  xdotool windowmove "$window" 0 0 windowsize "$window" 980 660
  sleep 0.5
}
stop() { kill "$pid" 2>/dev/null || true; reap "$pid" 2>/dev/null || true; }
settings() { cat "$scratch/config/Vantrel/settings.json"; }
# Qt Quick's text field offers no editable-text interface: click it and type.
type_into() {
  read_window
  local at_text
  at_text="$(grep -E "^entry $1 = " "$scratch/shown" | grep -oE "@[0-9]+,[0-9]+ [0-9]+x[0-9]+" | head -n 1)"
  [[ -n "$at_text" ]] || fail "no field $1"
  local x y w h
  IFS=', x@' read -r _ x y w h <<<"$at_text"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 40 "$2"
  sleep 0.3
}

# A ZIP: the plan's figures, the Info column, the reserve.
start "$scratch/game.zip"
# The Info column starts hidden: Info, a toggle, reads unchecked.
expect "^check Info \[\]$" "the archive view did not come, or Info is not an unchecked toggle"
at press "Info"
expect "^text Sufficient disk space " "the plan's figures did not come"
expect "^button Extract$" "Extract is not enabled once the plan fits"
grep -qE "^text Disk space @736,[0-9]+ 228x" "$scratch/shown" || fail "the Disk space column is not 260 wide at the right"
type_into "Reserved space" "abc"
expect "^text GB\. Enter a number, such as 2 or 0\.5\. " "abc does not show the hint"
at press "Extract"
sleep 1
read_window
grep -q "^button Pause$" "$scratch/shown" && fail "Extract started a job with abc"
type_into "Reserved space" "1,5"
expect "^button Extract$" "Extract is not enabled again with 1,5"
for _ in $(seq 300); do settings | grep -q '"keep_free": 1500000000' && break; sleep 0.1; done
settings | grep -q '"keep_free": 1500000000' || fail "1,5 is not stored as 1500000000: $(settings)"
grep -qE "^entry Reserved space = 1,5 " "$scratch/shown" || fail "the field does not keep 1,5 as typed"
type_into "Reserved space" "999999"
# The files alone fit: the heading names the reserve, and a line says how far to lower it.
expect "^text The files fit, but not with the [0-9.]+ [KMGT]B reserve\. " "999999 GB does not name the reserve"
expect "^text To extract, lower Reserved space to [0-9.]+ [KMGT]B or less\. " "no line says how far to lower it"
expect "^text Not enough " "the legend does not say Not enough"
type_into "Reserved space" "0"
expect "^button Extract$" "Extract is not enabled with no reserve"
stop
echo "game.zip: figures shown, Disk space 260 wide, abc hinted, 1,5 stored as 1500000000, 999999 GB named as the cause"

# ~1 GB tar.gz in place: Quit while it runs pauses it; the window resumes,
# pauses and goes back to it; the console program finishes it.
start "$scratch/big.tar.gz"
expect "^button Extract$" "big.tar.gz cannot be extracted"
expect "^check Remove the archive during extraction \[checked\]" "removal is not ticked"
at press "Extract"
at when "Pause" xdotool windowfocus --sync "$window" key ctrl+q || fail "Extract does not show the job pane's Pause"
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Quit during the extraction did not end the program"
reap "$pid" 2>/dev/null || true
[[ -e "$scratch/big.tar.gz.vantrel" ]] || fail "Quit did not leave a paused extraction"
start "$scratch/big.tar.gz"
# Each archive holds one top folder, so it is extracted beside itself.
expect "^text This archive is partially extracted to $scratch\. " "the paused archive shows no partial notice"
expect "^button Resume extraction$" "the paused archive offers no Resume extraction"
at press "Resume extraction"
at when "Pause" press || fail "Resume extraction does not run the job again"
expect "^button Resume$" "Pause does not end paused" 300
grep -q "^button Back$" "$scratch/shown" || fail "a paused job offers no Back"
at press "Back"
expect "^text This archive is partially extracted to $scratch\. " "Back does not show the partial notice"
expect "^button Resume extraction$" "Back does not offer Resume extraction"
stop
"$console" extract -y "$scratch/big.tar.gz" >"$scratch/console" 2>&1 || fail "vantrel extract did not resume: $(cat "$scratch/console")"
[[ -e "$scratch/big.tar.gz" ]] && fail "the console left the archive"
ls "$scratch" | grep -q "big.tar.gz.vantrel" && fail "journal files are left"
[[ "$(ls "$scratch/big/parts" | wc -l)" == 250 ]] || fail "not every file is in place"
echo "big.tar.gz: Quit paused it, the window resumed, paused and went back to it, vantrel extract finished it"

# A smaller one finished in the window: its folder opens on request.
start "$scratch/small.tar.gz"
expect "^button Extract$" "small.tar.gz cannot be extracted"
at press "Extract"
expect "^button Open folder$" "the extraction did not finish" 600
[[ -e "$scratch/small.tar.gz" ]] && fail "the archive is still there"
ls "$scratch" | grep -q "small.tar.gz.vantrel" && fail "journal files are left"
[[ "$(ls "$scratch/small/parts" | wc -l)" == 20 ]] || fail "not every file is in place"
at press "Open folder"
for _ in $(seq 300); do [[ -s "$scratch/opened" ]] && break; sleep 0.1; done
grep -q "$scratch/*$" "$scratch/opened" 2>/dev/null || fail "Open folder did not reach the opener"
stop
echo "small.tar.gz: finished in the window, archive and journal gone, Open folder opened $(cat "$scratch/opened")"

# Removal unticked: the archive stays as it was.
before="$(sha256sum <"$scratch/kept.zip")"
start "$scratch/kept.zip"
expect "^button Extract$" "kept.zip cannot be extracted"
at press "Remove the archive during extraction"
expect "^check Remove the archive during extraction \[\]" "the box did not untick"
at press "Extract"
expect "^button Open folder$" "kept.zip was not extracted" 300
[[ "$(sha256sum <"$scratch/kept.zip")" == "$before" ]] || fail "the kept archive changed"
# kept.zip holds only game/: it lands beside the archive.
[[ "$(cat "$scratch/game/readme.txt")" == hello ]] || fail "kept.zip's files are not in place"
stop
echo "kept.zip: extracted with the archive unchanged"
kill "$launcher" 2>/dev/null || true
DRIVE

PATH="$scratch/bin:$PATH" in_session "$scratch" 980x660 bash "$scratch/drive.sh" "$program" "$console" "$scratch" "$here"
