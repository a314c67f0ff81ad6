#!/usr/bin/env bash
# Installs what is missing, builds, and runs the windowed program with the given arguments.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" >&2
exec "$root/build/bin/vantrel-gui" "$@"
