#!/usr/bin/env bash
# Walks every window and dialog of the built vantrel-gui under Xvfb, with a
# session bus, as an assistive tool does (AT-SPI, with xdotool for keys),
# and saves a screenshot of each screen into OUTDIR:
#   scripts/walkthrough.sh [--languages en,th] [--looks light,dark] [--short] [--bin DIR] OUTDIR
# Every screen is checked for texts that leave their window or control or
# overlap a sibling text; any Qt or QML warning on standard error fails the
# walk. --short walks a few screens only (the check CI runs). Programs come
# from DIR (build/bin by default); test archives are made in a folder of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tests/gui/qt/xvfb/session.sh"

languages=en,th
looks=light,dark
short=0
bin="$root/build/bin"
outdir=""
while (($#)); do
  case "$1" in
    --languages) languages="$2"; shift 2 ;;
    --looks) looks="$2"; shift 2 ;;
    --short) short=1; shift ;;
    --bin) bin="$2"; shift 2 ;;
    -*) echo "walkthrough.sh: unknown option $1" >&2; exit 2 ;;
    *) outdir="$1"; shift ;;
  esac
done
if [[ -z "$outdir" ]]; then
  echo "usage: walkthrough.sh [--languages en,th] [--looks light,dark] [--short] [--bin DIR] OUTDIR" >&2
  exit 2
fi
program="$(realpath "$bin/vantrel-gui")"
mkdir -p "$outdir"
outdir="$(realpath "$outdir")"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Archives, made once and copied into each screen's folder.
a="$scratch/archives"
mkdir -p "$a/game/game/data" "$a/secret/secret" "$a/slow/slow" "$a/photos/photos"
echo "from the archive a" >"$a/game/game/a.txt"
echo "from the archive b" >"$a/game/game/b.txt"
head -c 200000 /dev/urandom >"$a/game/game/data/level.bin"
(cd "$a/game" && zip -q -r ../game.zip game)
echo "the plans" >"$a/secret/secret/plans.txt"
(cd "$a/secret" && zip -q -r -P right ../secret.zip secret && 7z a -bd -pright -mhe=on ../locked.7z secret >/dev/null)
# bzip2 decodes on one thread, some seconds for this: long enough to see
# the job running and to pause it. The short walk shows no job.
if [[ "$short" == 0 ]]; then
  head -c 60000000 /dev/urandom | base64 -w 76 >"$a/slow/slow/big.txt"
  for i in $(seq 1 20); do echo "small $i" >"$a/slow/slow/s$i.txt"; done
  (cd "$a/slow" && 7z a -t7z -m0=BZip2 -mx1 -mmt=8 -bd ../slow.7z slow >/dev/null)
  # Random bytes compress slowly enough to see the Add window's progress.
  head -c 150000000 /dev/urandom >"$a/photos/photos/album.bin"
fi
for i in $(seq 1 5); do head -c 100000 /dev/urandom >"$a/photos/photos/$i.jpg"; done

cat >"$scratch/walk.sh" <<'WALK'
#!/usr/bin/env bash
# Inside the session: every screen in one language and look.
set -eEuo pipefail
root="$1"; program="$2"; scratch="$3"; outdir="$4"; language="$5"; appearance="$6"; short="$7"
source "$root/tests/gui/qt/xvfb/session.sh"
a="$scratch/archives"
look="$language-$appearance"
export VANTREL_LANGUAGE="$language"
step="start"
fail() {
  echo "$look, $step: $1" >&2
  [[ -s "${err:-/dev/null}" ]] && cat "$err" >&2
  tail -3 "$scratch/at_err" >&2 2>/dev/null || true
  kill "${pid:-0}" 2>/dev/null || true
  exit 1
}
trap 'fail "the step at line $LINENO failed"' ERR
start_accessibility
at() { /usr/bin/python3 "$root/tests/gui/qt/xvfb/atspi.py" "$@" 2>>"$scratch/at_err"; }

# A screen's own folder and settings (extra JSON members in $2).
begin() {
  step="$1"
  folder="$scratch/$look/$step"
  mkdir -p "$folder/config/Vantrel"
  printf '{"language": "%s", "appearance": "%s", "keep_free": 0, "after_extracting": "nothing"%s}' \
    "$language" "$appearance" "${2:-}" >"$folder/config/Vantrel/settings.json"
  err="$folder/err"
  : >"$err"
}
start() {
  XDG_CONFIG_HOME="$folder/config" start_window "$program" "$@" || fail "no window"
  xdotool windowmove "$window" 0 0
  sleep 1
}
# The window of this program titled by the text key $1.
window_titled() {
  local title w
  title="$(at text "$1")"
  for _ in $(seq 100); do
    w="$(visible_windows --all --pid "$pid" --name "^$title\$" | head -n 1)"
    [[ -n "$w" ]] && { echo "$w"; return; }
    sleep 0.1
  done
  fail "no window titled $title"
}
# Saves the window $2 (the first one by default) as $1 and checks its texts.
shot() {
  [[ "${3:-}" == now ]] || sleep 0.5
  timeout 10 import -window "${2:-$window}" "$outdir/$look-$1.png" || fail "no screenshot of $1"
  local problems
  problems="$(at layout)" || fail "texts clipped or overlapping on $1:
$problems"
}
keys() {
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key --delay 60 "$@"
  sleep 0.3
}
# Shoots the job as soon as it runs (PREFIX-running), then paused (PREFIX-paused).
running_then_paused() {
  at wait =pause || fail "the job shows no Pause"
  shot "$1-running" "$window" now
  at press =pause
  at wait =resume || fail "Pause did not end paused"
  shot "$1-paused"
}
# The short walk: a few screens of each kind of window, quick enough for CI.
walks() { [[ "$short" == 0 || " main-folder main-archive task-password about " == *" $1 "* ]]; }
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # The program's own lines start with its name; anything else is Qt's.
  if grep -v '^vantrel-gui: ' "$err" | grep -q .; then fail "warnings on standard error"; fi
}

if walks main-folder; then
  begin main-folder
  mkdir -p "$folder/shown/Documents" "$folder/shown/Pictures"
  cp "$a/game.zip" "$a/secret.zip" "$folder/shown/"
  echo "notes" >"$folder/shown/notes.txt"
  start "$folder/shown"
  shot main-folder
  stop
fi

if walks main-archive; then
  begin main-archive
  cp "$a/game.zip" "$folder/"
  start "$folder/game.zip"
  at wait =panel_action_extract || fail "the extract panel did not come"
  shot main-archive
  stop
fi

if walks main-job; then
  begin main-job
  cp "$a/slow.7z" "$folder/"
  start "$folder/slow.7z"
  at wait =panel_action_extract || fail "the extract panel did not come"
  at press =panel_action_extract
  running_then_paused main
  stop
fi

if walks main-password; then
  begin main-password
  cp "$a/locked.7z" "$folder/"
  start "$folder/locked.7z"
  sleep 1
  shot main-password
  stop
fi

if walks settings; then
  begin settings
  mkdir -p "$folder/shown"
  start "$folder/shown"
  keys ctrl+comma
  settings_window="$(window_titled =settings_title)"
  xdotool windowmove "$settings_window" 0 0
  for tab in general extraction integration advanced; do
    at press "=tab_$tab"
    shot "settings-$tab" "$settings_window"
  done
  at press =reset_all_settings
  at wait =reset_confirm || fail "no reset confirmation"
  shot settings-reset "$settings_window"
  stop
fi

if walks about; then
  begin about
  mkdir -p "$folder/shown"
  start "$folder/shown"
  # The menu bar's titles offer no action: a click opens the menu.
  xdotool mousemove $(at where =main_help_menu) click 1
  at wait =main_about || fail "the Help menu did not open"
  # A menu item's accessible press only highlights it in Qt 6.4: click it.
  xdotool mousemove $(at where =main_about) click 1
  about_window="$(window_titled =main_about_title)"
  xdotool windowmove "$about_window" 0 0
  shot about "$about_window"
  stop
fi

if walks task-extracting; then
  begin task-extracting
  cp "$a/slow.7z" "$folder/"
  start --extract-here "$folder/slow.7z"
  running_then_paused task
  stop
fi

if walks task-password; then
  begin task-password
  cp "$a/secret.zip" "$folder/"
  start --extract-here "$folder/secret.zip"
  sleep 1.5
  shot task-password
  stop
fi

if walks task-replace; then
  begin task-replace
  cp "$a/game.zip" "$folder/"
  mkdir -p "$folder/game"
  echo "mine" >"$folder/game/a.txt"
  start --extract-here "$folder/game.zip"
  sleep 1.5
  shot task-replace
  stop
fi

if walks task-test; then
  begin task-test
  cp "$a/game.zip" "$folder/"
  start --test "$folder/game.zip"
  at wait =close || fail "the test did not end"
  shot task-test
  stop
fi

if walks add; then
  begin add
  cp -r "$a/photos/photos" "$folder/"
  start --add "$folder/photos"
  shot add-form
  at press =create_archive
  at wait =add_adding_files || fail "no progress while adding"
  shot add-progress "$window" now
  at wait =add_archive_created || fail "the archive was not made"
  shot add-result
  stop
fi
echo "$look: every screen walked passed"
WALK

IFS=, read -r -a language_list <<<"$languages"
IFS=, read -r -a look_list <<<"$looks"
session_folders "$scratch"
for language in "${language_list[@]}"; do
  for appearance in "${look_list[@]}"; do
    in_session "$scratch" QT_QUICK_BACKEND=software 1280x800 \
      bash "$scratch/walk.sh" "$root" "$program" "$scratch" "$outdir" "$language" "$appearance" "$short"
  done
done
echo "screenshots in $outdir"
