#!/usr/bin/env bash
# End to end: a start on a machine whose cores are all busy still shows the main window with the
# catalogue loaded. The program and its helpers are kept to two cores, and those two cores are
# given 20 busy loops each (started by this test, each ending by itself after a while); the
# program must show its main window, and never the retry prompt, within a minute. Before the
# catalogue's helper was a small program of its own, and counted processor time, such a start
# failed its catalogue load and waited at the retry prompt with no main window.
#
# Usage: e2e_start_under_load.sh <quorvane> <quorvane-station>
source "$(dirname "$0")/lib.sh"
e2e_init e2e_start_under_load "$1" "$2"

MAIN_TITLE="Quorvane  内部测试版本"
RETRY_TITLE="网络故障"
LOOPS_PER_CORE=${E2E_LOOPS_PER_CORE:-20}

# The cores this test may use, one a line ("0-3,6" gives 0 1 2 3 6).
allowed_cores() {
  local list part
  list=$(taskset -pc $$ | sed 's/.*: *//')
  for part in ${list//,/ }; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}

e2e_start_display
e2e_start_window_manager
e2e_start_station

folder="$E2E_WORK/program"
e2e_program_folder "$folder"
printf ' 0 \r\n' >"$folder/tv.dat"

mapfile -t cores < <(allowed_cores)
((${#cores[@]} >= 1)) || e2e_fail "no core to run on"
busy_cores="${cores[-1]}"
((${#cores[@]} >= 2)) && busy_cores="${cores[-2]},${cores[-1]}"
count=$(( (${#cores[@]} >= 2 ? 2 : 1) * LOOPS_PER_CORE ))

e2e_step "make cores $busy_cores busy with $count loops"
for _ in $(seq "$count"); do
  taskset -c "$busy_cores" timeout 120 sh -c 'while :; do :; done' &
  E2E_PIDS+=($!)
done
sleep 1

e2e_step "start the program on the busy cores"
start_s=$SECONDS
QT_QPA_PLATFORM=xcb LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8 taskset -c "$busy_cores" "$folder/quorvane" \
  >>"$E2E_WORK/program.log" 2>&1 &
E2E_PROGRAM_PID=$!
E2E_PIDS+=("$E2E_PROGRAM_PID")

e2e_step "wait for the main window"
deadline=$((SECONDS + 60))
while :; do
  if e2e_find_window "$RETRY_TITLE" >/dev/null; then
    e2e_screenshot retry-prompt >/dev/null
    e2e_fail "the catalogue did not load: the retry prompt is up after $((SECONDS - start_s)) s"
  fi
  if main=$(e2e_find_window "$MAIN_TITLE"); then break; fi
  e2e_program_running || e2e_fail "the program ended"
  ((SECONDS < deadline)) || e2e_fail "no main window within 60 s"
  sleep 0.5
done
echo "[$E2E_NAME] main window after $((SECONDS - start_s)) s"
e2e_screenshot main-window >/dev/null
e2e_stop_program
echo "[$E2E_NAME] passed"
