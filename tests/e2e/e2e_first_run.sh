#!/usr/bin/env bash
# End to end: a first start in an empty program folder greets the user; "采用默认" writes a
# tv.dat holding exactly " 0 \r\n"; the next start shows no greeting but the main window; the
# options window opened from there is shaped: none of its see-through yellow reaches the screen.
#
# Usage: e2e_first_run.sh <quorvane> <quorvane-station>
source "$(dirname "$0")/lib.sh"
e2e_init e2e_first_run "$1" "$2"

MAIN_TITLE="Quorvane  内部测试版本"
FIRST_RUN_TITLE="你好，请进行选择"
OPTIONS_TITLE="软件选项"
# Client-area places in pixels (15 twips to a pixel): the middles of the buttons.
DEFAULT_X=280 DEFAULT_Y=168   # 采用默认: Command2 of the first-run window, 240,152 81x33
OPTIONS_X=234 OPTIONS_Y=403   # 软件选项: Command2 of the main window, 216,385 37x37
OPTIONS_W=588 OPTIONS_H=353   # the options window's outer size

e2e_start_display
e2e_start_window_manager
e2e_start_station

e2e_step "make an empty program folder"
folder="$E2E_WORK/program"
e2e_program_folder "$folder"

e2e_start_program "$folder"

e2e_step "wait for the first-run window"
first=$(e2e_wait_window "$FIRST_RUN_TITLE" 30) || e2e_fail "no window titled \"$FIRST_RUN_TITLE\" within 30 s"
e2e_screenshot 1-first-run >/dev/null
[ ! -e "$folder/tv.dat" ] || e2e_fail "tv.dat exists before any choice"

e2e_step "click 采用默认"
e2e_click "$first" "$DEFAULT_X" "$DEFAULT_Y"
e2e_wait_for 10 test -e "$folder/tv.dat" || e2e_fail "no tv.dat after the default choice"

e2e_step "check tv.dat"
printf ' 0 \r\n' >"$E2E_WORK/expected-tv.dat"
cp "$folder/tv.dat" "$E2E_ARTEFACTS/tv.dat"
cmp -s "$folder/tv.dat" "$E2E_WORK/expected-tv.dat" ||
  e2e_fail "tv.dat holds $(od -An -c "$folder/tv.dat" | tr -s ' ') instead of ' 0 \\r\\n'"

e2e_step "wait for the main window after the first run"
e2e_wait_window "$MAIN_TITLE" 60 >/dev/null || e2e_fail "no main window after the default choice"
e2e_screenshot 2-main-after-first-run >/dev/null

e2e_step "quit"
e2e_stop_program
e2e_wait_for 10 eval '! e2e_find_window "$MAIN_TITLE" >/dev/null' || e2e_fail "the main window stays after the program ended"

e2e_start_program "$folder"

e2e_step "second start: the main window, no first-run window"
main=$(e2e_wait_window "$MAIN_TITLE" 60) || e2e_fail "no main window on the second start"
! e2e_find_window "$FIRST_RUN_TITLE" >/dev/null || e2e_fail "the first-run window came back"
cmp -s "$folder/tv.dat" "$E2E_WORK/expected-tv.dat" || e2e_fail "the second start changed tv.dat"
e2e_screenshot 3-second-start >/dev/null

e2e_step "open the options window"
xdotool windowactivate --sync "$main" 2>/dev/null || true
e2e_click "$main" "$OPTIONS_X" "$OPTIONS_Y"
options=$(e2e_wait_window "$OPTIONS_TITLE" 20) || e2e_fail "no options window (title \"$OPTIONS_TITLE\") within 20 s"

e2e_step "the options window is shaped, with no yellow on screen"
read -r ox oy < <(e2e_client_origin "$options")
read -r ow oh < <(e2e_client_size "$options")
echo "[$E2E_NAME] options window at $ox,$oy size ${ow}x${oh}"
[ "$ow" -eq "$OPTIONS_W" ] && [ "$oh" -eq "$OPTIONS_H" ] ||
  e2e_fail "options window is ${ow}x${oh}, expected ${OPTIONS_W}x${OPTIONS_H}"
# Let it paint: wait until the window's area shows something other than the root's black.
painted() {
  shot=$(e2e_screenshot 4-options)
  e2e_crop "$shot" "$ox" "$oy" "$ow" "$oh" "$E2E_ARTEFACTS/4-options-window.png"
  e2e_gt "$(e2e_mean "$E2E_ARTEFACTS/4-options-window.png")" 0.2
}
e2e_wait_for 10 painted || e2e_fail "the options window's area stays dark; see 4-options.png"
yellow=$(e2e_count_colour "$shot" '#FFFF00')
[ "$yellow" -eq 0 ] || e2e_fail "$yellow pure yellow pixels on screen; see 4-options.png"
# The skin's top-right corner is rounded off: there the screen shows what lies behind.
corner=$(e2e_pixel "$shot" $((ox + ow - 1)) "$oy")
[ "$corner" = "#000000" ] || e2e_fail "the options window's top-right corner shows $corner, not the black root behind it"

e2e_step "close the program"
e2e_program_running || e2e_fail "the program ended on its own"
e2e_stop_program
echo "[$E2E_NAME] passed"
