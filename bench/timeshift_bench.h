#pragma once

#include <QString>

class QTemporaryDir;
class VirtualDisplay;

// The back buffer and the recorder through the program's player, against libmpv's own ways,
// on the test station, each player a process of its own on the display (timeshift_players.h):
//   back 10 s in a paused live channel: program X ms, mpv Y ms
//   recording 1080p25 for 60 s: cpu program X s, memory +Y MiB, file Z s long, decoding errors N
//   playing live for 60 s with the back buffer: memory program X MiB, without Y MiB (+Z %), ...
int runTimeshiftBench(const VirtualDisplay& display, const QString& log, const QString& runtimeDir,
                      const QTemporaryDir& work, int rounds, int recordSeconds);
