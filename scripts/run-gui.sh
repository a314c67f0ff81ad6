#!/usr/bin/env bash
# Installs what is missing, builds the windowed program, and runs it with the given arguments.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" vantrel-gui >&2
exec "$root/build/bin/vantrel-gui" "$@"
