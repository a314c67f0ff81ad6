#!/usr/bin/env bash
# vantrel-gui's windows on a small screen with a window manager (openbox), as a
# user meets them: at 800x600 and 1024x768, in English (light look) and Thai
# (dark look), the frame of every window and every push button it shows lie
# inside the screen (the main window with an archive open, Settings, About, the
# Add window). At 800x600 the Info column's last line is in view, or, where
# the column is taller (Thai), Tab reaches it and End brings the line into
# view. At 800x600 a dialog is modal for the keyboard too: with
# "Password required" open for a 7z whose names are encrypted, the field has
# the focus, Tab and Shift+Tab go round the field and the two buttons only,
# F10, Alt+F and Ctrl+O open nothing and the dialog reports modal; Escape
# answers it as Cancel does. Extracting over files already there, the replace
# question opens on Replace and Tab goes round its own controls; Return
# answers Replace, and once the job ends Return opens the folder. The Add
# window opens in the archive name, selected so that typing replaces it, and
# Return there creates the archive; Escape closes the form. The pages after it
# open on their default, drawn and reported so (is_default), which Return
# presses: Close after a success (Escape closes too), Back after a failure,
# whose page says the system's refusal in a sentence without its number.
# With no xdg-open and with one that exits with a failure, the Add window's
# and the main window's Open folder and the settings window's Show in the
# file manager each say in the window that the folder cannot be opened and
# where it is. F10 and Alt+H open a menu on its first entry. About opens on
# Close and Escape hides it, leaving one part with the focus. The settings
# window's combo box opens its list on Alt+Down, F4, Alt+Up and Space and
# closes it again with nothing chosen or written. The task window's "Test
# complete" and "Extraction failed" open on Close, the reported default,
# which Return presses; Escape closes them too. Escape in the password question leads to a page that
# opens on "Enter password…", which asks again for the same archive; an
# archive that cannot be read opens on "Open another archive…"; their buttons,
# and Back after a failed extraction, are 32 px high. The reset question opens
# on Reset, its default, and Return resets. The focus is read over AT-SPI
# after each key. And a combo box's entry is chosen over AT-SPI: pressing the
# Appearance box, then "Dark", reads "Dark", and the hint below says so.
#   window_fit_xvfb_test.sh PATH/TO/vantrel-gui
set -euo pipefail
program="$(realpath "$1")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/xvfb/session.sh"
command -v openbox >/dev/null || { echo "openbox is not installed (scripts/install-deps.sh)"; exit 1; }

f="$scratch/files"
mkdir -p "$f/src/game/data" "$f/src/secret"
echo "[game]" >"$f/src/game/data/config.ini"
echo "hello" >"$f/src/game/readme.txt"
(cd "$f/src" && zip -qr "$f/game.zip" game)
echo "plans" >"$f/src/secret/plans.txt"
(cd "$f/src" && 7z a -bd -pright -mhe=on "$f/locked.7z" secret >/dev/null)
echo "a note" >"$f/notes.txt"
mkdir -p "$f/src/proj/docs"
echo "one" >"$f/src/proj/docs/f1.txt"
echo "two" >"$f/src/proj/docs/f2.txt"
(cd "$f/src" && zip -qr "$f/proj.zip" proj)
# An archive that is not one, and a ZIP whose one file is damaged.
head -c 4096 /dev/urandom >"$f/broken.zip"
mkdir -p "$f/src/bad"
head -c 200000 /dev/urandom >"$f/src/bad/data.bin"
(cd "$f/src" && zip -q0 "$f/bad.zip" bad/data.bin)
printf '\xff\xff\xff\xff' | dd of="$f/bad.zip" bs=1 seek=100000 conv=notrunc status=none
# The desktop's opener, as Qt runs it: it only tells which folder it was given.
mkdir -p "$scratch/bin"
cat >"$scratch/bin/xdg-open" <<OPENER
#!/bin/sh
echo "\$1" >>"$scratch/opened"
OPENER
chmod +x "$scratch/bin/xdg-open"

cat >"$scratch/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -euo pipefail
program="$1"; scratch="$2"; here="$3"; width="$4"; height="$5"
source "$here/xvfb/session.sh"
f="$scratch/files"
err="$scratch/err"
: >"$err"
step="start"
fail() { echo "FAIL, $VANTREL_LANGUAGE ${width}x$height, $step: $1" >&2; cat "$err" >&2; exit 1; }
bus() { /usr/bin/python3 "$here/xvfb/atspi.py" "$@"; }
wait_for() { bus wait "$1" || { bus dump >&2 || true; fail "$1 never showed"; }; }
keys() { xdotool key --delay 80 "$@"; sleep 0.4; }
end() { kill "$pid" 2>/dev/null || true; reap "$pid" 2>/dev/null || true; }

start_window_manager
start_accessibility

# Each shown window of the program: its frame (the window manager's frame
# extents around the client area) inside the screen.
frames_inside() {
  local w x y cw ch extents l r t b
  for w in $(visible_windows --pid "$pid"); do
    # xwininfo's absolute corner is the client area's, wherever the frame put it.
    xwininfo -id "$w" >"$scratch/geometry"
    x="$(sed -n 's/.*Absolute upper-left X: *//p' "$scratch/geometry")"
    y="$(sed -n 's/.*Absolute upper-left Y: *//p' "$scratch/geometry")"
    cw="$(sed -n 's/^ *Width: *//p' "$scratch/geometry")"
    ch="$(sed -n 's/^ *Height: *//p' "$scratch/geometry")"
    extents="$(xprop -id "$w" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')"
    [[ -n "$extents" ]] || fail "window $w has no frame: is the window manager running?"
    IFS=, read -r l r t b <<<"$extents"
    if ((x - l < 0 || y - t < 0 || x + cw + r > width || y + ch + b > height)); then
      fail "the frame of \"$(xdotool getwindowname "$w")\" ($((x - l)),$((y - t)) $((cw + l + r))x$((ch + t + b))) leaves the screen"
    fi
  done
}
# Every shown push button (and window) on the bus inside the screen.
buttons_inside() {
  bus outside "$width" "$height" >"$scratch/outside" || fail "the bus could not be read"
  [[ -s "$scratch/outside" ]] && { cat "$scratch/outside" >&2; fail "parts lie outside the screen"; }
  return 0
}
judge() {
  sleep 0.5
  frames_inside
  buttons_inside
  echo "$VANTREL_LANGUAGE ${width}x$height, $step: inside"
}
# Presses KEY for each expected focus in turn and reads where the focus went.
walk_focus() {
  local key="$1" expected
  shift
  for expected in "$@"; do
    xdotool key "$key"
    focus_is "$expected" "after $key"
  done
}

step="main window, an archive open"
start_window "$program" "$f/game.zip" || fail "no main window"
wait_for "=archive_test"
judge
if ((width == 800)); then
  step="main window, the Info column"
  bus press "=archive_info"
  wait_for "=keep_also_fits"
  # Top and bottom of a part on the screen, from its middle and its size.
  span() {
    local middle size
    middle="$(bus where "$1" ${2:+"$2"})" && size="$(bus size "$1" ${2:+"$2"})" || fail "$1 does not show"
    echo "$(( ${middle#* } - ${size#* } / 2 )) $(( ${middle#* } + (${size#* } + 1) / 2 ))"
  }
  read -r area_top area_bottom <<<"$(span =panel_disk_space panel)"
  read -r line_top line_bottom <<<"$(span =keep_also_fits)"
  if ((line_bottom > area_bottom)); then
    # Taller than its area: Tab reaches the column, and End brings its last line into view.
    xdotool windowfocus --sync "$window"
    reached=""
    for _ in $(seq 20); do
      xdotool key Tab
      sleep 0.2
      if bus focused | grep -qxF "panel $(bus text =panel_disk_space)"; then reached=1; break; fi
    done
    [[ -n "$reached" ]] || fail "the last line lies below the Info column, and Tab never reached the column"
    keys End
    read -r line_top line_bottom <<<"$(span =keep_also_fits)"
    ((line_top >= area_top && line_bottom <= area_bottom)) ||
      fail "End left the last line at $line_top..$line_bottom, outside the Info column's $area_top..$area_bottom"
    echo "$VANTREL_LANGUAGE ${width}x$height, $step: scrolled into view by the keyboard"
  fi
fi
step="settings"
xdotool windowfocus --sync "$window"
keys ctrl+comma
wait_for "=appearance_title"
judge
if ((width == 800)); then
  # Alt+Down, F4 and Alt+Up open the list on the current entry and close it
  # again; nothing is chosen or written until an entry is. Space opens it too.
  step="settings, the list keys"
  xdotool windowfocus --sync "$(visible_windows --name "^$(bus text =settings_title)\$" | tail -n 1)"
  focus_is "page tab list $(bus text =settings_title)" "the settings window's focus"
  language="combo box $(bus text =language_title)"
  walk_focus Tab "$language"
  shown_language() { bus dump | sed -n "s/^combo $(bus text =language_title) = //p"; }
  before="$(shown_language)"
  cp "$scratch/config/Vantrel/settings.json" "$scratch/settings-before"
  for key in alt+Down F4 alt+Up space; do
    keys "$key"
    focus_is "menu item $before" "the list after $key"
    [[ "$(shown_language)" == "$before" ]] || fail "$key changed the language to $(shown_language)"
    cmp -s "$scratch/config/Vantrel/settings.json" "$scratch/settings-before" || fail "$key wrote the settings"
    # The same key closes the list; Space, which chooses in an open list, leaves by Escape.
    if [[ "$key" == space ]]; then keys Escape; else keys "$key"; fi
    focus_is "$language" "the box after its list closed"
  done
  [[ -n "$(visible_windows --name "^$(bus text =settings_title)\$")" ]] || fail "Escape in the list closed Settings"
  step="settings, Dark chosen over the bus"
  bus press "=appearance_title"
  wait_for "=appearance_dark"
  bus press "=appearance_dark"
  for _ in $(seq 300); do
    bus dump >"$scratch/shown"
    grep -qE "^combo $(bus text =appearance_title) = $(bus text =appearance_dark)$" "$scratch/shown" && break
    sleep 0.1
  done
  grep -qE "^combo $(bus text =appearance_title) = $(bus text =appearance_dark)$" "$scratch/shown" \
    || { cat "$scratch/shown" >&2; fail "the Appearance box does not read Dark after its entry was pressed"; }
  grep -q "^menu $(bus text =appearance_dark) " "$scratch/shown" && fail "the list stayed open after the choice"
  grep -qF "text $(bus text =appearance_dark_hint) " "$scratch/shown" ||
    fail "the Appearance hint does not say what Dark does"
fi
end

step="about"
start_window "$program" "$f" || fail "no main window"
xdotool windowfocus --sync "$window"
# A menu the keys open starts on its first entry.
keys F10
focus_is "menu item $(bus text =main_open)" "F10's menu"
keys Escape
# Alt+H in English; Thai titles have no mnemonic, F10 and Right reach Help.
if [[ "$VANTREL_LANGUAGE" == en ]]; then keys alt+h; else keys F10 Right; fi
wait_for "=main_about"
focus_is "menu item $(bus text =main_about)" "the Help menu"
keys Return
wait_for "=close"
judge
if ((width == 800)); then
  step="about, keys"
  close="push button $(bus text =close)"
  about_shown() { [[ -n "$(visible_windows --name "^$(bus text =main_about_title)\$")" ]]; }
  focus_is "$close" "About's focus"
  bus states "=close" "push button" | grep -q "is default" || fail "About's Close does not report it is the default"
  walk_focus Tab "$close"
  keys Escape
  about_shown && fail "Escape did not close About"
  # The hidden window's Close no longer reports the focus beside the main window's.
  sleep 0.3
  bus focused | grep -qxF "$close" && fail "the hidden About's Close still reports the focus"
  xdotool windowfocus --sync "$window"
  if [[ "$VANTREL_LANGUAGE" == en ]]; then keys alt+h; else keys F10 Right; fi
  wait_for "=main_about"
  keys Return
  wait_for "=close"
  focus_is "$close" "About's focus when it shows again"
  keys Return
  about_shown && fail "Return did not press About's Close"
fi
end

step="add window"
start_window "$program" --add "$f/notes.txt" || fail "no Add window"
wait_for "=create_archive"
judge
if ((width == 800)); then
  step="add window, keys"
  xdotool windowfocus --sync "$window"
  name_field="text $(bus text =add_archive_name)"
  focus_is "$name_field" "the Add window's focus"
  rm -f "$f/notes.zip"
  xdotool key Return
  for _ in $(seq 300); do [[ -s "$f/notes.zip" ]] && break; sleep 0.1; done
  [[ -s "$f/notes.zip" ]] || fail "Return in the archive name did not create notes.zip"
  wait_for "=open_folder"
  step="add window, success page"
  close="push button $(bus text =close)"
  focus_is "$close" "the success page's focus"
  bus states "=close" "push button" | grep -q "is default" || fail "Close does not report it is the default"
  walk_focus Tab "push button $(bus text =open_folder)" "$close"
  keys Return
  reap "$pid" || fail "Return on Close ended the program with status $?"
fi
end
if ((width == 800)); then
  step="add window, a typed name"
  start_window "$program" --add "$f/notes.txt" || fail "no Add window"
  wait_for "=create_archive"
  xdotool windowfocus --sync "$window"
  focus_is "$name_field" "the Add window's focus"
  # The name is selected: the keys replace it.
  xdotool type --delay 60 "x"
  bus dump >"$scratch/shown"
  grep -qE "^entry $(bus text =add_archive_name) = x @" "$scratch/shown" ||
    { grep "^entry" "$scratch/shown" >&2; fail "typing did not replace the selected name"; }
  keys Escape
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "Escape did not close the Add window"
  reap "$pid" || fail "Escape ended the program with status $?"

  step="add window, failure page"
  start_window "$program" --add "$f/notes.txt" || fail "no Add window"
  wait_for "=create_archive"
  xdotool windowfocus --sync "$window"
  focus_is "$name_field" "the Add window's focus"
  # A name below a file: no archive can be made there.
  xdotool type --delay 60 "notes.txt/x"
  keys Return
  wait_for "=add_archive_not_created"
  back="push button $(bus text =back)"
  # Close, which changes nothing, is the default; Back to mend the form a Tab away.
  focus_is "$close" "the failure page's focus"
  bus states "=close" "push button" | grep -q "is default" || fail "Close does not report it is the default"
  # The system's refusal in a sentence, without its number.
  bus dump >"$scratch/shown"
  grep -qF "$(bus text =add_cannot_write | sed 's/{}.*//')" "$scratch/shown" ||
    { grep "^text" "$scratch/shown" >&2; fail "the failure page does not say why in a sentence"; }
  grep -q "os error" "$scratch/shown" && fail "the failure page shows the system's error number"
  walk_focus Tab "$back" "$close" "$back"
  keys Return
  wait_for "=create_archive"
  focus_is "$name_field" "the form's focus after Back"
  keys Escape
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "Escape did not close the Add window after Back"
  reap "$pid" || true
fi

if ((width == 800)); then
  step="password question over the main window"
  start_window "$program" "$f/locked.7z" || fail "no main window"
  wait_for "=password_required"
  judge
  xdotool windowfocus --sync "$window"
  field="password text $(bus text =password_placeholder)"
  cancel="push button $(bus text =cancel)"
  ok="push button $(bus text =ok)"
  focus_is "$field" "the password dialog's focus"
  walk_focus Tab "$cancel" "$ok" "$field"
  walk_focus shift+Tab "$ok" "$cancel" "$field"
  bus states "=password_required" dialog | grep -q modal || fail "the password dialog does not report modal"
  for key in F10 alt+f alt+h; do
    keys "$key"
    bus dump >"$scratch/shown"
    grep -q "^menu $(bus text =main_open) " "$scratch/shown" && fail "$key opened the File menu under the dialog"
    grep -q "^menu $(bus text =main_about) " "$scratch/shown" && fail "$key opened the Help menu under the dialog"
  done
  keys ctrl+o
  [[ "$(visible_windows --pid "$pid" | wc -l)" == 1 ]] || fail "Ctrl+O opened a window under the dialog"
  keys Escape
  for _ in $(seq 300); do
    bus dump >"$scratch/shown"
    grep -q "$(bus text =password_required)" "$scratch/shown" || break
    sleep 0.1
  done
  grep -q "$(bus text =password_required)" "$scratch/shown" && fail "Escape did not answer the dialog"
  step="the password not given"
  again="push button $(bus text =main_enter_password_again)"
  another="push button $(bus text =main_open_another)"
  wait_for "=main_enter_password_again"
  focus_is "$again" "the failure view's focus"
  bus states "=main_enter_password_again" "push button" | grep -q "is default" ||
    fail "Enter password… does not report it is the default"
  for name in =main_enter_password_again =main_open_another; do
    [[ "$(bus size "$name" "push button" | cut -d' ' -f2)" == 32 ]] || fail "$name is $(bus size "$name") high, not 32"
  done
  walk_focus Tab "$another" "$again"
  keys Return
  wait_for "=password_required"
  focus_is "$field" "the password question asked again"
  xdotool type --delay 60 right
  keys Return
  wait_for "=archive_extract"
  end

  step="an archive that cannot be read"
  start_window "$program" "$f/broken.zip" || fail "no main window"
  wait_for "=main_open_another"
  xdotool windowfocus --sync "$window"
  focus_is "$another" "the failure view's focus"
  bus states "=main_open_another" "push button" | grep -q "is default" ||
    fail "Open another archive… does not report it is the default"
  [[ "$(bus size =main_open_another "push button" | cut -d' ' -f2)" == 32 ]] ||
    fail "Open another archive… is $(bus size =main_open_another) high, not 32"
  end

  step="a failed extraction"
  mkdir -p "$f/failed"
  cp "$f/bad.zip" "$f/failed/"
  start_window "$program" "$f/failed/bad.zip" || fail "no main window"
  wait_for "=archive_extract"
  for _ in $(seq 300); do bus dump | grep -q "^button $(bus text =archive_extract)$" && break; sleep 0.1; done
  bus press "=archive_extract"
  wait_for "=back"
  [[ "$(bus size =back "push button" | cut -d' ' -f2)" == 32 ]] || fail "Back is $(bus size =back "push button"), not 32 high"
  end

  step="an archive that is not there"
  start_window "$program" "$f/nothere.zip" || fail "no main window"
  wait_for "=main_open_another"
  # The reason in a sentence, without the system's number, said as an alert.
  expect_text="Reading $f/nothere.zip: No such file or directory."
  for _ in $(seq 50); do bus dump >"$scratch/shown"; grep -qF "alert $expect_text @" "$scratch/shown" && break; sleep 0.1; done
  grep -qF "alert $expect_text @" "$scratch/shown" || { grep -E "^(text|alert)" "$scratch/shown" >&2; fail "the failure view does not say \"$expect_text\""; }
  grep -q "os error" "$scratch/shown" && fail "the failure view shows the system's error number"
  end

  step="open folder without a file manager, main window"
  rm -rf "$f/unopened"
  mkdir -p "$f/unopened" "$scratch/empty"
  cp "$f/game.zip" "$f/unopened/"
  start_window env PATH="$scratch/empty" "$program" "$f/unopened/game.zip" || fail "no main window"
  wait_for "=archive_extract"
  for _ in $(seq 100); do bus dump | grep -q "^button $(bus text =archive_extract)$" && break; sleep 0.1; done
  bus press "=archive_extract"
  wait_for "=open_folder"
  bus press "=open_folder"
  # The notice is an alert, which a reader says as it shows.
  said="$(bus text =open_folder_failed | sed 's/{}.*//')"
  for _ in $(seq 50); do bus dump >"$scratch/shown"; grep -qF "alert $said" "$scratch/shown" && break; sleep 0.1; done
  grep -qF "alert $said" "$scratch/shown" || { grep -iE "^(text|alert)" "$scratch/shown" >&2; fail "the notice that the folder cannot be opened is not an alert"; }
  end

  step="replace question over the main window"
  mkdir -p "$f/over/proj/docs"
  cp "$f/proj.zip" "$f/over/"
  echo "mine" >"$f/over/proj/docs/f1.txt"
  echo "mine" >"$f/over/proj/docs/f2.txt"
  start_window "$program" "$f/over/proj.zip" || fail "no main window"
  wait_for "=archive_extract"
  for _ in $(seq 300); do bus dump | grep -q "^button $(bus text =archive_extract)$" && break; sleep 0.1; done
  bus press "=archive_extract"
  wait_for "=replace_or_skip_title"
  judge
  xdotool windowfocus --sync "$window"
  replace="push button $(bus text =replace)"
  keep="push button $(bus text =keep_both)"
  skip="push button $(bus text =skip)"
  focus_is "$replace" "the replace dialog's focus"
  # The box for the next file comes first in the card.
  xdotool key Tab
  box="$(bus focused | grep '^check box ' | head -n 1 || true)"
  [[ -n "$box" ]] || fail "Tab from Replace did not reach the box for the next file: $(bus focused | tr '\n' ' ')"
  walk_focus Tab "$cancel" "$keep" "$skip" "$replace"
  walk_focus shift+Tab "$skip" "$keep" "$cancel" "$box" "$replace"
  # Return answers Replace; the last file's question has no box.
  xdotool key Return
  wait_for "=replace_or_skip_title"
  focus_is "$replace" "the second question's focus"
  walk_focus Tab "$cancel" "$keep" "$skip" "$replace"
  xdotool key Return
  wait_for "=open_folder"
  focus_is "push button $(bus text =open_folder)" "the finished job's focus"
  [[ "$(cat "$f/over/proj/docs/f1.txt")" == one && "$(cat "$f/over/proj/docs/f2.txt")" == two ]] \
    || fail "Return did not replace both files"
  rm -f "$scratch/opened"
  xdotool key Return
  for _ in $(seq 300); do [[ -s "$scratch/opened" ]] && break; sleep 0.1; done
  grep -qx "\(file://\)\?$f/over/*" "$scratch/opened" 2>/dev/null || fail "Return after the job opened $(cat "$scratch/opened" 2>/dev/null)"
  end
fi
if ((width == 800)); then
  # The task window's result pages open on Close, drawn and reported as the
  # default; Return presses it and Escape closes as it does.
  step="task window results"
  python3 -c 'import json, sys; p = sys.argv[1]; s = json.load(open(p)); s["close_when_done"] = False; json.dump(s, open(p, "w"))' \
    "$scratch/config/Vantrel/settings.json"
  for result in "--test game.zip|=test_complete" "--extract-here bad.zip|=extraction_failed"; do
    for key in Return Escape; do
      step="task window, ${result%%|*}, $key"
      rm -rf "$f/results"
      mkdir -p "$f/results"
      cp "$f/game.zip" "$f/bad.zip" "$f/results/"
      read -r action archive <<<"${result%%|*}"
      start_window "$program" "$action" "$f/results/$archive" || fail "no task window"
      wait_for "${result#*|}"
      xdotool windowfocus --sync "$window"
      focus_is "push button $(bus text =close)" "the result page's focus"
      bus states "=close" "push button" | grep -q "is default" || fail "Close does not report it is the default"
      keys "$key"
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -0 "$pid" 2>/dev/null && fail "$key did not close the task window"
      reap "$pid" || true
    done
  done

  # Each Open folder and Show in the file manager, with no opener and with
  # one that fails, says in its window that the folder cannot be opened and
  # where it is.
  mkdir -p "$scratch/empty" "$scratch/failing"
  printf '#!/bin/sh\necho "$1" >>"%s/refused"\nexit 3\n' "$scratch" >"$scratch/failing/xdg-open"
  chmod +x "$scratch/failing/xdg-open"
  for opener in "$scratch/empty|=open_folder_failed" "$scratch/failing|=open_folder_refused"; do
    said="$(bus text "${opener#*|}" | sed 's/{}.*//')"
    # The window's text naming FOLDER, once it shows.
    says_where() {
      for _ in $(seq 50); do bus dump >"$scratch/shown"; grep -F "$1" "$scratch/shown" | grep -qF "$said" && return 0; sleep 0.1; done
      fail "it did not say the folder cannot be opened ($said)"
    }
    step="add window, Open folder, opener ${opener%%|*}"
    rm -rf "$f/unshown"
    mkdir -p "$f/unshown"
    echo "a note" >"$f/unshown/notes.txt"
    start_window env PATH="${opener%%|*}" "$program" --add-zip "$f/unshown/notes.txt" || fail "no Add window"
    wait_for "=open_folder"
    xdotool windowfocus --sync "$window"
    focus_is "$close" "the success page's focus"
    walk_focus shift+Tab "push button $(bus text =open_folder)"
    keys space
    says_where "$f/unshown"
    keys Escape
    reap "$pid" || fail "Escape on the success page ended the program with status $?"

    step="main window, Open folder, opener ${opener%%|*}"
    rm -rf "$f/unshown"
    mkdir -p "$f/unshown"
    cp "$f/game.zip" "$f/unshown/"
    start_window env PATH="${opener%%|*}" "$program" "$f/unshown/game.zip" || fail "no main window"
    wait_for "=archive_extract"
    for _ in $(seq 100); do bus dump | grep -q "^button $(bus text =archive_extract)$" && break; sleep 0.1; done
    bus press "=archive_extract"
    wait_for "=open_folder"
    xdotool windowfocus --sync "$window"
    focus_is "push button $(bus text =open_folder)" "the finished job's focus"
    keys Return
    says_where "$f/unshown"

    step="settings, Show in the file manager, opener ${opener%%|*}"
    keys ctrl+comma
    wait_for "=appearance_title"
    xdotool windowfocus --sync "$(visible_windows --name "^$(bus text =settings_title)\$" | tail -n 1)"
    keys Down Down Down
    wait_for "=show_in_file_manager"
    reached=""
    for _ in $(seq 6); do
      xdotool key Tab
      sleep 0.2
      if bus focused | grep -qxF "push button $(bus text =show_in_file_manager)"; then reached=1; break; fi
    done
    [[ -n "$reached" ]] || fail "Tab never reached Show in the file manager"
    keys space
    says_where "$scratch/config/Vantrel"
    end
  done

  # Last: the reset writes the settings of this run.
  step="the reset question"
  start_window "$program" "$f" || fail "no main window"
  xdotool windowfocus --sync "$window"
  keys ctrl+comma
  wait_for "=appearance_title"
  xdotool windowfocus --sync "$(visible_windows --name "^$(bus text =settings_title)\$" | tail -n 1)"
  focus_is "page tab list $(bus text =settings_title)" "the settings window's focus"
  keys Down Down Down
  wait_for "=reset_all_settings"
  reached=""
  for _ in $(seq 6); do
    xdotool key Tab
    sleep 0.2
    if bus focused | grep -qxF "push button $(bus text =reset_all_settings)"; then reached=1; break; fi
  done
  [[ -n "$reached" ]] || fail "Tab never reached Reset all settings"
  keys space
  wait_for "=reset_title"
  reset="push button $(bus text =reset_confirm)"
  focus_is "$reset" "the reset question's focus"
  bus states "=reset_confirm" "push button" | grep -q "is default" || fail "Reset does not report it is the default"
  walk_focus Tab "$cancel" "$reset"
  walk_focus shift+Tab "$cancel" "$reset"
  keys Return
  for _ in $(seq 300); do bus dump >"$scratch/shown"; grep -q "$(bus text =reset_title)" "$scratch/shown" || break; sleep 0.1; done
  grep -q "$(bus text =reset_title)" "$scratch/shown" && fail "Return did not answer the reset question"
  grep -q '"language"' "$scratch/config/Vantrel/settings.json" && fail "Return on Reset did not reset the settings"
  end
fi
if grep -v '^vantrel-gui: ' "$err" | grep -q .; then fail "warnings on standard error"; fi
DRIVE

for size in 800x600 1024x768; do
  for language in en th; do
    rm -rf "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/state" "$scratch/runtime"
    session_folders "$scratch"
    look="$([[ "$language" == en ]] && echo light || echo dark)"
    printf '{"language": "%s", "appearance": "%s", "keep_free": 0, "after_extracting": "nothing"}' "$language" "$look" \
      >"$scratch/config/Vantrel/settings.json"
    rm -rf "$f/over" "$f/failed" "$f/unshown"
    PATH="$scratch/bin:$PATH" in_session "$scratch" QT_QUICK_BACKEND=software VANTREL_LANGUAGE="$language" "$size" \
      bash "$scratch/drive.sh" "$program" "$scratch" "$here" "${size%x*}" "${size#*x}"
  done
done
echo "every window fits"
