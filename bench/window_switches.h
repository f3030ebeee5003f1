#pragma once

#include <QString>

// The switches as the viewer sees them: in real windows on an X display, the program's player
// beside bare libmpv with the low-latency set, each switch timed from the request until the new
// channel's picture is on the screen. Run in a process of its own on the benchmark's virtual
// display; prints its figures and returns the exit code.
int runWindowSwitches(int argc, char** argv, const QString& hlsUrl, const QString& tsUrl,
                      int perKind);
