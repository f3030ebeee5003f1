#include "platform/media/recording/ts_join.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <vector>

#include "platform/media/recording/ts_packets.h"

namespace {

// Where the tables and the first key frames are looked for, and the last moments.
constexpr qint64 kHeadBytes = 4 * 1024 * 1024;
constexpr qint64 kKeyFramesBytes = 64 * 1024 * 1024;
constexpr qint64 kTailBytes = 32 * 1024 * 1024;
constexpr qint64 kChunkPackets = 4096;
constexpr qint64 kUsualFrameTicks = ts::kTicksPerSecond / 25;

const uchar* packetAt(const QByteArray& bytes, qint64 index) {
    return reinterpret_cast<const uchar*>(bytes.constData()) + index * ts::kPacket;
}

bool readTablesOf(QFile& file, ts::Tables& tables) {
    if (!file.seek(0)) return false;
    const QByteArray head = file.read(kHeadBytes);
    for (qint64 i = 0; i < head.size() / ts::kPacket && !tables.complete(); ++i) {
        if (packetAt(head, i)[0] != 0x47) return false;
        ts::readTables(packetAt(head, i), tables);
    }
    return tables.complete();
}

struct KeyFrame {
    qint64 offset;  // of its first packet in the file
    qint64 pts;
};

// The key frames of the file's part from offset, for at most bytes.
std::vector<KeyFrame> keyFrames(QFile& file, int videoPid, qint64 offset, qint64 bytes) {
    std::vector<KeyFrame> frames;
    if (!file.seek(offset)) return frames;
    const QByteArray part = file.read(bytes);
    for (qint64 i = 0; i < part.size() / ts::kPacket; ++i) {
        const uchar* p = packetAt(part, i);
        if (p[0] != 0x47 || ts::pidOf(p) != videoPid || !ts::unitStarts(p) || !ts::randomAccess(p))
            continue;
        if (const qint64 pts = ts::presentationTime(p); pts >= 0)
            frames.push_back({offset + i * ts::kPacket, pts});
    }
    return frames;
}

qint64 tailOffset(const QFile& file) {
    return std::max<qint64>(0, (file.size() - kTailBytes) / ts::kPacket * ts::kPacket);
}

// The newest moment of each stream in the file's tail up to end, and how far apart its
// pictures are.
struct Newest {
    QHash<int, qint64> byPid;
    qint64 frameTicks = kUsualFrameTicks;
};

Newest newestUpTo(QFile& file, int videoPid, qint64 end) {
    Newest newest;
    const qint64 start = std::min(tailOffset(file), end);
    if (!file.seek(start)) return newest;
    const QByteArray tail = file.read(end - start);
    std::vector<qint64> pictures;
    for (qint64 i = 0; i < tail.size() / ts::kPacket; ++i) {
        const uchar* p = packetAt(tail, i);
        if (p[0] != 0x47) continue;
        const qint64 pts = ts::presentationTime(p);
        if (pts < 0) continue;
        const int pid = ts::pidOf(p);
        auto it = newest.byPid.find(pid);
        if (it == newest.byPid.end() || ts::ticksBetween(*it, pts) > 0) newest.byPid[pid] = pts;
        if (pid == videoPid) pictures.push_back(pts);
    }
    qint64 step = 0;
    for (size_t i = 1; i < pictures.size(); ++i)
        if (const qint64 d = std::abs(ts::ticksBetween(pictures[i - 1], pictures[i]));
            d > 0 && (step == 0 || d < step))
            step = d;
    if (step > 0) newest.frameTicks = step;
    return newest;
}

// Copies from's packets from offset on, their timestamps moved by shift; a stream's packets
// wait for its first PES newer than what to holds of it, so that no timestamp runs back.
bool copyPackets(QFile& source, qint64 offset, qint64 shift, QHash<int, qint64> held,
                 QFile& target) {
    if (!source.seek(offset)) return false;
    QByteArray out;
    while (!source.atEnd()) {
        QByteArray chunk = source.read(kChunkPackets * ts::kPacket);
        chunk.truncate(chunk.size() - chunk.size() % ts::kPacket);
        if (chunk.isEmpty()) break;
        out.clear();
        auto* bytes = reinterpret_cast<uchar*>(chunk.data());
        for (qint64 i = 0; i < chunk.size() / ts::kPacket; ++i) {
            uchar* p = bytes + i * ts::kPacket;
            if (p[0] != 0x47) continue;
            if (shift != 0) ts::shiftTimestamps(p, shift);
            const int pid = ts::pidOf(p);
            if (auto it = held.find(pid); it != held.end()) {
                const qint64 pts = ts::presentationTime(p);
                if (pts < 0 || ts::ticksBetween(*it, pts) <= 0) continue;
                held.erase(it);
            }
            out.append(reinterpret_cast<const char*>(p), ts::kPacket);
        }
        if (target.write(out) != out.size()) return false;
    }
    return target.flush();
}

}  // namespace

bool appendTsRunningOn(const QString& to, const QString& from) {
    QFile target(to), source(from);
    if (!target.open(QIODevice::ReadWrite) || !source.open(QIODevice::ReadOnly)) return false;
    ts::Tables targetTables, sourceTables;
    if (!readTablesOf(target, targetTables) || !readTablesOf(source, sourceTables)) return false;
    const std::vector<KeyFrame> frames =
        keyFrames(source, sourceTables.videoPid, 0, kKeyFramesBytes);
    if (frames.empty()) return false;

    // The second part from its first key frame, a picture after to's last: each core writes
    // its part on a clock of its own (libmpv counts a channel's time from where it opened it),
    // so the timestamps cannot tell where the parts meet.
    const KeyFrame cut = frames.front();
    const qint64 size = target.size();
    const Newest held = newestUpTo(target, targetTables.videoPid, size);
    const qint64 lastPicture = held.byPid.value(targetTables.videoPid, -1);
    if (lastPicture < 0) return false;
    const qint64 shift = ts::ticksBetween(cut.pts, lastPicture) + held.frameTicks;
    const qint64 joinAt = size;
    if (!target.seek(joinAt) || target.write(sourceTables.packets) != sourceTables.packets.size() ||
        !copyPackets(source, cut.offset, shift, held.byPid, target)) {
        target.resize(joinAt);
        return false;
    }
    return true;
}
