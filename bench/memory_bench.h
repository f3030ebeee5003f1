#pragma once

#include <QString>

class QTemporaryDir;
class VirtualDisplay;

// Memory after zapping and at rest, beside the mpv program in the same run:
// - after a run of channel switches (through four live channels, so that every switch opens
//   a channel), the program's player against mpv's own loadfile switches, once the channel
//   left is no longer kept and again a minute later;
// - idle with the window up and nothing playing, the real program against an idle mpv window;
// - what a big catalogue costs the real program per channel, against the catalogue's text.
int runMemoryBench(const VirtualDisplay& display, const QString& log, const QString& runtimeDir,
                   const QTemporaryDir& work, int switches, int rounds);

// The program's side of the zapping run, in a process of its own: its player in a window of
// the main window's size switches every intervalMs through the given addresses in turn, and
// after the last switch writes the file named by BENCH_ZAPPED_FILE.
int runZappingPlayer(int argc, char** argv, int intervalMs, int switches, const QStringList& urls);
