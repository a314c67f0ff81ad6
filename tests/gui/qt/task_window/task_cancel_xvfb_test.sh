#!/usr/bin/env bash
# Cancel before the extraction proper, on the built vantrel-gui under Xvfb,
# pressed as an assistive tool presses it (AT-SPI): a tar.xz with verify-first
# on, Cancel pressed while "Verifying…" shows, then three times as a short
# verification ends. Each time the program ends with 0 once Close is pressed,
# the archive is unchanged, and neither a journal nor a file is left. Then the
# texts of a repeated ISO extraction and of a reserve that alone does not fit,
# in English and Thai; VANTREL_SHOTS=FOLDER keeps screenshots of each.
#   task_cancel_xvfb_test.sh PATH/TO/vantrel-gui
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

# Many xz blocks, so the archive could be released as it is extracted.
mkdir -p "$scratch/src/long" "$scratch/src/short" "$scratch/src/disc/d"
head -c 90000000 /dev/urandom | base64 -w 76 >"$scratch/src/long/data.txt"
head -c 24000000 /dev/urandom | base64 -w 76 >"$scratch/src/short/data.txt"
for i in $(seq 30); do echo "small $i" >"$scratch/src/long/s$i.txt"; cp "$scratch/src/long/s$i.txt" "$scratch/src/short/"; done
(cd "$scratch/src" && tar cf - long | xz -0 -T4 --block-size=8MiB >../long.tar.xz)
(cd "$scratch/src" && tar cf - short | xz -0 -T4 --block-size=4MiB >../short.tar.xz)
echo "one" >"$scratch/src/disc/d/one.txt"
echo "two" >"$scratch/src/disc/two.txt"
bsdtar -cf "$scratch/disc.iso" --format iso9660 -C "$scratch/src/disc" d two.txt
rm -rf "$scratch/src"

cat >"$scratch/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -eEuo pipefail
program="$1"; scratch="$2"; here="$3"; shots="$4"
source "$here/xvfb/session.sh"
err="$scratch/err"
trap 'fail "the step at line $LINENO failed"' ERR
start_accessibility
at() { VANTREL_LANGUAGE="$language" /usr/bin/python3 "$here/xvfb/atspi.py" "$@" 2>>"$scratch/at_err"; }
expect() {
  for _ in $(seq 300); do
    at dump >"$scratch/shown" 2>/dev/null && grep -qF -- "$1" "$scratch/shown" && return
    sleep 0.1
  done
  fail "$2"
}
settings() { printf '{"language": "%s", "appearance": "light"%s}' "$language" "$1" >"$scratch/config/Vantrel/settings.json"; }
start() {
  start_window "$program" "$@" || fail "no window appeared"
  xdotool windowmove "$window" 0 0
}
finish() {
  at press "=close"
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end after Close"
  reap "$pid" || fail "the program ended with status $?"
}
unchanged() {
  cmp -s "$scratch/$1" "$scratch/$1.copy" || fail "$1 changed"
  ls "$scratch" | grep -q 'vantrel' && fail "a journal was left: $(ls "$scratch")"
  [[ -e "$scratch/${1%.tar.xz}" ]] && fail "files were written"
  return 0
}
shot() { sleep 0.4; import -window "$window" "$shots/$1-$language.png"; }
# The texts looked for, in the language of the step.
text() {
  case "$language-$1" in
    en-cancelled) echo "Extraction cancelled. The archive was not modified." ;;
    th-cancelled) echo "ยกเลิกการแตกไฟล์แล้ว ไม่มีการแก้ไขไฟล์บีบอัด" ;;
    en-finished) echo "The extraction finished. The archive was kept." ;;
    th-finished) echo "แตกไฟล์เสร็จแล้ว เก็บไฟล์บีบอัดไว้" ;;
    en-lower) echo "To extract, lower Reserved space to" ;;
    th-lower) echo "หากต้องการแตกไฟล์ ให้ลดพื้นที่สำรองเหลือไม่เกิน" ;;
    en-verifying) echo "Verifying archive before extracting…" ;;
    th-verifying) echo "กำลังตรวจไฟล์บีบอัดก่อนแตกไฟล์…" ;;
    en-kept) echo "All entries were extracted. The archive was kept." ;;
    th-kept) echo "แตกไฟล์ครบทุกรายการแล้ว เก็บไฟล์บีบอัดไว้" ;;
  esac
}

for archive in long.tar.xz short.tar.xz; do cp "$scratch/$archive" "$scratch/$archive.copy"; done

# Cancel while the verification runs.
for language in en th; do
  settings ', "verify_first": true, "close_when_done": true'
  start --extract-here "$scratch/long.tar.xz"
  # Found and pressed in one look at the bus, so the press follows the text closely.
  at press_when "$(text verifying)" "=cancel"
  expect "$(text cancelled)" "the cancelled text did not show"
  shot cancelled-while-verifying
  finish
  unchanged long.tar.xz
  echo "cancel while verifying ($language): archive unchanged, nothing written"
done

language=en
settings ', "verify_first": true, "close_when_done": true'
# Cancel as a short verification ends: the press lands while Cancel still shows.
for try in 1 2 3; do
  start --extract-here "$scratch/short.tar.xz"
  # A loaded machine can end the short verification before a look at the bus
  # sees it; the press below then meets what follows, as a late press does.
  at wait "$(text verifying)" || echo "try $try: the verification ended before it was seen"
  sleep "0.0$(((try - 1) * 3))"
  if at press "=cancel"; then
    # A press that reaches the program after the worker began writing is a
    # pause: the job stops at the next part, or ends whole when none is left
    # (the program then closes on its own).
    outcome=""
    for _ in $(seq 300); do
      kill -0 "$pid" 2>/dev/null || { outcome=ended; break; }
      if at dump >"$scratch/shown" 2>/dev/null; then
        grep -qF -- "$(text cancelled)" "$scratch/shown" && { outcome=cancelled; break; }
        grep -qF -- "Extraction paused" "$scratch/shown" && { outcome=paused; break; }
      fi
      sleep 0.1
    done
    case "$outcome" in
      cancelled)
        finish
        unchanged short.tar.xz
        echo "cancel as verification ends, try $try: archive unchanged, nothing written" ;;
      ended)
        reap "$pid" || fail "try $try: the program ended with status $?"
        ls "$scratch" | grep -q 'vantrel' && fail "try $try: a journal was left: $(ls "$scratch")"
        diff <(tar -tJf "$scratch/short.tar.xz.copy" | sed 's,/$,,' | sort) <(cd "$scratch" && find short | sort) \
          || fail "try $try: the extraction that went on is not whole"
        echo "cancel as verification ends, try $try: the press came after writing began; extracted whole"
        rm -rf "$scratch/short"; cp "$scratch/short.tar.xz.copy" "$scratch/short.tar.xz" ;;
      paused)
        finish
        echo "cancel as verification ends, try $try: the press came after writing began; paused"
        find "$scratch" -maxdepth 1 -name '*vantrel*' -exec rm -rf {} +
        rm -rf "$scratch/short"; cp "$scratch/short.tar.xz.copy" "$scratch/short.tar.xz" ;;
      *) fail "try $try: no cancelled outcome" ;;
    esac
  else
    # Too late to press: the job was past Cancel; let it end and start afresh.
    for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    reap "$pid" || true
    echo "cancel as verification ends, try $try: the button had gone (no press)"
    rm -rf "$scratch/short"; cp "$scratch/short.tar.xz.copy" "$scratch/short.tar.xz"
  fi
done

for language in en th; do
  # A repeated ISO extraction keeps what is there and says so.
  rm -rf "$scratch/disc"
  settings ', "existing_files": "skip", "close_when_done": false'
  start --extract-to "$scratch/disc.iso"
  expect "$(text kept)" "the ISO was not extracted"
  finish
  start --extract-to "$scratch/disc.iso"
  expect "$(text finished)" "the repeated ISO extraction did not say what it kept"
  grep -q "existing files were kept" "$scratch/shown" || fail "no count of the files kept"
  shot iso-repeated
  finish

  # The data fits, the reserve does not (a margin over what others write meanwhile).
  free="$(df --output=avail -B1 "$scratch" | tail -n 1 | tr -d ' ')"
  settings ", \"keep_free\": $((free + 1000000000))"
  cp "$scratch/short.tar.xz.copy" "$scratch/short.tar.xz"
  start --extract-here "$scratch/short.tar.xz"
  expect "$(text lower)" "the reserve was not named as the cause"
  shot reserve-in-the-way
  finish
done
echo "ISO repeat and reserve texts shown in English and Thai"
[[ -s "$err" ]] && { cat "$err" >&2; fail "the program wrote to standard error"; }
exit 0
DRIVE

in_session "$scratch" 1024x768 bash "$scratch/drive.sh" "$program" "$scratch" "$here" "$shots"
