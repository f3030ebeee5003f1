#pragma once

// The back buffer and the recorder against libmpv's own ways, on the test station:
//   back 10 s in a paused live channel: program X ms, mpv Y ms
//   recording 1080p25 for 60 s: cpu program X s, memory +Y MiB, file Z s long, decoding errors N
// Needs a QApplication (the cores post their events to it).
int runTimeshiftBench(int rounds, int recordSeconds);
