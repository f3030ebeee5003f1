#include "platform/media/recording/ts_trim.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

namespace {

constexpr int kPacket = 188;
// The key frame is looked for within the file's head only: a recording starts within a
// second or two of one.
constexpr qint64 kHeadBytes = 16 * 1024 * 1024;

int pidOf(const uchar* p) { return ((p[1] & 0x1f) << 8) | p[2]; }
bool unitStarts(const uchar* p) { return p[1] & 0x40; }

// The payload of a packet, or nullptr.
const uchar* payload(const uchar* p, int* size) {
    const int control = (p[3] >> 4) & 0x3;
    int offset = 4;
    if (control == 2 || control == 0) return nullptr;
    if (control == 3) offset += 1 + p[4];
    if (offset >= kPacket) return nullptr;
    *size = kPacket - offset;
    return p + offset;
}

bool randomAccess(const uchar* p) {
    const int control = (p[3] >> 4) & 0x3;
    return (control == 2 || control == 3) && p[4] > 0 && (p[5] & 0x40);
}

// A section's bytes after the pointer field, for a packet that starts one.
const uchar* section(const uchar* p, int* size) {
    int n = 0;
    const uchar* data = payload(p, &n);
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

// Without room for a second copy (the disk that filled up during the recording): the rest
// moved forward over the cut part, then the file shortened.
bool trimInPlace(const QString& path, const QByteArray& tables, qint64 from) {
    if (tables.size() > from) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    const qint64 size = file.size();
    if (!file.seek(0) || file.write(tables) != tables.size()) return false;
    qint64 to = tables.size();
    while (from < size) {
        if (!file.seek(from)) return false;
        const QByteArray chunk = file.read(1024 * 1024);
        if (chunk.isEmpty()) break;
        if (!file.seek(to) || file.write(chunk) != chunk.size()) return false;
        from += chunk.size();
        to += chunk.size();
    }
    return file.resize(to);
}

}  // namespace

bool trimTsToFirstKeyFrame(const QString& path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = in.read(kHeadBytes);
    const int packets = int(head.size() / kPacket);
    const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
    int pmtPid = -1, videoPid = -1, cut = -1;
    bool pictureBeforeKey = false;  // else the file starts with its key frame already
    QByteArray tables;
    for (int i = 0; i < packets && cut < 0; ++i) {
        const uchar* p = bytes + qint64(i) * kPacket;
        if (p[0] != 0x47) return false;
        const int pid = pidOf(p);
        int n = 0;
        if (pid == 0 && pmtPid < 0) {
            const uchar* s = section(p, &n);
            // The first program's map.
            if (s && n >= 16 && s[0] == 0x00) {
                for (int at = 8; at + 4 <= n - 4; at += 4) {
                    const int program = (s[at] << 8) | s[at + 1];
                    if (program == 0) continue;
                    pmtPid = ((s[at + 2] & 0x1f) << 8) | s[at + 3];
                    tables.append(reinterpret_cast<const char*>(p), kPacket);
                    break;
                }
            }
        } else if (pid == pmtPid && videoPid < 0) {
            const uchar* s = section(p, &n);
            if (s && n >= 16 && s[0] == 0x02) {
                const int length = qMin(n, 3 + (((s[1] & 0x0f) << 8) | s[2]));
                int at = 12 + (((s[10] & 0x0f) << 8) | s[11]);
                for (; at + 5 <= length - 4; at += 5 + (((s[at + 3] & 0x0f) << 8) | s[at + 4])) {
                    if (isVideoStreamType(s[at])) {
                        videoPid = ((s[at + 1] & 0x1f) << 8) | s[at + 2];
                        break;
                    }
                }
                tables.append(reinterpret_cast<const char*>(p), kPacket);
            }
        } else if (pid == videoPid) {
            if (unitStarts(p) && randomAccess(p))
                cut = i;
            else
                pictureBeforeKey = true;
        }
    }
    if (cut <= 0 || !pictureBeforeKey) return false;

    {
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(tables);
            out.write(head.constData() + qint64(cut) * kPacket,
                      head.size() - qint64(cut) * kPacket);
            while (!in.atEnd()) out.write(in.read(1024 * 1024));
            if (out.commit()) return true;
        }
    }
    in.close();
    return trimInPlace(path, tables, qint64(cut) * kPacket);
}
