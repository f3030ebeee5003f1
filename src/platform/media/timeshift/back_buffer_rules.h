#pragma once

#include <QString>
#include <QtGlobal>

// How much of a live channel the back buffer keeps, as player.ini gives it:
//   [timeshift]
//   minutes=30
//   megabytes=1024
//   enabled=true
// Off, a pause is the engine's usual one and nothing is written to the cache folder.
struct BackBufferBounds {
    double seconds = 30 * 60;
    qint64 bytes = qint64(1) << 30;
    bool enabled = true;
};

// The bounds in the file at path; a missing file, key or unusable value keeps the default,
// values are held to 1..240 minutes and 16 MiB..64 GiB, and only "false" (or 0, "no", "off")
// turns the buffer off.
BackBufferBounds loadBackBufferBounds(const QString& iniPath);

// The part of the channel the engine holds, in the stream's own time: from its oldest moment
// to the live point (where the picture is while the channel plays live).
struct BufferWindow {
    double start = 0;
    double live = 0;
};

// Where a step of `seconds` (negative: back) from `position` lands: never before the window's
// start, never past live.
double steppedPosition(const BufferWindow& window, double position, double seconds);

// How far behind live the picture is, in whole seconds, 0 while within a second of it.
int delaySeconds(const BufferWindow& window, double position);

// What the readout over the picture says: "直播" at live, "延时 00:08" behind it
// ("延时 1:02:03" past an hour).
QString delayReadout(int delaySeconds);

// While the channel goes on filling the buffer, the oldest moment it may still hold: the
// time bound behind live, and never before the window's start.
double oldestKept(const BufferWindow& window, const BackBufferBounds& bounds);

// The position the viewer is held at: where they are, unless the oldest part has gone from
// under them; then just after the oldest moment kept, so that a long pause goes on.
double heldPosition(const BufferWindow& window, const BackBufferBounds& bounds, double position);

// The engine writes the buffer to a file that only grows; past the byte bound it has to
// begin a new one.
bool diskFileOverBound(qint64 fileBytes, const BackBufferBounds& bounds);
