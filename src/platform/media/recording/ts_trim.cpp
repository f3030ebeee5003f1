/*
 * Cuts an MPEG-TS recording at its start or at its end, in whole packets. Both public functions
 * first walk the head of the file until the tables name the picture's stream, then look for
 * packets that start a picture in it. The cut at the start writes a new copy and, if that can't be
 * committed, moves the data forward inside the old file. The cut at the end only shortens the
 * file.
 */
#include "platform/media/recording/ts_trim.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include "platform/media/recording/ts_packets.h"

namespace {

constexpr int kPacket = ts::kPacket;
// The key frame is looked for within the file's head only: a recording starts within a
// second or two of one.
constexpr qint64 kHeadBytes = 16 * 1024 * 1024;

// Without room for a second copy (the disk that filled up during the recording): the rest
// moved forward over the cut part, then the file shortened.
bool trimInPlace(const QString& path, const QByteArray& tables, qint64 from) {
    // The tables go over the cut part, so they must fit in it, or they would overwrite packets
    // that have not been moved yet.
    if (tables.size() > from) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    const qint64 size = file.size();
    if (!file.seek(0) || file.write(tables) != tables.size()) return false;
    qint64 to = tables.size();
    // Both offsets advance by the same amount and to starts no later than from, so a write never
    // reaches bytes that are still to be read.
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
    ts::Tables tables;
    int cut = -1;
    bool pictureBeforeKey = false;  // else the file starts with its key frame already
    for (int i = 0; i < packets && cut < 0; ++i) {
        const uchar* p = bytes + qint64(i) * kPacket;
        if (p[0] != 0x47) return false;
        // Until the tables are read videoPid is -1, so picture packets ahead of them are passed
        // over and do not set pictureBeforeKey.
        if (ts::readTables(p, tables) || ts::pidOf(p) != tables.videoPid || tables.videoPid < 0)
            continue;
        if (ts::unitStarts(p) && ts::randomAccess(p))
            cut = i;
        else
            pictureBeforeKey = true;
    }
    if (cut <= 0 || !pictureBeforeKey) return false;

    {
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(tables.packets);
            // The head need not end on a packet: 16 MiB is 89240 packets and 96 bytes. Those bytes
            // are written too, and reading goes on right after them, so no gap arises.
            out.write(head.constData() + qint64(cut) * kPacket,
                      head.size() - qint64(cut) * kPacket);
            while (!in.atEnd()) out.write(in.read(1024 * 1024));
            // The old file is replaced only by a successful commit, so the fallback below still
            // finds it whole.
            if (out.commit()) return true;
        }
    }
    in.close();
    return trimInPlace(path, tables.packets, qint64(cut) * kPacket);
}

bool trimTsLastPicture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    ts::Tables tables;
    const QByteArray head = file.read(kHeadBytes);
    for (qint64 i = 0; i < head.size() / kPacket && !tables.complete(); ++i) {
        const auto* p = reinterpret_cast<const uchar*>(head.constData()) + i * kPacket;
        if (p[0] != 0x47) return false;
        ts::readTables(p, tables);
    }
    if (!tables.complete()) return false;
    const qint64 packets = file.size() / kPacket;
    const qint64 first = qMax<qint64>(0, packets - kHeadBytes / kPacket);
    if (!file.seek(first * kPacket)) return false;
    const QByteArray tail = file.read((packets - first) * kPacket);
    qint64 cut = -1;
    for (qint64 i = 0; i < tail.size() / kPacket; ++i) {
        const auto* p = reinterpret_cast<const uchar*>(tail.constData()) + i * kPacket;
        // Later matches overwrite cut, which leaves the start of the last picture. A packet
        // without the sync byte is skipped here, while in the head it ends the attempt.
        if (p[0] == 0x47 && ts::pidOf(p) == tables.videoPid && ts::unitStarts(p))
            cut = (first + i) * kPacket;
    }
    return cut > 0 && file.resize(cut);
}
