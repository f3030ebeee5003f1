#pragma once

// The players of the back-buffer and recording benchmark, each in a process of its own on the
// benchmark's display, started as
//   bench_playback --timeshift back-program <url>
//   bench_playback --timeshift back-mpv <url>
//   bench_playback --timeshift live-program <url> <seconds> <record: 0 or 1>
// They print what they measured as "name value" lines on standard output.
//
// back-*: the channel played 15 s, paused 10 s, then stepped back 10 s (the program through
// its live controls, mpv by `seek -10`); "ms" is the time from the call to the first shown
// picture whose frame number is the paused one's less 10 s, "from" and "to" the frames.
// live-program: 10 s to settle, then `seconds` of playing ("playing_cpu" s, "playing_mib" the
// median of a reading a second) and, when asked, `seconds` of recording ("recording_cpu",
// "recording_mib" the change over it, "file").
int runTimeshiftPlayer(int argc, char** argv);
