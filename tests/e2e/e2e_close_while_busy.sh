#!/usr/bin/env bash
# End to end: a catalogue whose script catches every interrupt and runs on. Each load fails
# (the retry prompt comes back), and when the user then closes the main window the process
# ends within a couple of seconds whatever still runs, taking its script helpers with it, so
# the next start is not refused as a second instance.
#
# Usage: e2e_close_while_busy.sh <quorvane> <quorvane-station>
source "$(dirname "$0")/lib.sh"
e2e_init e2e_close_while_busy "$1" "$2"

MAIN_TITLE="Quorvane  内部测试版本"
PROMPT_TITLE="网络故障"

e2e_start_display
e2e_start_window_manager
printf 'function f(n){try{return f(n+1)+1}catch(e){return f(n+1)}}f(0)\n' >"$E2E_WORK/runaway.js"
printf 'for(;;){try{for(;;){}}catch(e){}}\n' >>"$E2E_WORK/runaway.js"
e2e_start_station --catalogue "file:$E2E_WORK/runaway.js" --channels 1 --ts-channels 0

e2e_step "make a program folder subscribed to every channel"
folder="$E2E_WORK/program"
e2e_program_folder "$folder"
printf ' 0 \r\n' >"$folder/tv.dat"

helpers() { pgrep -f -- "^$folder/quorvane --quorvane-script-host" || true; }

e2e_start_program "$folder"

for answer in Return Return Escape; do
  e2e_step "answer the retry prompt with $answer"
  prompt=$(e2e_wait_window "$PROMPT_TITLE" 60) || e2e_fail "no retry prompt within 60 s"
  xdotool windowactivate --sync "$prompt" 2>/dev/null || true
  xdotool key "$answer"
  e2e_wait_for 10 eval '[ "$(e2e_find_window "$PROMPT_TITLE")" != "$prompt" ]' ||
    e2e_fail "the prompt stays after $answer"
done

e2e_step "wait for the main window"
main=$(e2e_wait_window "$MAIN_TITLE" 60) || e2e_fail "no main window after Cancel"
e2e_screenshot 1-main-window >/dev/null
e2e_step "close the main window at once, the last load's helper perhaps still running"
xdotool windowactivate --sync "$main" 2>/dev/null || true
start_ms=$(date +%s%3N)
xdotool key alt+F4
e2e_wait_for 15 eval '! e2e_program_running' || e2e_fail "the program still runs 15 s after its window closed"
echo "[$E2E_NAME] the program ended $(($(date +%s%3N) - start_ms)) ms after the close"
wait "$E2E_PROGRAM_PID" 2>/dev/null || true
e2e_wait_for 5 eval '[ -z "$(helpers)" ]' || e2e_fail "script helpers outlive the program: $(helpers)"

e2e_step "start again: the lock went with the process"
e2e_start_program "$folder"
e2e_wait_window "$PROMPT_TITLE" 60 >/dev/null || e2e_fail "the second start shows no loading or prompt; it exited"
e2e_stop_program
echo "[$E2E_NAME] passed"
