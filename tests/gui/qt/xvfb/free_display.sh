#!/usr/bin/env bash
# Runs COMMAND under an Xvfb of its own on a display number the server picks
# itself (-displayfd): runs started at the same moment never share a display,
# as two `xvfb-run -a` can when both pick the same free number. The server
# never resets: by default it does when its last client leaves, and a program
# that connects during the reset is refused.
#   free_display.sh "SERVER ARGUMENTS" COMMAND...
set -u
server_arguments="$1"
shift
scratch="$(mktemp -d)"
server=""
trap '[[ -n "$server" ]] && { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }; rm -rf "$scratch"' EXIT

# Starts a server and sets display once a client can reach it; false when none came up.
start_server() {
  : >"$scratch/display"
  # shellcheck disable=SC2086  # the server arguments are words
  Xvfb -displayfd 3 -nolisten tcp -noreset $server_arguments 3>"$scratch/display" 2>"$scratch/log" &
  server=$!
  for _ in $(seq 200); do
    [[ -s "$scratch/display" ]] && break
    kill -0 "$server" 2>/dev/null || return 1
    sleep 0.05
  done
  display="$(head -n 1 "$scratch/display")"
  [[ -n "$display" ]] && DISPLAY=":$display" xdotool getdisplaygeometry >/dev/null 2>&1
}

# A server that came up unreachable is replaced, twice at most.
for attempt in 1 2 3; do
  start_server && break
  kill "$server" 2>/dev/null; wait "$server" 2>/dev/null
  server=""
  if ((attempt == 3)); then
    cat "$scratch/log" >&2
    echo "Xvfb did not start" >&2
    exit 1
  fi
done
status=0
DISPLAY=":$display" "$@" || status=$?
((status == 0)) || { echo "--- the X server's log:" >&2; tail -n 20 "$scratch/log" >&2; }
exit "$status"
