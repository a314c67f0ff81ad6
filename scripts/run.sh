#!/usr/bin/env bash
# Installs what is missing, builds the console program, and runs it with the given arguments.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" vantrel >&2
exec "$root/build/bin/vantrel" "$@"
