#!/usr/bin/env bash
# Pause in the task window, on the built vantrel-gui under Xvfb, pressed as an
# assistive tool presses it (AT-SPI) while the reading of a ZIP of 100 stored
# files is held just after its journal appears, so the press always lands
# inside the extraction. On a roomy disk the ZIP is one batch, so the pause
# stops inside it: what the window says is held against the journal's
# committed length, and "Progress is saved" shows only when a batch was
# committed. Then Resume extracts it whole. In English and Thai, light and
# dark; VANTREL_SHOTS=FOLDER keeps screenshots of the paused window.
#   task_pause_xvfb_test.sh PATH/TO/vantrel-gui
set -euo pipefail
program="$(realpath "$1")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
here="$(cd "$(dirname "$0")/.." && pwd)"
shots="${VANTREL_SHOTS:-$scratch/shots}"
mkdir -p "$shots"
shots="$(realpath "$shots")"
source "$here/xvfb/session.sh"
session_folders "$scratch"

# Only the sums of the files are kept, to spare the disk.
mkdir -p "$scratch/ref"
for i in $(seq 100); do head -c 2000000 /dev/urandom >"$scratch/ref/f$i.bin"; done
(cd "$scratch/ref" && zip -q -0 ../a.zip.copy ./* && md5sum ./* >../sums)
rm -r "$scratch/ref"

cat >"$scratch/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -eEuo pipefail
program="$1"; scratch="$2"; here="$3"; shots="$4"
source "$here/xvfb/session.sh"
err="$scratch/err"
trap 'fail "the step at line $LINENO failed"' ERR
start_accessibility
at() { VANTREL_LANGUAGE="$language" /usr/bin/python3 "$here/xvfb/atspi.py" "$@" 2>>"$scratch/at_err"; }
wait_shown() {
  for _ in $(seq 600); do
    at dump >"$scratch/shown" 2>/dev/null && grep -qF -- "$1" "$scratch/shown" && return
    sleep 0.1
  done
  fail "$2"
}
# The journal's committed length and the archive's length when it was made.
journal_lengths() {
  python3 -c 'import json, sys; j = json.load(open(sys.argv[1])); print(j["committed_len"], sum(p[1] for p in j["parts"]))' "$1"
}
# Extracts ARCHIVE in the task window, with no reserve, and presses Pause while
# the program's next read of ARCHIVE is held, once its journal exists, ARCHIVE
# is shorter than LENGTH and, with WRITTEN_IN, a file there holds data; the
# reading goes on once Pause was pressed.
#   run_and_pause ARCHIVE LENGTH [WRITTEN_IN]
run_and_pause() {
  printf '{"language": "%s", "appearance": "%s", "keep_free": 0, "verify_first": false, "close_when_done": false}' \
    "$language" "$appearance" >"$scratch/config/Vantrel/settings.json"
  local hold="$scratch/hold" holder
  rm -rf "$hold"; mkdir "$hold"
  /usr/bin/python3 "$here/xvfb/held_reads.py" "$1" "$2" "$1.vantrel" "$hold/ready" "$hold/held" "$hold/release" ${3:+"$3"} &
  holder=$!
  for _ in $(seq 300); do [[ -e "$hold/ready" ]] && break; kill -0 "$holder" 2>/dev/null || break; sleep 0.1; done
  [[ -e "$hold/ready" ]] || fail "the reading of $1 could not be held"
  start_window "$program" --extract-here "$1" || fail "no window appeared"
  xdotool windowmove "$window" 0 0
  for _ in $(seq 600); do [[ -e "$hold/held" ]] && break; sleep 0.1; done
  [[ -e "$hold/held" ]] || fail "the extraction of $1 never read it after its journal appeared"
  at when "=pause" press || fail "Pause could not be pressed while the extraction was held"
  : >"$hold/release"
  reap "$holder" || fail "the holder of $1's reading failed"
  wait_shown "$(text paused)" "the window did not show the pause of $1"
}
text() {
  case "$language-$1" in
    en-paused) echo "Extraction paused" ;;
    th-paused) echo "หยุดแตกไฟล์ชั่วคราว" ;;
    en-saved) echo "Progress is saved" ;;
    th-saved) echo "บันทึกความคืบหน้า(ไว้)?แล้ว" ;;
    en-nothing) echo "Nothing is saved yet: the extraction will start again from the beginning, and the " ;;
    th-nothing) echo "ยังไม่ได้บันทึกความคืบหน้า ครั้งต่อไปจะเริ่มใหม่ตั้งแต่ต้น และ " ;;
    en-starts-again) echo "The extraction stopped. It will start again from the beginning." ;;
    th-starts-again) echo "หยุดการแตกไฟล์แล้ว ครั้งต่อไปจะเริ่มใหม่ตั้งแต่ต้น" ;;
    en-none-written) echo "0 B of " ;;
    th-none-written) echo "0 B จาก " ;;
    en-batch) echo "after the current batch" ;;
    th-batch) echo "หลังชุดนี้" ;;
    en-kept) echo "All entries were extracted. The archive was removed." ;;
    th-kept) echo "แตกไฟล์ครบทุกรายการแล้ว ลบไฟล์บีบอัดแล้ว" ;;
  esac
}

first=1
for language in en th; do
  for appearance in light dark; do
    rm -rf "$scratch/a"
    cp "$scratch/a.zip.copy" "$scratch/a.zip"
    # Pause shows once the journal is written: the reading is held from then
    # in the light look, so nothing is written yet, and once the first bytes
    # are written in the dark look.
    if [[ "$appearance" == light ]]; then
      run_and_pause "$scratch/a.zip" 999999999999
    else
      run_and_pause "$scratch/a.zip" 999999999999 "$scratch/a"
    fi
    sleep 0.4
    at dump >"$scratch/shown"
    read -r committed whole < <(journal_lengths "$scratch/a.zip.vantrel")
    grep -qF -- "$(text batch)" "$scratch/shown" && fail "the pause speaks of the current batch"
    if [[ "$committed" == "$whole" ]]; then
      grep -qE -- "$(text saved)" "$scratch/shown" && fail "nothing was committed, yet the window says progress is saved"
      # A pause that lands before the first byte is written has nothing to
      # write again, and says only that the extraction starts over.
      if grep -qE -- "^text $(text none-written)" "$scratch/shown"; then
        grep -qF -- "$(text starts-again)" "$scratch/shown" || fail "nothing was written, yet the window does not say it starts again"
        state="nothing written"
      else
        grep -qF -- "$(text nothing)" "$scratch/shown" || fail "the window does not say that nothing is saved yet"
        state="nothing committed"
      fi
    else
      grep -qE -- "$(text saved)" "$scratch/shown" || fail "a batch was committed, yet the window does not say so"
      state="committed to $committed of $whole"
    fi
    import -window "$window" "$shots/task-paused-$language-$appearance.png"
    echo "paused ($language, $appearance): $state; the texts agree with the journal"
    if [[ "$first" == 1 ]]; then
      first=0
      at press "=resume" || fail "Resume could not be pressed"
      wait_shown "$(text kept)" "the resumed extraction did not complete"
      (cd "$scratch/a" && md5sum --quiet -c "$scratch/sums") || fail "the resumed extraction is not whole"
      [[ -e "$scratch/a.zip" ]] && fail "the archive was not removed"
      echo "resumed ($language, $appearance): extracted whole, the archive removed"
    fi
    at press "=close"
    for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end after Close"
    reap "$pid" || fail "the program ended with status $?"
    rm -f "$scratch"/a.zip.vantrel*
  done
done
# On a small file system the batches take only the free space: Pause pressed
# once the first commit has shortened the archive keeps it, and says so.
language=en
small="$scratch/small"
mkdir -p "$small"
if mount -t tmpfs -o size=384m tmpfs "$small" 2>/dev/null; then
  trap 'umount -l "$small" 2>/dev/null || true' EXIT
  (for i in $(seq 100); do head -c 3000000 /dev/urandom >"$scratch/part$i.bin"; done)
  (cd "$scratch" && zip -q -0 "$small/a.zip" part*.bin && rm part*.bin)
  whole="$(stat -c %s "$small/a.zip")"
  appearance=light
  run_and_pause "$small/a.zip" "$whole"
  sleep 0.4
  at dump >"$scratch/shown"
  read -r committed whole < <(journal_lengths "$small/a.zip.vantrel")
  ((committed < whole)) || fail "the small file system's journal kept no commit"
  grep -qF -- "$(text saved)" "$scratch/shown" || fail "a batch was committed, yet the window does not say so"
  grep -qF -- "$(text nothing)" "$scratch/shown" && fail "a batch was committed, yet the window says nothing is saved"
  import -window "$window" "$shots/task-paused-committed-$language.png"
  echo "paused on a small file system: committed to $committed of $whole; progress is saved"
  at press "=close"
  reap "$pid" || fail "the program ended with status $?"
  umount "$small"
fi
[[ -s "$err" ]] && { cat "$err" >&2; fail "the program wrote to standard error"; }
exit 0
DRIVE

in_session "$scratch" 1024x768 bash "$scratch/drive.sh" "$program" "$scratch" "$here" "$shots"
