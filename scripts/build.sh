#!/usr/bin/env bash
# Installs what is missing and builds into build/ (binaries in build/bin/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
preset="${VANTREL_PRESET:-default}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
