#pragma once

#include <QByteArray>
#include <QtGlobal>

// The few parts of MPEG-TS packets that a recording's file is cut and joined by: the tables
// that name the picture's stream, key frames, and the timestamps of the packets.
namespace ts {

constexpr int kPacket = 188;
// Timestamps count 90 kHz ticks in 33 bits and run round.
constexpr qint64 kClockTicks = qint64(1) << 33;
constexpr qint64 kTicksPerSecond = 90000;

int pidOf(const uchar* p);
bool unitStarts(const uchar* p);
// A packet that starts a picture the decoder can begin with.
bool randomAccess(const uchar* p);

// The stream's tables as the head of a file gives them: the first programme's map and its
// picture stream, and the packets that carry them, to put at the head of a cut file.
struct Tables {
    int pmtPid = -1;
    int videoPid = -1;
    QByteArray packets;
    bool complete() const { return videoPid >= 0; }
};
// Takes in one packet; true when it was one of the tables.
bool readTables(const uchar* p, Tables& tables);

// The presentation time of the PES packet that starts in p, or -1.
qint64 presentationTime(const uchar* p);
// Moves every timestamp in p (PCR, PTS, DTS) on by ticks, round the clock.
void shiftTimestamps(uchar* p, qint64 ticks);
// b - a round the clock, between -2^32 and 2^32.
qint64 ticksBetween(qint64 a, qint64 b);

}  // namespace ts
