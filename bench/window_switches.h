#pragma once

#include <QString>

// The switches as the viewer sees them: in real windows on an X display, the program's player
// beside bare libmpv with the low-latency set, each switch timed from the request until the new
// channel's picture is on the screen: the HLS channel's, or the MPEG-TS channel's (sent from
// tsRecording, a numbered recording of tools/corpus) first frame shown whole and right. Run in a
// process of its own on the benchmark's virtual display; prints its figures and returns the
// exit code.
int runWindowSwitches(int argc, char** argv, const QString& hlsUrl, const QString& tsUrl,
                      const QString& tsRecording, int perKind);
