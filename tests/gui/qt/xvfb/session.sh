# Shared by the scripts that run vantrel-gui on a real X server: a private
# home and session for the program, and a wait for its window. Source it.

# The words that run a command on a session bus of the tests' own, where
# nothing is started on demand (session_bus.conf): put before COMMAND.
own_bus=(dbus-run-session --config-file="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/session_bus.conf" --)

# Makes the home and XDG folders under $1, as the session environment names them.
session_folders() {
  mkdir -p "$1/home" "$1/config/Vantrel" "$1/data" "$1/cache" "$1/state" "$1/runtime"
  chmod 700 "$1/runtime"
}

# Runs COMMAND under Xvfb with a screen of SIZE (WxH) and the tests' own session bus, in
# a bare environment whose home and XDG folders are under SCRATCH; a test run's
# PYTHONDONTWRITEBYTECODE is kept. Extra variables come as NAME=VALUE before the size:
#   in_session SCRATCH [NAME=VALUE...] SIZE COMMAND...
in_session() {
  local scratch="$1"; shift
  local extra=()
  while [[ "$1" == *=* ]]; do extra+=("$1"); shift; done
  local size="$1"; shift
  env -i PATH="$PATH" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
    XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state" XDG_RUNTIME_DIR="$scratch/runtime" \
    LANG=C.UTF-8 ${PYTHONDONTWRITEBYTECODE:+PYTHONDONTWRITEBYTECODE="$PYTHONDONTWRITEBYTECODE"} "${extra[@]}" bash "$(dirname "${BASH_SOURCE[0]}")/free_display.sh" "-screen 0 ${size}x24" "${own_bus[@]}" "$@"
}

# The shown windows that `xdotool search --onlyvisible ARGS...` finds, one id a
# line. xdotool quits on the X error of a window that closed while it walked
# the tree, which would read as no window: such a walk is taken again.
visible_windows() {
  local found
  for _ in $(seq 20); do
    found="$(xdotool search --onlyvisible "$@" 2>&1)" || true
    if [[ "$found" != *"X Error"* ]]; then
      grep -E '^[0-9]+$' <<<"$found" || true
      return 0
    fi
    sleep 0.05
  done
  echo "xdotool search $* kept failing: $found" >&2
  return 1
}

# Waits for the background process PID to end and returns its status, as
# wait does, for up to TENTHS tenths of a second (a minute unless given). One
# still running then is killed: a line says so, and the status is 124, as
# timeout(1) gives it.
#   reap PID [TENTHS]
reap() {
  local tries="${2:-600}"
  for _ in $(seq $((tries * 5))); do kill -0 "$1" 2>/dev/null || break; sleep 0.02; done
  if kill -0 "$1" 2>/dev/null; then
    echo "process $1 was still running after $((tries / 10)) s, and is killed" >&2
    kill -9 "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    return 124
  fi
  wait "$1"
}

# Starts PROGRAM ARGS... with standard error appended to $err (or dropped)
# and sets pid and window once the program's first window shows.
start_window() {
  "$@" 2>>"${err:-/dev/null}" &
  pid=$!
  window=""
  for _ in $(seq 300); do
    window="$(visible_windows --pid "$pid" | head -n 1)"
    [[ -n "$window" ]] && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" && status=0 || status=$?
      echo "the program ended (status $status) before showing a window" >&2
      [[ -n "${err:-}" ]] && tail -n 20 "$err" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "no window appeared" >&2
  return 1
}

# Starts openbox and waits until it manages the screen, so that windows get
# its frames and focus rules.
start_window_manager() {
  openbox --sm-disable >/dev/null 2>&1 &
  for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.1
  done
  echo "openbox did not start" >&2
  return 1
}

# Starts the accessibility bus, so Qt exposes the windows through AT-SPI, and
# waits until the session bus knows it: nothing would start it for a program
# that asks first.
start_accessibility() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  launcher=$!
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  for _ in $(seq 600); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q "boolean true" && return 0
    kill -0 "$launcher" 2>/dev/null || break
    sleep 0.1
  done
  echo "the accessibility bus did not start" >&2
  return 1
}

# Reading the program's windows as an assistive tool does, for drivers that set
# $here (tests/gui/qt) and $scratch: `at ARGS` runs the AT-SPI reader, read_window
# dumps what shows to $scratch/shown, and `expect PATTERN MESSAGE [TRIES]` waits
# (0.1 s a try) for a line matching PATTERN, else fails with MESSAGE.
at() { /usr/bin/python3 "$here/xvfb/atspi.py" "$@" 2>>"$scratch/at_err"; }
# A driver's failure: the message, then what showed last and the reader's last errors.
# The report says whether the program still ran and what it wrote to standard
# error, so that a window missing from the accessibility bus can be told from
# a program that ended.
fail() {
  echo "FAIL: $1" >&2
  cat "$scratch/shown" >&2 2>/dev/null || true
  tail -5 "$scratch/at_err" >&2 2>/dev/null || true
  if [[ -n "${pid:-}" ]]; then
    if kill -0 "$pid" 2>/dev/null; then echo "--- the program (pid $pid) was still running" >&2
    else echo "--- the program (pid $pid) had ended" >&2; fi
  fi
  [[ -s "${err:-/dev/null}" ]] && { echo "--- its standard error:" >&2; tail -20 "$err" >&2; }
  exit 1
}
read_window() { at dump >"$scratch/shown"; }
# Waits (3 s at most: the focus event may come late) until the control with
# the keyboard focus, as "ROLE NAME", is $1 (panes and frames around it
# aside); else fails with $2.
focus_is() {
  local now=""
  for _ in $(seq 30); do
    now="$(at focused | grep -vE '^(panel|filler|frame|dialog|window|unknown|redundant object) ' | head -n 1 || true)"
    [[ "$now" == "$1" ]] && return 0
    sleep 0.1
  done
  fail "${2:-the focus} is on \"$now\", not \"$1\""
}
expect() {
  for _ in $(seq "${3:-150}"); do
    read_window && grep -qE -- "$1" "$scratch/shown" && return
    sleep 0.1
  done
  fail "$2"
}
