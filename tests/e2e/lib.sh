# Shared steps of the end-to-end runs: a virtual X display with a window manager, the live
# station, the program in a temporary program folder of its own, and xdotool to drive it.
# Every run cleans up what it started when it exits, however it exits.
#
# Usage: source lib.sh; e2e_init <name> <program> <station>

set -euo pipefail

E2E_STEP="setting up"
E2E_PIDS=()

e2e_step() {
  E2E_STEP=$1
  echo "[$E2E_NAME] $E2E_STEP"
}

e2e_fail() {
  echo "[$E2E_NAME] FAILED at step \"$E2E_STEP\": $*" >&2
  if [ -s "${E2E_WORK:-/nonexistent}/program.log" ]; then
    echo "[$E2E_NAME] program output:" >&2
    tail -n 40 "$E2E_WORK/program.log" >&2
  fi
  exit 1
}

e2e_cleanup() {
  local status=$?
  # Newest first: the program, the station, the window manager, the display.
  local i
  for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
    kill -TERM "${E2E_PIDS[i]}" 2>/dev/null || true
  done
  for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
    local pid=${E2E_PIDS[i]} n
    for n in $(seq 1 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  exec 7>&- || true
  [ -n "${E2E_WORK:-}" ] && rm -rf "$E2E_WORK"
  if [ "$status" -ne 0 ]; then
    echo "[$E2E_NAME] screenshots and logs are in $E2E_ARTEFACTS" >&2
  fi
}

# e2e_init <name> <program> <station>
e2e_init() {
  E2E_NAME=$1
  E2E_PROGRAM=$2
  E2E_STATION=$3
  [ -x "$E2E_PROGRAM" ] || { echo "[$E2E_NAME] no program at $E2E_PROGRAM" >&2; exit 1; }
  [ -x "$E2E_STATION" ] || { echo "[$E2E_NAME] no station at $E2E_STATION" >&2; exit 1; }
  local tool
  for tool in Xvfb openbox xdotool xwininfo xprop import convert; do
    command -v "$tool" >/dev/null || { echo "[$E2E_NAME] $tool is not installed (scripts/install-deps)" >&2; exit 1; }
  done
  E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-e2e.XXXXXX")
  # Screenshots and logs stay where CTest runs the test, for a look afterwards.
  E2E_ARTEFACTS="$PWD/$E2E_NAME"
  rm -rf "$E2E_ARTEFACTS"
  mkdir -p "$E2E_ARTEFACTS"
  trap e2e_cleanup EXIT
  trap 'e2e_fail "interrupted or out of time"' INT TERM HUP
  # Ends the run in an orderly way (cleanup included) before CTest's own time limit strikes.
  local limit=${E2E_TIME_LIMIT:-150} self=$$
  (
    for _ in $(seq 1 $((limit * 10))); do
      sleep 0.1
      kill -0 "$self" 2>/dev/null || exit 0
    done
    echo "[$E2E_NAME] out of time after ${limit} s" >&2
    kill -TERM "$self"
  ) &
  E2E_PIDS+=($!)
  export XDG_RUNTIME_DIR="$E2E_WORK/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
}

# Polls a command until it succeeds or the time (seconds) runs out.
e2e_wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

e2e_start_display() {
  e2e_step "start a virtual X display"
  # Xvfb picks a free display itself and writes its number to fd 3. -noreset: the server would
  # reset when its last client leaves, refusing whoever connects meanwhile.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -br -noreset 3>"$E2E_WORK/display" \
    >"$E2E_WORK/xvfb.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait_for 20 test -s "$E2E_WORK/display" || e2e_fail "Xvfb did not start: $(cat "$E2E_WORK/xvfb.log")"
  export DISPLAY=":$(tr -d '[:space:]' <"$E2E_WORK/display")"
  e2e_wait_for 20 xdpyinfo >/dev/null 2>&1 || e2e_fail "display $DISPLAY does not answer"
  echo "[$E2E_NAME] display $DISPLAY"
}

e2e_wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

e2e_start_window_manager() {
  e2e_step "start the window manager"
  openbox --sm-disable >"$E2E_WORK/openbox.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait_for 20 e2e_wm_running || e2e_fail "openbox did not take the display"
}

e2e_station_ready() {
  local word
  read -r word E2E_STATION_PORT 2>/dev/null <"$E2E_WORK/station.out" && [ "$word" = READY ]
}

# e2e_start_station [station options...]
e2e_start_station() {
  e2e_step "start the live station"
  # Its standard input is a pipe held by this script: if the script dies, the station stops.
  mkfifo "$E2E_WORK/station.in"
  "$E2E_STATION" --dir "$E2E_WORK/station" --port 0 "$@" >"$E2E_WORK/station.out" \
    2>"$E2E_ARTEFACTS/station.log" <"$E2E_WORK/station.in" &
  E2E_PIDS+=($!)
  exec 7>"$E2E_WORK/station.in"
  e2e_wait_for 60 e2e_station_ready || e2e_fail "no READY from the station: $(cat "$E2E_ARTEFACTS/station.log")"
  export QUORVANE_CATALOGUE_HOST="127.0.0.1:$E2E_STATION_PORT"
  echo "[$E2E_NAME] station on $QUORVANE_CATALOGUE_HOST"
}

# e2e_program_folder <dir>: a program folder holding a fresh copy of the program and of the
# catalogue script's helper program built beside it.
e2e_program_folder() {
  mkdir -p "$1"
  cp "$E2E_PROGRAM" "$1/quorvane"
  local helper
  helper="$(dirname "$E2E_PROGRAM")/quorvane-script-host"
  [ -x "$helper" ] && cp "$helper" "$1/quorvane-script-host"
  return 0
}

# e2e_start_program <dir>; sets E2E_PROGRAM_PID.
e2e_start_program() {
  e2e_step "start the program in $1"
  QT_QPA_PLATFORM=xcb LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8 "$1/quorvane" \
    >>"$E2E_WORK/program.log" 2>&1 &
  E2E_PROGRAM_PID=$!
  E2E_PIDS+=("$E2E_PROGRAM_PID")
}

e2e_program_running() { kill -0 "$E2E_PROGRAM_PID" 2>/dev/null; }

# e2e_stop_program: asks the program to end (as the window manager's close would) and waits.
e2e_stop_program() {
  kill -TERM "$E2E_PROGRAM_PID" 2>/dev/null || true
  e2e_wait_for 10 eval '! e2e_program_running' || kill -KILL "$E2E_PROGRAM_PID" 2>/dev/null || true
  wait "$E2E_PROGRAM_PID" 2>/dev/null || true
}

# The visible window whose title is exactly the text. (xdotool's own pattern match does not
# take Chinese text, so every named window is compared.)
e2e_find_window() {
  local wid
  for wid in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    if [ "$(xdotool getwindowname "$wid" 2>/dev/null)" = "$1" ]; then
      echo "$wid"
      return 0
    fi
  done
  return 1
}

# e2e_wait_window <title> <seconds>: prints the window id.
e2e_wait_window() {
  local deadline=$((SECONDS + $2)) wid
  while ((SECONDS < deadline)); do
    if wid=$(e2e_find_window "$1"); then
      echo "$wid"
      return 0
    fi
    e2e_program_running || return 1
    sleep 0.2
  done
  return 1
}

# e2e_client_origin <wid>: "x y", the screen position of the window's client area.
e2e_client_origin() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}'
}

# e2e_client_size <wid>: "width height" of the client area.
e2e_client_size() {
  xwininfo -id "$1" | awk '/^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print w, h}'
}

# e2e_click <wid> <x> <y>: a left click at a point of the window's client area.
e2e_click() {
  local ox oy
  read -r ox oy < <(e2e_client_origin "$1")
  xdotool mousemove --sync $((ox + $2)) $((oy + $3)) click 1
}

# e2e_screenshot <name>: the whole screen into the artefacts folder; prints the file.
e2e_screenshot() {
  local file="$E2E_ARTEFACTS/$1.png"
  import -window root "$file" 2>/dev/null || e2e_fail "screenshot failed"
  echo "$file"
}

# e2e_crop <file> <x> <y> <w> <h> <out>
e2e_crop() { convert "$1" -crop "${4}x${5}+${2}+${3}" +repage "$6"; }

# e2e_mean <file>: mean brightness 0..1
e2e_mean() { convert "$1" -colorspace Gray -format '%[fx:mean]' info:; }

# e2e_saturation <file>: mean saturation 0..1
e2e_saturation() { convert "$1" -colorspace HSL -channel G -separate +channel -format '%[fx:mean]' info:; }

# e2e_count_colour <file> <#RRGGBB>: pixels of exactly that colour
e2e_count_colour() {
  convert "$1" -depth 8 txt:- | grep -ci " $2 " || true
}

# e2e_pixel <file> <x> <y>: "#RRGGBB" of one pixel
e2e_pixel() { convert "$1" -depth 8 -crop "1x1+$2+$3" +repage -format '#%[hex:u.p{0,0}]' info: | cut -c1-7; }

# Compare floating point numbers: e2e_gt a b
e2e_gt() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
