#!/usr/bin/env bash
# The Add window of the built vantrel-gui on a real X server (Xvfb), driven
# with xdotool: --add-zip makes the archive beside its file and the success
# page's Open folder hands that folder to the opener; a taken name gives
# "photos (3).zip"; a folder keeps its whole name; three --add-7z processes give one window and one archive;
# of three --add-zip whose first is killed before it took the others' paths, the others still reach an archive;
# --add-locked makes an archive only the typed password opens.
#   add_window_xvfb_test.sh PATH/TO/vantrel-gui
set -euo pipefail
program="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb/session.sh"

cat >"$scratch/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
# Inside Xvfb, in the scratch folder.
set -euo pipefail
program="$1"; scratch="$2"
source "$3"
fail() { echo "$1" >&2; exit 1; }

find_window() {
  local window=""
  for _ in $(seq 300); do
    window="$(visible_windows --name '^Add to archive$' | head -n 1)"
    [[ -n "$window" ]] && { echo "$window"; return; }
    sleep 0.1
  done
  fail "no Add window appeared"
}
wait_for() {
  for _ in $(seq 300); do [[ -e "$1" ]] && return; sleep 0.1; done
  fail "$1 was not made"
}
keys() {
  xdotool windowfocus --sync "$1"
  shift
  xdotool key --delay 80 "$@"
  sleep 0.3
}
# Runs the program with ARGS until ARCHIVE exists and passes 7z t; sets pid and window.
start_and_test() {
  local archive="$1"; shift
  "$program" "$@" 2>>"$scratch/err" &
  pid=$!
  window="$(find_window)"
  wait_for "$archive"
  sleep 0.5
  7z t "$archive" >/dev/null || fail "7z t $archive failed"
}
# Closes every Add window from its success page, pressing again while one
# stays: the page comes a moment after the archive takes its name, later on
# a loaded machine.
close_all_success_pages() {
  local window
  for _ in $(seq 30); do
    window="$(visible_windows --name '^Add to archive$' | head -n 1)"
    [[ -z "$window" ]] && return 0
    { xdotool windowfocus --sync "$window" && xdotool key --delay 80 Tab Tab space; } 2>/dev/null || true
    sleep 1
  done
  fail "an Add window stayed open"
}
# The success page opens on Close: Tab goes to Open folder and back to Close.
close_success_page() {
  # The page comes a moment after the archive takes its name, later on a
  # loaded machine: pressed again while the program runs.
  for _ in $(seq 30); do
    keys "$1" Tab Tab space 2>/dev/null || true
    for _ in $(seq 10); do kill -0 "$2" 2>/dev/null || break 2; sleep 0.1; done
  done
  kill -0 "$2" 2>/dev/null && fail "the success page was never closed"
  reap "$2" || fail "the program ended with status $?"
}

# --add-zip on one file; Open folder runs the opener with the folder.
mkdir "$scratch/one"
echo "a note" >"$scratch/one/notes.txt"
start_and_test "$scratch/one/notes.zip" --add-zip "$scratch/one/notes.txt"
# From Close, Tab reaches Open folder.
keys "$window" Tab space
grep -q "one" "$scratch/opened" 2>/dev/null || fail "Open folder did not reach the opener"
grep -q "$scratch/one" "$scratch/opened" || fail "the opener got $(cat "$scratch/opened")"
keys "$window" Tab space
reap "$pid" || fail "--add-zip ended with status $?"
echo "add-zip: notes.zip made and tested; Open folder opened $(head -n 1 "$scratch/opened")"

# Taken names: the next free one.
mkdir -p "$scratch/two/photos"
echo "jpeg" >"$scratch/two/photos/a.jpg"
touch "$scratch/two/photos.zip" "$scratch/two/photos (2).zip"
start_and_test "$scratch/two/photos (3).zip" --add-zip "$scratch/two/photos"
close_success_page "$window" "$pid"
echo "add-zip: photos (3).zip made"

# A folder keeps its whole name, dots and all.
mkdir -p "$scratch/web/webshop-2.4"
echo "<html>" >"$scratch/web/webshop-2.4/index.html"
start_and_test "$scratch/web/webshop-2.4.zip" --add-zip "$scratch/web/webshop-2.4"
close_success_page "$window" "$pid"
echo "add-zip: webshop-2.4.zip made"

# Three processes for one selection: one window, one archive of the three.
mkdir "$scratch/trio"
pids=()
for name in a b c; do
  echo "$name" >"$scratch/trio/$name.txt"
done
for name in a b c; do
  "$program" --add-7z "$scratch/trio/$name.txt" 2>>"$scratch/err3" &
  pids+=("$!")
done
window="$(find_window)"
wait_for "$scratch/trio/trio.7z"
sleep 0.5
windows="$(visible_windows --name '^Add to archive$' | wc -l)"
[[ "$windows" == 1 ]] || fail "three add processes showed $windows windows"
listed="$(7z l -ba "$scratch/trio/trio.7z" | awk '{print $NF}' | sort | tr '\n' ' ')"
[[ "$listed" == "a.txt b.txt c.txt " ]] || fail "trio.7z holds: $listed"
[[ "$(ls "$scratch/trio" | grep -c '\.7z$')" == 1 ]] || fail "more than one archive: $(ls "$scratch/trio")"
close_all_success_pages
for pid in "${pids[@]}"; do reap "$pid" || fail "an add process ended with status $?"; done
echo "add-7z: three processes, one window, one archive of a.txt b.txt c.txt"

# Three --add-zip within half a second, the first killed once the other two
# queued their paths and before any add took them: one of them leads in its
# place, and f2 and f3 reach one archive.
mkdir "$scratch/killed"
for n in 1 2 3; do echo "f$n" >"$scratch/killed/f$n.txt"; done
queue="$XDG_RUNTIME_DIR/vantrel-add/queue.txt"
"$program" --add-zip "$scratch/killed/f1.txt" 2>>"$scratch/err5" &
first=$!
sleep 0.15
pids=()
for n in 2 3; do
  "$program" --add-zip "$scratch/killed/f$n.txt" 2>>"$scratch/err5" &
  pids+=("$!")
done
for _ in $(seq 500); do
  grep -qa "f2.txt" "$queue" 2>/dev/null && grep -qa "f3.txt" "$queue" 2>/dev/null && break
  sleep 0.01
done
grep -qa "f2.txt" "$queue" && grep -qa "f3.txt" "$queue" || fail "f2 and f3 were never queued together"
kill -KILL "$first"
reap "$first" 2>/dev/null || true
for _ in $(seq 300); do [[ -e "$scratch/killed/killed.zip" ]] && break; sleep 0.1; done
[[ -e "$scratch/killed/killed.zip" ]] || fail "no archive of f2 and f3 within 30 s of the first add's kill"
window="$(find_window)"
sleep 0.5
listed="$(unzip -Z1 "$scratch/killed/killed.zip" | sort | tr '\n' ' ')"
[[ "$listed" == *"f2.txt f3.txt "* ]] || fail "killed.zip holds: $listed"
close_all_success_pages
for pid in "${pids[@]}"; do reap "$pid" || fail "an add process ended with status $?"; done
echo "add-zip: the first of three killed, f2 and f3 still reached one archive ($listed)"

# Add with password: the field has the focus; Create waits for the password.
mkdir "$scratch/locked"
echo "secret data" >"$scratch/locked/plans.txt"
"$program" --add-locked "$scratch/locked/plans.txt" 2>"$scratch/err4" &
pid=$!
window="$(find_window)"
sleep 0.8
[[ ! -e "$scratch/locked/plans.zip" ]] || fail "--add-locked started by itself"
xdotool windowfocus --sync "$window"
xdotool type --delay 50 "s3cret"
keys "$window" Tab Tab space
wait_for "$scratch/locked/plans.zip"
sleep 0.5
if 7z t -pWRONG "$scratch/locked/plans.zip" >/dev/null 2>&1; then fail "the wrong password opened plans.zip"; fi
7z t -ps3cret "$scratch/locked/plans.zip" >/dev/null || fail "the typed password did not open plans.zip"
close_success_page "$window" "$pid"
echo "add-locked: plans.zip opens only with the typed password"
DRIVE

# A stub opener first in PATH records what Open folder hands it.
mkdir -p "$scratch/bin" "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
cat >"$scratch/bin/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$1" >>"$scratch/opened"
STUB
chmod +x "$scratch/bin/xdg-open"

env -u QT_QUICK_BACKEND -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY PATH="$scratch/bin:$PATH" HOME="$scratch/home" \
  XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/runtime" \
  bash "$(dirname "${BASH_SOURCE[0]}")/../xvfb/free_display.sh" "-screen 0 800x600x24" "${own_bus[@]}" bash "$scratch/drive.sh" "$program" "$scratch" \
  "$(dirname "${BASH_SOURCE[0]}")/../xvfb/session.sh"
