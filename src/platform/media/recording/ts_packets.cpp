/*
 * Reads and rewrites single MPEG-TS packets in place, for joining recordings. readTables finds the
 * video stream by way of the programme tables, presentationTime reads a packet's PTS, and
 * shiftTimestamps moves its clocks. Each call sees one packet, so a header must lie whole within
 * it to be read; the only state carried between packets is the caller's Tables. Callers check the
 * 0x47 sync byte themselves.
 */
#include "platform/media/recording/ts_packets.h"

namespace ts {
namespace {

// 1 is payload only, 2 adaptation field only, 3 both; 0 is reserved.
int adaptationControl(const uchar* p) { return (p[3] >> 4) & 0x3; }

// The payload of a packet, or nullptr.
uchar* payload(uchar* p, int* size) {
    const int control = adaptationControl(p);
    int offset = 4;
    if (control == 2 || control == 0) return nullptr;
    // p[4] counts the adaptation field without its own length byte: with p[4] = 7 the payload
    // starts at 12.
    if (control == 3) offset += 1 + p[4];
    if (offset >= kPacket) return nullptr;
    *size = kPacket - offset;
    return p + offset;
}

// A section's bytes after the pointer field, for a packet that starts one.
const uchar* section(const uchar* p, int* size) {
    int n = 0;
    const uchar* data = payload(const_cast<uchar*>(p), &n);
    // data[0] is the pointer field: the number of bytes, still of the previous section, to skip.
    // The size given back is what this packet holds, which may be less than the section.
    if (!data || !unitStarts(p) || n < 1 || data[0] + 1 >= n) return nullptr;
    *size = n - 1 - data[0];
    return data + 1 + data[0];
}

bool isVideoStreamType(int type) {
    switch (type) {
        case 0x01:  // MPEG-1
        case 0x02:  // MPEG-2
        case 0x10:  // MPEG-4 part 2
        case 0x1b:  // H.264
        case 0x24:  // HEVC
        case 0x42:  // AVS
        case 0xea:  // VC-1
            return true;
        default:
            return false;
    }
}

// The PES header's bytes after its fixed part, with its timestamps, or nullptr (a stream
// without them: padding, private stream 2, ...).
uchar* pesOptional(uchar* p, int* flags) {
    int n = 0;
    uchar* data = payload(p, &n);
    // Fourteen bytes are the nine of the fixed header and one five-byte timestamp.
    if (!data || !unitStarts(p) || n < 14 || data[0] != 0 || data[1] != 0 || data[2] != 1)
        return nullptr;
    switch (data[3]) {
        case 0xbc:
        case 0xbe:
        case 0xbf:
        case 0xf0:
        case 0xf1:
        case 0xf2:
        case 0xf8:
        case 0xff:
            return nullptr;
        default:
            break;
    }
    if ((data[6] & 0xc0) != 0x80) return nullptr;
    *flags = (data[7] >> 6) & 0x3;
    // Flags 2 means a PTS alone, 3 a PTS and a DTS, so up to 19 bytes must be in this packet.
    const int needed = 9 + (*flags == 3 ? 10 : *flags == 2 ? 5 : 0);
    return needed <= n ? data + 9 : nullptr;
}

// The 33 bits are spread over five bytes as 3, 8, 7, 8 and 7, with marker bits between them that
// the masks drop.
qint64 readTimestamp(const uchar* t) {
    return (qint64(t[0] & 0x0e) << 29) | (qint64(t[1]) << 22) | (qint64(t[2] & 0xfe) << 14) |
           (qint64(t[3]) << 7) | (t[4] >> 1);
}

void writeTimestamp(uchar* t, qint64 value) {
    // The prefix and the marker bits stay as they are.
    t[0] = uchar((t[0] & 0xf1) | ((value >> 29) & 0x0e));
    t[1] = uchar(value >> 22);
    t[2] = uchar((t[2] & 0x01) | ((value >> 14) & 0xfe));
    t[3] = uchar(value >> 7);
    t[4] = uchar((t[4] & 0x01) | ((value << 1) & 0xfe));
}

// The remainder of a negative number is negative in C++, hence the second step: -1 becomes
// kClockTicks - 1.
qint64 aroundTheClock(qint64 ticks) { return ((ticks % kClockTicks) + kClockTicks) % kClockTicks; }

}  // namespace

int pidOf(const uchar* p) { return ((p[1] & 0x1f) << 8) | p[2]; }
bool unitStarts(const uchar* p) { return p[1] & 0x40; }

// A field of length 0 has no flags byte, so p[4] is tested before p[5] is read.
bool randomAccess(const uchar* p) {
    const int control = adaptationControl(p);
    return (control == 2 || control == 3) && p[4] > 0 && (p[5] & 0x40);
}

// True when the packet was added to tables.packets, which appendTsRunningOn writes at the join
// ahead of the second part. The map can only be recognised once the first table has given its PID,
// so packets go in file order.
bool readTables(const uchar* p, Tables& tables) {
    const int pid = pidOf(p);
    int n = 0;
    if (pid == 0 && tables.pmtPid < 0) {
        const uchar* s = section(p, &n);
        // The first programme's map.
        if (!s || n < 16 || s[0] != 0x00) return false;
        for (int at = 8; at + 4 <= n - 4; at += 4) {
            const int program = (s[at] << 8) | s[at + 1];
            // Programme 0 points to the network information, not to a map.
            if (program == 0) continue;
            tables.pmtPid = ((s[at + 2] & 0x1f) << 8) | s[at + 3];
            tables.packets.append(reinterpret_cast<const char*>(p), kPacket);
            return true;
        }
        return false;
    }
    if (pid != tables.pmtPid || tables.videoPid >= 0) return false;
    const uchar* s = section(p, &n);
    if (!s || n < 16 || s[0] != 0x02) return false;
    // The section may run on into the next packet; only the bytes held here are walked.
    const int length = qMin(n, 3 + (((s[1] & 0x0f) << 8) | s[2]));
    // Stream entries follow the programme descriptors; each is five bytes plus its own
    // descriptors, and the last four bytes are the CRC.
    for (int at = 12 + (((s[10] & 0x0f) << 8) | s[11]); at + 5 <= length - 4;
         at += 5 + (((s[at + 3] & 0x0f) << 8) | s[at + 4])) {
        if (isVideoStreamType(s[at])) {
            tables.videoPid = ((s[at + 1] & 0x1f) << 8) | s[at + 2];
            break;
        }
    }
    tables.packets.append(reinterpret_cast<const char*>(p), kPacket);
    return true;
}

qint64 presentationTime(const uchar* p) {
    int flags = 0;
    const uchar* t = pesOptional(const_cast<uchar*>(p), &flags);
    return t && (flags & 0x2) ? readTimestamp(t) : -1;
}

void shiftTimestamps(uchar* p, qint64 ticks) {
    const int control = adaptationControl(p);
    // Seven bytes are the flags byte and the six of the PCR.
    if ((control == 2 || control == 3) && p[4] >= 7 && (p[5] & 0x10)) {
        // The PCR: a 33-bit base in 90 kHz ticks, then 6 reserved bits and a 27 MHz extension.
        qint64 base = (qint64(p[6]) << 25) | (qint64(p[7]) << 17) | (qint64(p[8]) << 9) |
                      (qint64(p[9]) << 1) | (p[10] >> 7);
        base = aroundTheClock(base + ticks);
        p[6] = uchar(base >> 25);
        p[7] = uchar(base >> 17);
        p[8] = uchar(base >> 9);
        p[9] = uchar(base >> 1);
        p[10] = uchar((p[10] & 0x7f) | ((base & 1) << 7));
    }
    int flags = 0;
    uchar* t = pesOptional(p, &flags);
    if (!t) return;
    if (flags & 0x2) writeTimestamp(t, aroundTheClock(readTimestamp(t) + ticks));
    // PCR, PTS and DTS all move by the same ticks, so decoding order and delay stay as they were.
    if (flags == 3) writeTimestamp(t + 5, aroundTheClock(readTimestamp(t + 5) + ticks));
}

// The signed shorter way from a to b, so a wrap does not look like a jump. On a clock of 100
// ticks, 95 to 5 would give 10 and 5 to 95 would give -10.
qint64 ticksBetween(qint64 a, qint64 b) {
    qint64 d = aroundTheClock(b - a);
    if (d >= kClockTicks / 2) d -= kClockTicks;
    return d;
}

}  // namespace ts
