#!/usr/bin/env bash
# The figures vantrel-gui draws, measured on a real X server (Xvfb) in
# English and Thai, light and dark: sizes are the AT-SPI boxes, colours are
# sampled from a screenshot.
# - The browser's path row: the Folder field and "Open archive…" 32 high; an
#   empty folder's note in the secondary text colour.
# - An archive opens with Info not checked. proj.zip, which holds only proj/,
#   extracted to its default destination gives proj/docs/ beside it, no
#   proj/proj/; the window then says where the files went, in its heading
#   too, and offers nothing of the removed archive (title, rows, Available,
#   Info).
# - The task window's password and replace dialogs: titles in the palette's
#   foreground, as high as the 15 px window title; the replace message in the
#   foreground and its explanation in the secondary colour; the shadows 8 px
#   down and blurred over 24 px; the field and buttons 32 high. The preparing
#   gauge's text and the reserve note in the secondary colour.
#   figures_xvfb_test.sh PATH/TO/vantrel-gui
# VANTREL_FIGURES_SHOTS=FOLDER keeps the screenshots there.
set -euo pipefail
program="$(realpath "$1")"
here="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
shots="${VANTREL_FIGURES_SHOTS:-$scratch/shots}"
mkdir -p "$shots"
shots="$(realpath "$shots")"
source "$here/xvfb/session.sh"
session_folders "$scratch"

a="$scratch/archives"
mkdir -p "$a/proj/proj/docs" "$a/secret/secret" "$a/game/game"
echo "the docs" >"$a/proj/proj/docs/a.txt"
echo "read me" >"$a/proj/proj/readme.txt"
(cd "$a/proj" && zip -q -r ../proj.zip proj)
echo "the plans" >"$a/secret/secret/plans.txt"
(cd "$a/secret" && zip -q -r -P right ../secret.zip secret)
echo "from the archive" >"$a/game/game/a.txt"
echo "also from the archive" >"$a/game/game/b.txt"
(cd "$a/game" && zip -q -r ../game.zip game)

cat >"$scratch/walk.sh" <<'WALK'
#!/usr/bin/env bash
set -euo pipefail
program="$1"; here="$2"; scratch="$3"; shots="$4"; look="$5"
source "$here/xvfb/session.sh"
language="${look% *}"; appearance="${look#* }"
export VANTREL_LANGUAGE="$language"
a="$scratch/archives"
step=start
fail() {
  echo "$language $appearance, $step: $1" >&2
  [[ -s "${err:-/dev/null}" ]] && tail -20 "$err" >&2
  tail -3 "$scratch/at_err" >&2 2>/dev/null || true
  kill "${pid:-0}" 2>/dev/null || true
  exit 1
}
start_accessibility
figure() { /usr/bin/python3 "$here/xvfb/figures_check.py" "$@" 2>>"$scratch/at_err"; }
text() { at text "=$1"; }
# The colours of the look: the secondary text, and the palette's foreground
# on a card (black at alpha 230 over white; white).
if [[ "$appearance" == dark ]]; then secondary=C9D2E0; foreground=FFFFFF; else secondary=2B3445; foreground=191919; fi
# The secondary text under a dialog's backdrop (black at alpha 89 or 160).
dimmed() {
  local alpha=$([[ "$appearance" == dark ]] && echo 160 || echo 89)
  printf '%02X%02X%02X' $((0x${1:0:2} * (255 - alpha) / 255)) $((0x${1:2:2} * (255 - alpha) / 255)) \
    $((0x${1:4:2} * (255 - alpha) / 255))
}

begin() {
  step="$1"
  folder="$scratch/$language-$appearance/$step"
  mkdir -p "$folder/config/Vantrel"
  # No reserve unless the step sets one: the shared disk may be nearly full.
  printf '{"language": "%s", "appearance": "%s", "after_extracting": "nothing"%s}' \
    "$language" "$appearance" "${2:-, \"keep_free\": 0}" >"$folder/config/Vantrel/settings.json"
  err="$folder/err"
  : >"$err"
}
start() {
  XDG_CONFIG_HOME="$folder/config" start_window "$program" "$@" || fail "no window appeared"
  xdotool windowmove "$window" 0 0
  sleep 1
}
stop() {
  kill "$pid" 2>/dev/null || true
  reap "$pid" 2>/dev/null || true
  if grep -v '^vantrel-gui: ' "$err" | grep -q .; then fail "warnings on standard error"; fi
}
shoot() {
  sleep 0.5
  timeout 10 import -window root "$shots/$language-$appearance-$1.png" || fail "no screenshot"
  png="$shots/$language-$appearance-$1.png"
}
# The box of the shown control named $1 (a text key when it starts with =)
# as x y w h; of the text so named with "text" after it.
box() {
  local name="$1"
  [[ "$name" == =* ]] && name="$(text "${name#=}")"
  figure box "$name" ${2:-} || fail "no part named $name"
}
height_is() {
  local x y w h
  read -r x y w h <<<"$(box "$1")"
  [[ "$h" == "$2" ]] || fail "$1 is $h high, not $2"
}
ink_is() {
  local problem
  problem="$(figure ink "$png" $1 "$2" 2>&1)" || fail "$3: $problem"
}

# The browser: the path row's two boxes, the empty folder's note.
begin browser
mkdir -p "$folder/empty"
start "$folder/empty"
at wait =main_open_archive_button || fail "no path row"
height_is =main_open_archive_button 32
height_is =main_folder_field 32
shoot browser
ink_is "$(box =main_folder_empty text)" "$secondary" "the empty-folder note"
stop

# The archive view: Info starts unchecked; the default destination of an
# archive with one top folder is the archive's own folder.
begin archive
cp "$a/proj.zip" "$folder/"
start "$folder/proj.zip"
at wait =panel_action_extract || fail "the extract panel did not come"
states="$(figure states "$(text archive_info)")"
[[ " $states " != *" checked "* ]] || fail "Info is checked when the archive opens: $states"
at press =archive_info
sleep 0.3
states="$(figure states "$(text archive_info)")"
[[ " $states " == *" checked "* ]] || fail "Info pressed is not checked: $states"
at press =archive_info
expect_text() { read_window; grep -qF -- "$1" "$scratch/shown" || fail "$2"; }
expect_text "text $folder @" "Extract to does not show the archive's folder"
# Extract is enabled once the plan is made.
expect "^button $(text panel_action_extract)$" "Extract never became enabled"
at press =panel_action_extract
at wait =open_folder || fail "the extraction did not end with Open folder"
[[ -f "$folder/proj/docs/a.txt" && -f "$folder/proj/readme.txt" ]] || fail "proj/ did not land beside the archive"
[[ ! -e "$folder/proj/proj" ]] || fail "proj/proj/ was made"
[[ ! -e "$folder/proj.zip" ]] || fail "the archive was not removed"
sleep 0.5
read_window
grep -qF "text $(text destination | sed "s|{}|$folder|") @" "$scratch/shown" || fail "the window does not say where the files went"
grep -qF "text $folder/proj.zip @" "$scratch/shown" && fail "the heading still names the removed archive"
grep -qF "text $folder @" "$scratch/shown" || fail "the heading does not name where the files went"
grep -q "^item " "$scratch/shown" && fail "the removed archive's rows are still listed"
grep -q "^text $(text archive_available): " "$scratch/shown" && fail "the removed archive's Available figure is shown"
grep -q "^check $(text archive_info) \[\] (disabled)" "$scratch/shown" || fail "Info is offered for the removed archive"
title="$(xdotool getwindowname "$window")"
[[ "$title" == Vantrel ]] || fail "the window is titled $title"
shoot archive-gone
stop

# The task window's password dialog over its preparing row.
begin password
cp "$a/secret.zip" "$folder/"
start --extract-here "$folder/secret.zip"
at wait =password_required || fail "no password dialog"
shoot password
read -r tx ty tw th <<<"$(box =password_required text)"
ink_is "$tx $ty $tw $th" "$foreground" "the password dialog's title"
read -r ox oy ow oh <<<"$(box =ok)"
read -r cx cy cw ch <<<"$(box =cancel)"
[[ "$oh" == 32 && "$ch" == 32 ]] || fail "OK is $oh and Cancel $ch high, not 32"
height_is =password_placeholder 32
problem="$(figure shadow "$png" $((tx - 20)) $((ty - 20)) $((ox + ow + 20 - tx + 20)) $((oy + oh + 20 - ty + 20)) 8 24 2>&1)" \
  || fail "the password card's shadow: $problem"
# The preparing row under the backdrop, once the card is centred lower in a taller window.
xdotool windowsize "$window" 480 600
sleep 0.5
shoot password-tall
ink_is "$(box "$(text checking_disk_space)" covered)" "$(dimmed "$secondary")" "the preparing gauge's text"
at press =cancel || fail "no Cancel to press"
at wait =close || fail "Cancel did not end the job"
title_height="$(box "$(xdotool getwindowname "$window")" text | cut -d' ' -f4)"
[[ "$th" == "$title_height" ]] || fail "the password title is $th high, the 15 px window title $title_height"
stop

# The replace dialog: a file of the archive already there.
begin replace
cp "$a/game.zip" "$folder/"
mkdir -p "$folder/game"
echo "mine" >"$folder/game/a.txt"
start --extract-here "$folder/game.zip"
at wait =replace_or_skip_title || fail "no replace dialog"
# Room under the card for the whole fade of its shadow, also in Thai.
xdotool windowsize "$window" 480 600
shoot replace
read -r tx ty tw th <<<"$(box =replace_or_skip_title text)"
ink_is "$tx $ty $tw $th" "$foreground" "the replace dialog's title"
message="$(at dump | sed -n "s/^text \(.*a\.txt.*\) @.*/\1/p" | head -n 1)"
[[ -n "$message" ]] || fail "no replace message"
ink_is "$(box "$message" text)" "$foreground" "the replace message"
# The explanation's first words are those of both its forms.
if [[ "$language" == th ]]; then opening="ถ้าเลือกแทนที่"; else opening="Replace deletes the"; fi
explanation="$(at dump | sed -n 's/^text \(.*\) @.*/\1/p' | grep -F -- "$opening" | head -n 1 || true)"
[[ -n "$explanation" ]] || fail "no replace explanation"
ink_is "$(box "$explanation" text)" "$secondary" "the replace explanation"
read -r rx ry rw rh <<<"$(box =replace)"
for button in =cancel =keep_both =skip =replace; do height_is "$button" 32; done
problem="$(figure shadow "$png" $((tx - 20)) $((ty - 20)) $((rx + rw + 20 - tx + 20)) $((ry + rh + 20 - ty + 20)) 8 24 2>&1)" \
  || fail "the replace card's shadow: $problem"
at press =cancel || fail "no Cancel to press"
at wait =close || fail "Cancel did not end the job"
title_height="$(box "$(xdotool getwindowname "$window")" text | cut -d' ' -f4)"
[[ "$th" == "$title_height" ]] || fail "the replace title is $th high, the 15 px window title $title_height"
stop

# Not enough space under an enormous reserve: the reserve note.
begin reserve ', "keep_free": 900000000000000000'
cp "$a/game.zip" "$folder/"
start --extract-here "$folder/game.zip"
at wait =check_again || fail "no lack of space shown"
shoot reserve
# Either form of the note: the reserve alone stands in the way, or more does.
if [[ "$language" == th ]]; then pattern="^(ว่าง: |อุปสรรคมีแค่พื้นที่สำรอง: )"
else pattern="^(Available: .*Required: |The reserve is all that stands in the way: )"; fi
note="$(at dump | sed -n 's/^text \(.*\) @.*/\1/p' | grep -E -- "$pattern" | head -n 1 || true)"
[[ -n "$note" ]] || fail "no reserve note"
ink_is "$(box "$note" text)" "$secondary" "the reserve note"
stop
echo "$language $appearance: every figure as drawn"
WALK

IFS=, read -r -a looks <<<"${VANTREL_FIGURES_LOOKS:-en light,en dark,th light,th dark}"
for look in "${looks[@]}"; do
  in_session "$scratch" QT_QUICK_BACKEND=software 1280x800 bash "$scratch/walk.sh" "$program" "$here" "$scratch" \
    "$shots" "$look"
done
