# Shared by the drivers that run the program in one language and read it on
# the accessibility bus under openbox: source it with $here (tests/gui/qt),
# $scratch (its session folders) and $language (en or th) set. It starts the
# accessibility bus and the window manager, writes the language into the
# settings and reads the tables' =key texts in it, and gives:
#   step=TEXT         what the next failure is said of
#   fail MESSAGE      ends the driver, with what showed last and the program's standard error
#   bus ARGS          the AT-SPI reader (atspi.py); said NAME [VALUE...] a text of the tables
#   keys KEY...       presses the keys, then lets the window settle
#   shown PATTERN     dumps what shows to $scratch/shown and looks for PATTERN there
#                     (a regular expression; shown -F TEXT for a text as it is)
#   expect PATTERN MESSAGE  waits (15 s at most) until shown finds PATTERN, else fails
#   wait_for NAME     waits until a part of that name shows, else fails
#   end               ends the program started last (start_window sets pid)
source "$here/xvfb/session.sh"
err="$scratch/err-$language"
: >"$err"
step="start"
fail() { echo "FAIL, $language, $step: $1" >&2; cat "$scratch/shown" >&2 2>/dev/null || true; cat "$err" >&2; exit 1; }
bus() { /usr/bin/python3 "$here/xvfb/atspi.py" "$@"; }
said() { bus text "$@"; }
keys() { xdotool key --delay 80 "$@"; sleep 0.3; }
shown() {
  local how=-qE
  [[ "$1" == -F ]] && { how=-qF; shift; }
  bus dump >"$scratch/shown"
  grep "$how" -- "$1" "$scratch/shown"
}
expect() {
  for _ in $(seq 150); do shown "$@" && return; sleep 0.1; done
  fail "${*: -1}"
}
wait_for() { bus wait "$1" || fail "$1 never showed"; }
end() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
start_accessibility
start_window_manager
printf '{"language": "%s"}' "$language" >"$scratch/config/Vantrel/settings.json"
export VANTREL_LANGUAGE="$language"
