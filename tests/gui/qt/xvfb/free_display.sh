#!/usr/bin/env bash
# Runs COMMAND under an Xvfb of its own on a display number the server picks
# itself (-displayfd): runs started at the same moment never share a display,
# as two `xvfb-run -a` can when both pick the same free number.
#   free_display.sh "SERVER ARGUMENTS" COMMAND...
set -u
server_arguments="$1"
shift
scratch="$(mktemp -d)"
# shellcheck disable=SC2086  # the server arguments are words
Xvfb -displayfd 3 -nolisten tcp $server_arguments 3>"$scratch/display" 2>"$scratch/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 200); do
  [[ -s "$scratch/display" ]] && break
  if ! kill -0 "$server" 2>/dev/null; then
    cat "$scratch/log" >&2
    echo "Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.05
done
display="$(head -n 1 "$scratch/display")"
if [[ -z "$display" ]]; then
  echo "Xvfb gave no display in 10 s" >&2
  exit 1
fi
status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
