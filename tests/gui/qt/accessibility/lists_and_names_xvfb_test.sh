#!/usr/bin/env bash
# At 800x600 under openbox, in English and in Thai, through the keys and read
# on the accessibility bus: every list (the main window's folder listing, the
# archive listing, the own chooser's list) takes Home, End, Page Up/Down and
# type-ahead, the selection following in the folder lists, with and without
# Shift; no row scrolled out of view, nor any of its parts, reports showing;
# and nothing the windows show is without a name: the main window, its open
# menu, Settings and a combo box's open list, About and the chooser.
#   lists_and_names_xvfb_test.sh PATH/TO/vantrel-gui
set -euo pipefail
program="$(realpath "$1")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/xvfb/session.sh"
session_folders "$scratch"

f="$scratch/files"
mkdir -p "$f/shown/sub" "$f/src"
for i in $(seq -w 1 60); do echo "$i" >"$f/shown/file$i.txt"; done
echo "a note" >"$f/shown/notes.txt"
echo "last" >"$f/shown/zeta.txt"
for i in $(seq -w 1 120); do echo "$i" >"$f/src/row$i.txt"; done
(cd "$f/src" && zip -q "$f/many.zip" row*.txt)
# What the chooser's archive filter lists beside the folder.
for name in alpha beta nova; do cp "$f/many.zip" "$f/shown/$name.zip"; done

cat >"$scratch/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -euo pipefail
program="$1"; scratch="$2"; here="$3"; language="$4"
source "$here/xvfb/language_drive.sh"
f="$scratch/files"
named() {
  bus unnamed >"$scratch/unnamed"
  [[ -s "$scratch/unnamed" ]] && { cat "$scratch/unnamed" >&2; fail "parts without a name show"; }
  return 0
}
in_view() {
  bus rows-outside >"$scratch/outside"
  [[ -s "$scratch/outside" ]] && { cat "$scratch/outside" >&2; fail "rows or their parts outside the list report showing"; }
  return 0
}

# The folder listing: folders first, then alpha.zip, beta.zip, file01…file60,
# notes.txt, nova.zip, zeta.txt.
step="folder listing"
start_window "$program" "$f/shown" || fail "no main window"
xdotool windowfocus --sync "$window"
bus focus "$f/shown"
keys End
expect "^item zeta.txt \[focused,selected\]" "End did not make zeta.txt current and selected"
shown "^item sub \[" && fail "End left the first row showing"
in_view
keys Home
expect "^item sub \[focused,selected\]" "Home did not make sub current and selected"
shown "^item zeta.txt \[" && fail "Home left the last row showing"
in_view
# Shift selects from the anchor (sub) to the current row, as it moves.
keys shift+End
expect "^item zeta.txt \[focused,selected\]" "Shift+End did not move to zeta.txt"
shown "^item nova.zip \[selected\]" || fail "Shift+End did not select the rows from the anchor"
keys shift+Page_Up
shown "^item zeta.txt \[\]" || fail "Shift+Page Up left zeta.txt selected"
grep -qE "^item [^ ]+ \[focused,selected\]" "$scratch/shown" || fail "Shift+Page Up did not select its row"
keys Home Page_Down
shown "^item sub \[focused" && fail "Page Down left the first row current"
grep -qE "^item file[0-9]+\.txt \[focused,selected\]" "$scratch/shown" || fail "Page Down did not move down a page"
in_view
keys n
expect "^item notes.txt \[focused,selected\]" "typing n did not find notes.txt"
keys f
expect "^item file01.txt \[focused,selected\]" "typing f did not go on from notes.txt to file01.txt"
keys f
expect "^item file02.txt \[focused,selected\]" "typing f again did not walk to file02.txt"
in_view
named
step="File menu"
keys F10
wait_for "=main_open"
named
keys Escape

# The own chooser's list, from Open…: named by its folder, it takes the same
# keys; its archive filter lists sub, alpha.zip, beta.zip and nova.zip.
step="chooser"
keys ctrl+o
wait_for "=chooser_location"
chooser="$(visible_windows --pid "$pid" | tail -n 1)"
xdotool windowfocus --sync "$chooser"
for _ in $(seq 50); do bus focused | grep -q "^list $f/shown$" && break; sleep 0.1; done
bus focused | grep -q "^list $f/shown$" || { bus focused >&2; fail "the chooser's list does not take the focus named by its folder"; }
keys End
expect "^item nova.zip \[focused" "End in the chooser did not reach nova.zip"
keys a
expect "^item alpha.zip \[focused" "typing a in the chooser did not find alpha.zip"
keys Page_Down
expect "^item nova.zip \[focused" "Page Down in the chooser did not reach its last row"
in_view
named
keys Escape
end

# The archive listing: the keys move the current row; Space still selects.
step="archive listing"
start_window "$program" "$f/many.zip" || fail "no archive window"
xdotool windowfocus --sync "$window"
wait_for "=reserved_space_title"
for _ in $(seq 12); do bus focused | grep -q "^tree" && break; keys Tab; done
bus focused | grep -q "^tree" || fail "Tab never reached the listing"
keys End
expect "^item row120.txt \[focused" "End did not reach row120.txt"
in_view
keys Page_Up
shown "^item row120.txt \[focused" && fail "Page Up did not move"
in_view
keys Home
expect "^item row001.txt \[focused" "Home did not reach row001.txt"
keys r
expect "^item row002.txt \[focused" "typing r did not go on to row002.txt"
shown "^item [^[]+ \[[^]]*selected" && fail "type-ahead selected a row of the archive"
named
end

# Settings, a combo box's open list, and About.
step="settings"
start_window "$program" "$f/shown" || fail "no main window"
xdotool windowfocus --sync "$window"
keys ctrl+comma
wait_for "=settings_title"
xdotool windowfocus --sync "$(visible_windows --name "^$(said =settings_title)$" | tail -n 1)"
bus press =tab_general
named
step="settings, the appearance list"
bus focus =appearance_title
keys space
wait_for "=appearance_light"
named
keys Escape
xdotool key ctrl+w
step="about"
xdotool windowfocus --sync "$window"
keys F10 Right
wait_for "=main_about"
bus press "=main_about"
wait_for "=main_about_title"
named
end
if grep -v '^vantrel-gui: ' "$err" | grep -q .; then fail "warnings on standard error"; fi
echo "$language: every list takes the keys, and every part is named"
DRIVE

for language in en th; do
  in_session "$scratch" QT_QUICK_BACKEND=software 800x600 bash "$scratch/drive.sh" "$program" "$scratch" "$here" "$language"
done
