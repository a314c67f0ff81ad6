#!/usr/bin/env bash
# Installs what is missing, builds, makes a small ZIP in a fresh temporary
# folder and extracts it in place with the console program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" >&2
work="$(mktemp -d)"
mkdir -p "$work/sample/docs"
for i in $(seq 1 20); do seq 1 "$((i * 500))" > "$work/sample/docs/numbers-$i.txt"; done
(cd "$work" && zip -qr sample.zip sample && rm -rf sample)
echo "extracting $work/sample.zip in place:" >&2
(cd "$work" && "$root/build/bin/vantrel" extract -y sample.zip)
echo "result in $work:" >&2
ls -R "$work" | head -n 30
