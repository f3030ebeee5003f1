#!/usr/bin/env bash
# End to end: the program ends cleanly whatever the picture went through. Each round picks a
# channel, switches with the arrow keys, goes full screen and back, picks the dead channel and
# reloads the list, then closes the main window as a user does (Alt+F4, the window manager's
# close): the process ends with status 0, and nothing on its standard error tells of an X error
# or of Qt objects torn down from another thread. The pause before the close differs from round
# to round, so the close meets the engines in different moments of a switch. Last, the X server
# goes away under a playing program: it ends within 2 s and tv.dat is as it was.
#
# Usage: e2e_clean_end.sh <quorvane> <quorvane-station>
source "$(dirname "$0")/lib.sh"
e2e_init e2e_clean_end "$1" "$2"

MAIN_TITLE="Quorvane  内部测试版本"
COMBO_X=335 COMBO_Y=413     # the middle of Combo1
RELOAD_X=335 RELOAD_Y=391   # the middle of Command3 (刷新电视台列表)
FULL_X=195 FULL_Y=403       # the middle of Command1 (full screen)

e2e_start_display
xvfb_pid=${E2E_PIDS[-1]}
e2e_start_window_manager
e2e_start_station

folder="$E2E_WORK/program"
e2e_program_folder "$folder"
printf ' 0 \r\n' >"$folder/tv.dat"

# Lines that must never appear: Xlib's own report (its default handler then ends the process),
# the program's report of an X error it carried on after, Qt's complaints when exit() runs on
# another thread, and Qt's lost connection.
bad_lines() {
  grep -E "X Error of failed request|quorvane: X error|from another thread|X11 connection broke" \
    "$E2E_WORK/program.log" || true
}

start_and_wait() {
  : >"$E2E_WORK/program.log"
  e2e_start_program "$folder"
  main=$(e2e_wait_window "$MAIN_TITLE" 60) || e2e_fail "no main window within 60 s"
  xdotool windowactivate --sync "$main" 2>/dev/null || true
}

pick_first_channel() {
  e2e_click "$main" "$COMBO_X" "$COMBO_Y"
  sleep 0.3
  xdotool key --clearmodifiers Down Return
}

round=0
for pause in 0.2 1 0.5; do
  round=$((round + 1))
  e2e_step "round $round: start, pick a channel"
  start_and_wait
  pick_first_channel
  sleep 2.5
  e2e_step "round $round: two switches with the arrow keys"
  xdotool key --clearmodifiers Down
  sleep 1.5
  xdotool key --clearmodifiers Down
  sleep 1.5
  e2e_step "round $round: full screen and back"
  e2e_click "$main" "$FULL_X" "$FULL_Y"
  sleep 1.5
  xdotool key --clearmodifiers Escape
  sleep 1
  e2e_step "round $round: the dead channel, then a reload"
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  e2e_click "$main" "$COMBO_X" "$COMBO_Y"
  sleep 0.3
  # The sorted list: 测试彩条台, 曼德博频道, 信号中断台 (dead), 直播信号台(TS).
  xdotool key --clearmodifiers Home Down Down Return
  sleep 1
  e2e_click "$main" "$RELOAD_X" "$RELOAD_Y"
  sleep 4   # the loading window runs its course, then the list drops down
  xdotool key --clearmodifiers Escape
  xdotool key --clearmodifiers Up
  sleep "$pause"
  e2e_step "round $round: close the main window ${pause} s after the last switch"
  e2e_program_running || e2e_fail "the program ended before it was closed"
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  start_ms=$(date +%s%3N)
  xdotool key alt+F4
  e2e_wait_for 15 eval '! e2e_program_running' || e2e_fail "the program still runs 15 s after its window closed"
  status=0
  wait "$E2E_PROGRAM_PID" || status=$?
  echo "[$E2E_NAME] round $round: ended with status $status $(($(date +%s%3N) - start_ms)) ms after the close"
  [ "$status" -eq 0 ] || e2e_fail "exit status $status after the close"
  [ -z "$(bad_lines)" ] || e2e_fail "after the close: $(bad_lines)"
done

e2e_step "the X server goes away under a playing program"
start_and_wait
pick_first_channel
sleep 2.5
xdotool key --clearmodifiers Down
sleep 1.5
before=$(md5sum <"$folder/tv.dat")
kill -KILL "$xvfb_pid"
start_ms=$(date +%s%3N)
e2e_wait_for 5 eval '! e2e_program_running' || e2e_fail "the program still runs 5 s after the X server went"
ended_ms=$(($(date +%s%3N) - start_ms))
echo "[$E2E_NAME] the program ended $ended_ms ms after the X server"
((ended_ms <= 2500)) || e2e_fail "the program took $ended_ms ms to end without its X server"
[ "$(md5sum <"$folder/tv.dat")" = "$before" ] || e2e_fail "tv.dat changed when the X server went"
echo "[$E2E_NAME] passed"
