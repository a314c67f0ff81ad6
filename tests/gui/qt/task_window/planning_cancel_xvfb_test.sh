#!/usr/bin/env bash
# Cancel while the archive is still read, on the built vantrel-gui under
# Xvfb, pressed as an assistive tool presses it (AT-SPI): a tar.gz of two text
# files of 400 MB each, a tar.xz of the same and a ZIP of 400,000 entries.
# In the task window Cancel is pressed once "Reading archive…" shows. Each
# time the outcome comes within a generous limit (the time is printed), the
# archive is byte-identical, and neither a journal nor a destination folder
# is left.
#   planning_cancel_xvfb_test.sh PATH/TO/vantrel-gui
set -euo pipefail
program="$(realpath "$1")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/xvfb/session.sh"
session_folders "$scratch"

# Two text files streamed into the tar and on into the compressor, so no
# uncompressed copy takes the disk: compressible, so the archive stays small
# while its reading takes seconds.
cat >"$scratch/make.py" <<'MAKE'
import io, sys, tarfile
size = 400_000_000
line = b"".join(b"%07d the quick brown fox jumps over the lazy dog again and again\n" % i for i in range(20000))
class Text(io.RawIOBase):
    def __init__(self):
        self.left = size
    def readable(self):
        return True
    def readinto(self, buf):
        n = min(len(buf), self.left, len(line))
        buf[:n] = line[:n]
        self.left -= n
        return n
with tarfile.open(fileobj=sys.stdout.buffer, mode="w|", format=tarfile.GNU_FORMAT) as tar:
    for name in ("text/one.txt", "text/two.txt"):
        info = tarfile.TarInfo(name)
        info.size = size
        tar.addfile(info, io.BufferedReader(Text(), 1 << 20))
MAKE
python3 "$scratch/make.py" | pigz -1 >"$scratch/long.tar.gz"
python3 "$scratch/make.py" | xz -0 -T0 >"$scratch/long.tar.xz"
mkdir "$scratch/many"
python3 -c 'import os, sys
for i in range(400000): open(os.path.join(sys.argv[1], "f%06d.txt" % i), "wb").close()' "$scratch/many"
(cd "$scratch" && zip -q -0 -r many.zip many && rm -rf many make.py)

cat >"$scratch/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -eEuo pipefail
program="$1"; scratch="$2"; here="$3"
source "$here/xvfb/session.sh"
err="$scratch/err"
trap 'fail "the step at line $LINENO failed"' ERR
start_accessibility
printf '{"language": "en", "appearance": "light", "close_when_done": true}' >"$scratch/config/Vantrel/settings.json"
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
unchanged() {
  [[ "$(sha256sum <"$scratch/$1")" == "$(cat "$scratch/$1.sum")" ]] || fail "$1 changed"
  ls "$scratch" | grep -q 'vantrel' && fail "a journal was left: $(ls "$scratch")"
  [[ -e "$scratch/${1%%.*}" || -e "$scratch/text" ]] && fail "a destination folder was left beside $1"
  return 0
}
limit_ms=3000
for archive in long.tar.gz long.tar.xz many.zip; do sha256sum <"$scratch/$archive" >"$scratch/$archive.sum"; done

# The task window: Cancel once the reading (or the space check after it)
# shows. A quick machine may finish both before an assistive tool sees them:
# that run has nothing to judge, and the archive it then changed is not
# looked at again.
judged=0
for archive in long.tar.gz long.tar.xz many.zip; do
  start_window "$program" --extract-to "$scratch/$archive" || fail "no task window for $archive"
  when=0
  at press_when "Reading archive|Checking disk space" "=cancel" "=pause" || when=$?
  if (( when == 3 )); then
    echo "task window, $archive: writing began before Cancel could be pressed; not judged"
    kill -9 "$pid"; reap "$pid" 2>/dev/null || true
    continue
  fi
  (( when == 0 )) || fail "$archive: no Cancel to press while reading"
  pressed="$(now_ms)"
  expect "Extraction cancelled. The archive was not modified." "$archive: the cancel did not take effect" 300
  took=$(( $(now_ms) - pressed ))
  echo "task window, $archive: cancelled ${took} ms after Cancel was pressed (AT-SPI reads included)"
  (( took < limit_ms )) || fail "$archive: the cancel took ${took} ms"
  at press "=close"
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  reap "$pid" || fail "$archive: the program ended with status $?"
  unchanged "$archive"
  judged=$((judged + 1))
done

[[ -s "$err" ]] && { cat "$err" >&2; fail "the program wrote to standard error"; }
(( judged > 0 )) || { echo "every archive was read before Cancel could be pressed"; exit 77; }
exit 0
DRIVE

in_session "$scratch" 1024x768 bash "$scratch/drive.sh" "$program" "$scratch" "$here"
