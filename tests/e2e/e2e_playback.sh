#!/usr/bin/env bash
# End to end: the program, started in a program folder whose tv.dat subscribes every channel,
# shows the main window with the station's channels; a channel picked in the drop-down plays,
# and the video area shows moving colour, not black; full screen shows it over the whole screen,
# and Esc brings it back into the window, still playing; a dead channel picked then shows its
# error on black, not over the picture of the channel before.
#
# Usage: e2e_playback.sh <quorvane> <quorvane-station>
source "$(dirname "$0")/lib.sh"
e2e_init e2e_playback "$1" "$2"

MAIN_TITLE="Quorvane  内部测试版本"
# Client-area places in pixels (15 twips to a pixel).
COMBO_X=335 COMBO_Y=413     # the middle of Combo1 (283,403 105x20)
VIDEO_W=424 VIDEO_H=385     # the player area above the button row
FULL_X=195 FULL_Y=403       # the middle of the full-screen button Command1 (176,385 37x37)
SCREEN_W=1280 SCREEN_H=1024

e2e_start_display
e2e_start_window_manager
e2e_start_station

e2e_step "make a program folder subscribed to every channel"
folder="$E2E_WORK/program"
e2e_program_folder "$folder"
printf ' 0 \r\n' >"$folder/tv.dat"

e2e_start_program "$folder"

e2e_step "wait for the main window"
main=$(e2e_wait_window "$MAIN_TITLE" 60) || e2e_fail "no visible window titled \"$MAIN_TITLE\" within 60 s"
read -r width height < <(e2e_client_size "$main")
echo "[$E2E_NAME] main window $main, client area ${width}x${height}"
[ "$width" -ge 420 ] && [ "$height" -ge 420 ] || e2e_fail "main window client area is ${width}x${height}, expected 425x427"
e2e_screenshot 1-main-window >/dev/null

e2e_step "pick a channel in the drop-down"
# The list is sorted by pinyin: 测试彩条台, 曼德博频道, 信号中断台, 直播信号台(TS). The first
# entries below an empty choice are the two HLS channels, both live.
xdotool windowactivate --sync "$main" 2>/dev/null || true
e2e_click "$main" "$COMBO_X" "$COMBO_Y"
# Whether the keys reach the opened pop-up or, if it is not up yet, the closed list itself,
# Down then Return picks one of the first two entries.
sleep 0.3
xdotool key --clearmodifiers Down Return
e2e_screenshot 2-channel-picked >/dev/null

# shoot_video <name>: a screenshot <name>.png and its video area as <name>-video.png.
shoot_video() {
  local shot ox oy
  read -r ox oy < <(e2e_client_origin "$main")
  shot=$(e2e_screenshot "$1")
  e2e_crop "$shot" "$ox" "$oy" "$VIDEO_W" "$VIDEO_H" "$E2E_ARTEFACTS/$1-video.png"
}
# colourful <picture>: true when it is neither dark nor grey; leaves mean and saturation set.
colourful() {
  mean=$(e2e_mean "$1")
  saturation=$(e2e_saturation "$1")
  e2e_gt "$mean" 0.05 && e2e_gt "$saturation" 0.05
}
# video_moved <name> <earlier picture>: a new shot whose video area differs from the earlier one.
video_moved() {
  shoot_video "$1"
  [ "$(md5sum <"$E2E_ARTEFACTS/$1-video.png")" != "$(md5sum <"$2")" ]
}

e2e_step "wait for the picture in the video area"
video_ok() { shoot_video 3-playing && colourful "$E2E_ARTEFACTS/3-playing-video.png"; }
mean=0 saturation=0
e2e_wait_for 30 video_ok ||
  e2e_fail "the video area stays dark or grey (mean brightness $mean, saturation $saturation); see 3-playing.png"
echo "[$E2E_NAME] video area: mean brightness $mean, saturation $saturation"

e2e_step "keep the main window, playing, as the screenshot the metainfo shows"
# Cut with its frame from a whole-screen shot, the pointer moved off the window first so that no
# tooltip covers it (a tooltip closes a moment after the pointer leaves). With
# QUORVANE_SCREENSHOT_DIR set (packaging/screenshots) the run also replaces the copy that the
# repository keeps.
xdotool mousemove --sync 1 1
sleep 1
read -r ox oy < <(e2e_client_origin "$main")
extents=$(xprop -id "$main" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ',')
read -r left right top bottom <<<"${extents:-0 0 0 0}"
window_shot_ok() {
  e2e_crop "$(e2e_screenshot 3-main-window-screen)" $((ox - left)) $((oy - top)) \
    $((width + left + right)) $((height + top + bottom)) "$E2E_ARTEFACTS/main-window.png"
  colourful "$E2E_ARTEFACTS/main-window.png"
}
e2e_wait_for 10 window_shot_ok || e2e_fail "the main window's screenshot shows no picture"
if [ -n "${QUORVANE_SCREENSHOT_DIR:-}" ]; then
  cp "$E2E_ARTEFACTS/main-window.png" "$QUORVANE_SCREENSHOT_DIR/main-window.png"
fi

e2e_step "the picture moves"
e2e_wait_for 10 video_moved 4-later "$E2E_ARTEFACTS/3-playing-video.png" ||
  e2e_fail "the video area shows a still picture"

e2e_step "full screen"
e2e_click "$main" "$FULL_X" "$FULL_Y"
# The picture covers the screen: its middle, far outside the window, shows the stream.
full_ok() {
  shot=$(e2e_screenshot 5-full-screen)
  e2e_crop "$shot" $((SCREEN_W / 4)) $((SCREEN_H / 4)) $((SCREEN_W / 2)) $((SCREEN_H / 2)) \
    "$E2E_ARTEFACTS/5-full-screen-middle.png"
  colourful "$E2E_ARTEFACTS/5-full-screen-middle.png"
}
e2e_wait_for 10 full_ok ||
  e2e_fail "full screen shows no picture in the middle of the screen (mean brightness $mean, saturation $saturation); see 5-full-screen.png"

e2e_step "Esc leaves full screen and the channel plays on in the window"
xdotool key --clearmodifiers Escape
back_ok() {
  shoot_video 6-back-in-window
  # The screen's bottom-right quarter, well away from the window, shows the black root again.
  e2e_crop "$E2E_ARTEFACTS/6-back-in-window.png" $((SCREEN_W / 2)) $((SCREEN_H / 2)) \
    $((SCREEN_W / 2)) $((SCREEN_H / 2)) "$E2E_ARTEFACTS/6-back-corner.png"
  e2e_gt 0.02 "$(e2e_mean "$E2E_ARTEFACTS/6-back-corner.png")" &&
    colourful "$E2E_ARTEFACTS/6-back-in-window-video.png"
}
e2e_wait_for 10 back_ok ||
  e2e_fail "after Esc the window's video area shows no picture (mean brightness $mean, saturation $saturation) or the screen is still covered; see 6-back-in-window.png"
e2e_wait_for 10 video_moved 7-later "$E2E_ARTEFACTS/6-back-in-window-video.png" ||
  e2e_fail "after full screen the video area shows a still picture"

e2e_step "pick the dead channel: its error stands on black"
xdotool windowactivate --sync "$main" 2>/dev/null || true
e2e_click "$main" "$COMBO_X" "$COMBO_Y"
sleep 0.3
# The sorted list: 测试彩条台, 曼德博频道, 信号中断台 (dead), 直播信号台(TS).
xdotool key --clearmodifiers Home Down Down Return
# black_ok: the video area is dark but for the status line in its middle, which is lit.
black_ok() {
  shoot_video 8-dead-channel
  e2e_crop "$E2E_ARTEFACTS/8-dead-channel-video.png" 0 0 "$VIDEO_W" 150 "$E2E_ARTEFACTS/8-dead-top.png"
  e2e_crop "$E2E_ARTEFACTS/8-dead-channel-video.png" 0 $((VIDEO_H / 2 - 15)) "$VIDEO_W" 30 \
    "$E2E_ARTEFACTS/8-dead-status.png"
  top=$(e2e_mean "$E2E_ARTEFACTS/8-dead-top.png")
  status=$(e2e_mean "$E2E_ARTEFACTS/8-dead-status.png")
  e2e_gt 0.01 "$top" && e2e_gt "$status" 0.01
}
top=1 status=0
e2e_wait_for 20 black_ok ||
  e2e_fail "after picking the dead channel the video area is not black with a status (top brightness $top, status line $status); see 8-dead-channel.png"
# And it stays so while the channel is tried and given up: the old picture never comes back.
for _ in $(seq 1 10); do
  black_ok || e2e_fail "the video area lit up again after the dead channel was picked (top brightness $top); see 8-dead-channel.png"
  sleep 0.3
done
echo "[$E2E_NAME] dead channel: top brightness $top, status line $status"

e2e_step "close the program"
e2e_program_running || e2e_fail "the program ended on its own"
e2e_stop_program
echo "[$E2E_NAME] passed"
