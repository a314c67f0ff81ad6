#!/usr/bin/env bash
# At 800x600 under openbox, in English and in Thai, read on the accessibility
# bus: the archive view's heading keeps a long path whole for a reader and
# within the window; "Extraction cancelled" after the replace question names
# the folder the question was about (an archive of two top entries gets one of
# its own); a truncated ZIP's failure says which archive it is about; a disk
# that filled mid-way leaves no figure from before and says its advice once.
#   failure_texts_xvfb_test.sh PATH/TO/vantrel-gui
set -euo pipefail
program="$(realpath "$1")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/xvfb/session.sh"
session_folders "$scratch"

f="$scratch/files"
mkdir -p "$f/src"
echo one >"$f/src/a.txt"
echo two >"$f/src/b.txt"
(cd "$f/src" && zip -q "$f/damaged.zip" a.txt b.txt)
# A ZIP cut short: its central directory is gone.
head -c 30000 /dev/urandom >"$f/src/big.bin"
(cd "$f/src" && zip -q -0 "$f/whole.zip" a.txt big.bin)
head -c "$(($(stat -c %s "$f/whole.zip") - 300))" "$f/whole.zip" >"$f/trunc.zip"
# Thirty files of a megabyte, stored: the disk can fill between two of them.
mkdir -p "$f/src/parts"
for i in $(seq -w 1 30); do head -c 1000000 /dev/urandom >"$f/src/parts/p$i.bin"; done
(cd "$f/src/parts" && zip -q -0 "$f/parts.zip" p*.bin)
deep="$f/deep"
for i in $(seq 1 12); do deep="$deep/a folder of the archive number $i"; done
mkdir -p "$deep"
cp "$f/damaged.zip" "$deep/game.zip"

cat >"$scratch/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -euo pipefail
program="$1"; scratch="$2"; here="$3"; language="$4"; deep="$5"
source "$here/xvfb/language_drive.sh"
f="$scratch/files"

step="heading"
start_window "$program" "$deep/game.zip" || fail "no archive window"
bus wait "=reserved_space_title" || fail "the archive view never showed"
expect -F "text $deep/game.zip @" "the heading does not read the whole path"
read -r width _ < <(bus size "$deep/game.zip") || fail "no heading"
read -r window_width _ < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\)/\1 \2/p')
((width <= window_width)) || fail "the heading is $width wide in a window of $window_width"
bus layout >"$scratch/layout" || { cat "$scratch/layout" >&2; fail "texts leave their window or overlap"; }
end

step="cancelled at the replace question"
mkdir -p "$f/cancel-$language/damaged"
cp "$f/damaged.zip" "$f/cancel-$language/"
echo mine >"$f/cancel-$language/damaged/a.txt"
start_window "$program" --extract-here "$f/cancel-$language/damaged.zip" || fail "no task window"
bus wait "=cancel" || fail "no replace question"
xdotool windowfocus --sync "$window"
keys Escape
expect -F "$(said =extraction_cancelled_title)" "the job was not cancelled"
expect -F "text $(said =destination "$f/cancel-$language/damaged") @" "Extraction cancelled does not name the folder the question was about"
[[ "$(cat "$f/cancel-$language/damaged/a.txt")" == mine ]] || fail "the user's file changed"
end

step="truncated ZIP"
mkdir -p "$f/trunc-$language"
cp "$f/trunc.zip" "$f/trunc-$language/"
start_window "$program" --extract-here "$f/trunc-$language/trunc.zip" || fail "no task window"
expect -F "$(said =extraction_failed)" "the truncated archive did not fail"
# The engine's reason names no file: the window says it of the archive, as an alert.
framed="$(said =cannot_extract_archive trunc.zip)"
grep -qF -- "alert ${framed%\{\}}" "$scratch/shown" ||
  fail "the failure does not say which archive"
end
# A disk that fills while the extraction writes: the reading is held once the
# journal is there and a file holds data, the disk is filled, the reading let
# go. The page shows no figure of the space measured before, and its advice
# once. Needs a file system of its own (root); skipped without.
step="disk filled mid-way"
small="$scratch/small-$language"
mkdir -p "$small"
if mount -t tmpfs -o size=48m tmpfs "$small" 2>/dev/null; then
  trap 'umount -l "$small" 2>/dev/null || true' EXIT
  cp "$f/parts.zip" "$small/"
  printf '{"language": "%s", "keep_free": 0}' "$language" >"$scratch/config/Vantrel/settings.json"
  hold="$scratch/hold-$language"
  mkdir -p "$hold"
  /usr/bin/python3 "$here/xvfb/held_reads.py" "$small/parts.zip" "$(($(stat -c %s "$small/parts.zip") + 1))" \
    "$small/parts.zip.vantrel" "$hold/ready" "$hold/held" "$hold/release" "$small/parts" &
  holder=$!
  for _ in $(seq 300); do [[ -e "$hold/ready" ]] && break; kill -0 "$holder" 2>/dev/null || break; sleep 0.1; done
  [[ -e "$hold/ready" ]] || fail "the reading of parts.zip could not be held"
  start_window "$program" --extract-here "$small/parts.zip" || fail "no task window"
  for _ in $(seq 600); do [[ -e "$hold/held" ]] && break; sleep 0.1; done
  [[ -e "$hold/held" ]] || fail "the extraction never wrote before its reading was held"
  head -c 100M /dev/zero >"$small/filler" 2>/dev/null || true
  : >"$hold/release"
  wait "$holder" || fail "the holder of the reading failed"
  expect -F "button $(said =close)" "the extraction did not stop when the disk filled"
  sleep 0.5
  shown -F "$(said =required_available X Y | sed 's/X.*//')" && fail "the page keeps the space measured before the run"
  page="$(grep -E '^(text|alert) ' "$scratch/shown")"
  for advice in "from the beginning" "Progress is saved" "$(said =progress_saved_resumable | sed 's/[;:].*//')"; do
    (($(grep -oF -- "$advice" <<<"$page" | wc -l) <= 1)) || fail "the page says \"$advice\" twice"
  done
  grep -qiF "free up space" <<<"$page" && fail "the page repeats the engine's advice beside its own"
  echo "$language, $step: $(sed -E 's/ @[0-9].*//; s/^(text|alert) //' <<<"$page" | tr '\n' '|')"
  end
  rm -f "$small/filler"
  umount "$small"
fi
if grep -v '^vantrel-gui: ' "$err" | grep -q .; then fail "warnings on standard error"; fi
echo "$language: the texts name what they are about"
DRIVE

for language in en th; do
  in_session "$scratch" QT_QUICK_BACKEND=software 800x600 bash "$scratch/drive.sh" "$program" "$scratch" "$here" "$language" "$deep"
done
