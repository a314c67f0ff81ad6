#!/usr/bin/env bash
# Installs what is missing, builds the two programs (not the tests), makes a
# small ZIP in a fresh temporary folder and extracts it in place with the
# console program, then a copy with the windowed program's progress window
# (offscreen when there is no display).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" vantrel vantrel-gui >&2
work="$(mktemp -d)"
mkdir -p "$work/sample/docs"
for i in $(seq 1 20); do seq 1 "$((i * 500))" > "$work/sample/docs/numbers-$i.txt"; done
(cd "$work" && zip -qr sample.zip sample && rm -rf sample)
mkdir "$work/windowed"
cp "$work/sample.zip" "$work/windowed/"
echo "extracting $work/sample.zip in place:" >&2
(cd "$work" && "$root/build/bin/vantrel" extract -y sample.zip)
echo "extracting $work/windowed/sample.zip in place with vantrel-gui --extract-here:" >&2
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    # The offscreen platform says once per window that it has no window sizes to pass on.
    QT_QPA_PLATFORM=offscreen "$root/build/bin/vantrel-gui" --extract-here "$work/windowed/sample.zip" \
        2> >(grep -v 'does not support propagateSizeHints' >&2)
else
    "$root/build/bin/vantrel-gui" --extract-here "$work/windowed/sample.zip"
fi
echo "result in $work:" >&2
(cd "$work" && find . -maxdepth 4 | sort | head -n 30)
