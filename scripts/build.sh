#!/usr/bin/env bash
# Installs what is missing and builds into build/ (binaries in build/bin/):
# the given targets and what they need, or everything, tests included.
#   scripts/build.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
preset="${VANTREL_PRESET:-default}"
cmake --preset "$preset" >/dev/null
targets=()
if (($#)); then targets=(--target "$@"); fi
cmake --build --preset "$preset" "${targets[@]}"
