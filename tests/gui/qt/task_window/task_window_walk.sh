#!/usr/bin/env bash
# The task window of the built vantrel-gui on a real X server (Xvfb), driven
# with xdotool as a user drives it, with a screenshot of every step: the
# password dialog (a wrong, then the right password); the replace dialog
# (Escape keeps the file and reports the cancelled extraction; Skip for this
# and the next files keeps them all); not enough space under an enormous
# reserve (Check again, then extracting with the reserve offered); a pause the
# console program then finishes; closing the window while it extracts (the
# job pauses, the program ends with 0 and the journal stays); a batch of two;
# a test of a good and of a damaged ZIP. Any Qt or QML warning on standard
# error fails the walk.
#   task_window_walk.sh PATH/TO/vantrel-gui PATH/TO/vantrel PATH/TO/close_window
# English in the light look by default; VANTREL_WALK_FULL=1 walks English and
# Thai, light and dark. VANTREL_WALK_SHOTS=FOLDER keeps the screenshots there.
set -euo pipefail
program="$(realpath "$1")"
console="$(realpath "$2")"
closer="$(realpath "$3")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb/session.sh"
shots="${VANTREL_WALK_SHOTS:-$scratch/shots}"
mkdir -p "$shots"
shots="$(realpath "$shots")"
looks=("en light")
if [[ "${VANTREL_WALK_FULL:-}" == 1 ]]; then looks=("en light" "en dark" "th light" "th dark"); fi

# Archives, made once and copied into each step's folder.
make_archives() {
  local a="$scratch/archives" i
  mkdir -p "$a/game/game/sub" "$a/secret/secret" "$a/slow/slow" "$a/one/one" "$a/two/two"
  echo "from the archive a" >"$a/game/game/a.txt"
  echo "from the archive b" >"$a/game/game/b.txt"
  echo "only in the archive" >"$a/game/game/sub/c.txt"
  (cd "$a/game" && zip -q -r ../game.zip game)
  echo "the plans" >"$a/secret/secret/plans.txt"
  (cd "$a/secret" && zip -q -r -P right ../secret.zip secret)
  for i in one two; do echo "$i" >"$a/$i/$i/f.txt"; (cd "$a/$i" && zip -q -r "../$i.zip" "$i"); done
  # One LZMA stream decodes on one thread: slow enough to pause or close in.
  head -c 24000000 /dev/urandom | base64 -w 76 >"$a/slow/slow/big.txt"
  for i in $(seq 1 40); do echo "small $i" >"$a/slow/slow/s$i.txt"; done
  (cd "$a/slow" && 7z a -t7z -m0=LZMA -mx1 -mmt=1 -bd ../slow.7z slow >/dev/null)
  mkdir -p "$a/damaged/damaged"
  head -c 200000 /dev/urandom | base64 >"$a/damaged/damaged/data.txt"
  (cd "$a/damaged" && zip -q -r ../damaged.zip damaged)
  # Bytes well inside the one file's compressed data: its CRC no longer matches.
  printf 'XXXXXXXX' | dd of="$a/damaged.zip" bs=1 seek=5000 conv=notrunc status=none
}

cat >"$scratch/walk.sh" <<'WALK'
#!/usr/bin/env bash
# Inside Xvfb: every step in one look.
set -euo pipefail
program="$1"; console="$2"; closer="$3"; scratch="$4"; shots="$5"; look="$6"
source "$7"
language="${look% *}"; appearance="${look#* }"
a="$scratch/archives"
fail() { echo "$look, $step: $1" >&2; [[ -s "${err:-/dev/null}" ]] && cat "$err" >&2; exit 1; }

# A step's own folder and settings (extra JSON members in $1).
begin() {
  step="$1"
  folder="$scratch/$language-$appearance/$step"
  mkdir -p "$folder/config/Vantrel"
  printf '{"language": "%s", "appearance": "%s"%s}' "$language" "$appearance" "${2:-}" \
    >"$folder/config/Vantrel/settings.json"
  err="$folder/err"
  : >"$err"
}
start() {
  XDG_CONFIG_HOME="$folder/config" start_window "$program" "$@" || fail "no window appeared"
  xdotool windowmove "$window" 0 0
  # Drawn: the corner holds a colour other than black.
  for _ in $(seq 300); do
    local now
    now="$(corner)"
    [[ -n "$now" && "$now" != "#000000" ]] && return
    sleep 0.1
  done
  fail "the window was never drawn"
}
shot() {
  sleep 0.4
  timeout 10 import -window "$window" "$shots/task-$language-$appearance-$1.png" || fail "no screenshot of $1"
}
keys() {
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key --delay 60 "$@"
  sleep 0.3
}
# The action bar's last button: its right edge 20 px in, 32 px high, 20 px
# above the bottom.
click_last_button() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --window "$window" $((WIDTH - 30)) $((HEIGHT - 36)) click 1
  sleep 0.3
}
# The colour of the window's top left corner: the background, or the
# dialogs' backdrop over it.
corner() { timeout 5 import -window "$window" -crop 1x1+3+3 -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -n 1 || true; }
background="$([[ "$appearance" == dark ]] && echo '#070B14' || echo '#FFFFFF')"
# A dialog's backdrop tints the corner: neither the background nor black
# (nothing drawn yet), the same in two reads.
wait_dialog() {
  local seen="" now
  for _ in $(seq 300); do
    now="$(corner)"
    if [[ -n "$now" && "$now" != "$background" && "$now" != "#000000" ]]; then
      [[ "$now" == "$seen" ]] && return
      seen="$now"
    fi
    sleep 0.1
  done
  fail "no dialog appeared"
}
# The password dialog once it says the password was wrong: its line in the
# look's danger colour. The dialog between the two questions may be too brief
# to see, and keys typed before the second one shows would be lost.
wait_wrong_password() {
  local danger
  danger="$([[ "$appearance" == dark ]] && echo '#FF99A4' || echo '#C42B1C')"
  for _ in $(seq 300); do
    # Read whole before the look: a grep that stops at the first match would fail the pipe.
    rm -f "$scratch/pixels"
    timeout 10 import -window "$window" -depth 8 txt:"$scratch/pixels" 2>/dev/null || true
    grep -qi -- "$danger" "$scratch/pixels" 2>/dev/null && return
    sleep 0.1
  done
  fail "the dialog never said that the password was wrong"
}
wait_no_dialog() {
  for _ in $(seq 300); do [[ "$(corner)" == "$background" ]] && return; sleep 0.1; done
  fail "the dialog stayed"
}
wait_exit() {
  local status=0
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid"; reap "$pid" || true; fail "the program did not end"; fi
  reap "$pid" || status=$?
  [[ "$status" == "${1:-0}" ]] || fail "the program ended with status $status"
}
wait_file() {
  for _ in $(seq 300); do [[ -e "$1" ]] && return; sleep 0.02; done
  fail "$1 never appeared"
}
# The title names the archive while the job runs (phases before a pause or
# an end); waits for one of the titles of its own.
if [[ "$language" == th ]]; then running_titles='^(กำลังแตกไฟล์|กำลังทดสอบ) '; else running_titles='^(Extracting|Testing) '; fi
wait_job_stopped() {
  local title
  for _ in $(seq 300); do
    title="$(xdotool getwindowname "$window" 2>/dev/null || true)"
    [[ -n "$title" && ! "$title" =~ $running_titles ]] && return
    sleep 0.1
  done
  fail "the window stayed at \"$title\""
}
# As a window manager's close button; sent again while the program runs on,
# since a message sent while the window is being redrawn can go unanswered.
close_window() {
  for _ in 1 2 3; do
    "$closer" "$window" 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  done
}
no_warnings() {
  # The program's own lines start with its name; anything else is Qt's.
  if grep -v '^vantrel-gui: ' "$err" | grep -q .; then fail "warnings on standard error"; fi
}
same() { [[ "$(cat "$1")" == "$2" ]] || fail "$1 holds \"$(cat "$1")\", not \"$2\""; }

# Password: a wrong one is refused, the right one extracts.
begin password
cp "$a/secret.zip" "$folder/"
start --extract-here "$folder/secret.zip"
wait_dialog
shot password
xdotool type --delay 40 "wrong"
keys Return
wait_wrong_password
wait_dialog
shot password-wrong
xdotool type --delay 40 "right"
keys Return
wait_exit
same "$folder/secret/plans.txt" "the plans"
no_warnings

# Replace, then Escape: the file stays and the window reports the cancel.
begin replace-escape
cp "$a/game.zip" "$folder/"
mkdir -p "$folder/game"
echo "mine" >"$folder/game/a.txt"
start --extract-here "$folder/game.zip"
wait_dialog
shot replace
keys Escape
wait_no_dialog
shot replace-cancelled
same "$folder/game/a.txt" "mine"
[[ -e "$folder/game.zip" ]] || fail "the archive went after a cancel"
close_window
wait_exit
no_warnings

# Replace, Skip for this and the next file: both kept, the rest extracted.
begin replace-skip-all
cp "$a/game.zip" "$folder/"
mkdir -p "$folder/game"
echo "mine a" >"$folder/game/a.txt"
echo "mine b" >"$folder/game/b.txt"
start --extract-here "$folder/game.zip"
wait_dialog
keys Tab space
shot replace-apply-to-next
# From the box: Cancel, Keep both, Skip.
keys Tab Tab Tab Return
wait_exit
same "$folder/game/a.txt" "mine a"
same "$folder/game/b.txt" "mine b"
same "$folder/game/sub/c.txt" "only in the archive"
no_warnings

# Not enough space under a reserve of 1 PB: Check again, then the reserve offered.
begin no-space ', "keep_free": 1000000000000000'
cp "$a/game.zip" "$folder/"
start --extract-here "$folder/game.zip"
wait_job_stopped
shot no-space
# Close, the default, then Check again and the reserve button.
keys Tab space
sleep 0.5
shot no-space-checked-again
[[ -e "$folder/game.zip" && ! -e "$folder/game" ]] || fail "Check again extracted under the full reserve"
# The check made the buttons anew, and where the keys are then depends on
# timing: a click on the last button, the reserve offered. The offer leaves
# little beyond what is needed, so on a disk others fill meanwhile it may be
# short again: a fresh offer is taken then, as often as the disk changes.
# A click on a page the restart has not yet replaced presses the same button
# of the same offer, which a running job ignores.
for attempt in $(seq 30); do
  click_last_button
  for _ in $(seq 15); do kill -0 "$pid" 2>/dev/null || break 2; sleep 0.1; done
  shot "no-space-still-short-$attempt"
done
wait_exit
same "$folder/game/sub/c.txt" "only in the archive"
no_warnings

# Pause, then the console program finishes the extraction.
begin pause
cp "$a/slow.7z" "$folder/"
start --extract-here "$folder/slow.7z"
wait_file "$folder/slow.7z.vantrel"
sleep 0.3
shot extracting
keys Tab space
wait_job_stopped
shot paused
close_window
wait_exit
[[ -e "$folder/slow.7z.vantrel" ]] || fail "no journal after the pause"
"$console" extract -y -q "$folder/slow.7z" 2>>"$err" || fail "the console program did not finish it"
cmp -s "$folder/slow/big.txt" "$a/slow/slow/big.txt" || fail "big.txt differs after the resume"
[[ ! -e "$folder/slow.7z" && ! -e "$folder/slow.7z.vantrel" ]] || fail "the archive or its journal is left"
no_warnings

# Closing the window while it extracts: paused, status 0, journal kept.
begin close-extracting
cp "$a/slow.7z" "$folder/"
start --extract-here "$folder/slow.7z"
wait_file "$folder/slow.7z.vantrel"
sleep 0.3
close_window
wait_exit
[[ -e "$folder/slow.7z.vantrel" && -e "$folder/slow.7z" ]] || fail "the journal or the archive is gone"
no_warnings

# A batch of two archives.
begin batch
# The slow one first, so the batch line is there to see.
cp "$a/slow.7z" "$a/one.zip" "$folder/"
start --extract-here "$folder/slow.7z" "$folder/one.zip"
wait_file "$folder/slow.7z.vantrel"
shot batch
wait_exit
cmp -s "$folder/slow/big.txt" "$a/slow/slow/big.txt" || fail "big.txt differs"
same "$folder/one/f.txt" "one"
no_warnings

# Tests: the window stays open with the result.
for archive in game damaged; do
  begin "test-$archive"
  cp "$a/$archive.zip" "$folder/"
  start --test "$folder/$archive.zip"
  wait_job_stopped
  shot "test-$archive"
  # The good archive's title is the passed test's; the damaged one's differs.
  title="$(xdotool getwindowname "$window")"
  if [[ "$archive" == game ]]; then passed_title="$title"
  elif [[ "$title" == "$passed_title" ]]; then fail "the damaged archive passed its test"; fi
  close_window
  wait_exit
  [[ -e "$folder/$archive.zip" ]] || fail "a test removed the archive"
  no_warnings
done
echo "$look: every step passed"
WALK

make_archives
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
for look in "${looks[@]}"; do
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY QT_QUICK_BACKEND=software HOME="$scratch/home" \
    XDG_STATE_HOME="$scratch/home/state" XDG_DATA_HOME="$scratch/home/data" XDG_RUNTIME_DIR="$scratch/runtime" \
    bash "$(dirname "${BASH_SOURCE[0]}")/../xvfb/free_display.sh" "-screen 0 800x600x24" "${own_bus[@]}" bash "$scratch/walk.sh" "$program" "$console" "$closer" "$scratch" \
    "$shots" "$look" "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../xvfb/session.sh"
done
