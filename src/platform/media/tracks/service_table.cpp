/*
 * Turns transport stream bytes into a list of programmes with their names and stream PIDs. Control
 * runs one way: feed cuts packets, packet finds the payload, payload gathers section bytes per
 * PID, sections cuts out whole sections and table reads them. The PIDs of the maps are learned
 * from the association table, so a map that comes before it is passed over until the stream
 * repeats it. State builds up over calls to feed, and complete tells when enough has come in.
 */
#include "platform/media/tracks/service_table.h"

#include <QStringDecoder>
#include <algorithm>

namespace {

constexpr int kPacket = 188;
constexpr int kPatPid = 0x00;
constexpr int kSdtPid = 0x11;

// These read big-endian fields and mask off the flag bits that share the first byte: 0xB0 0x0D
// gives 13 through bits12.
int bits12(const uchar* p) { return ((p[0] & 0x0F) << 8) | p[1]; }
int bits13(const uchar* p) { return ((p[0] & 0x1F) << 8) | p[1]; }
int bits16(const uchar* p) { return (p[0] << 8) | p[1]; }

// DVB text: its first byte names the character table where it is below 0x20; without one it
// is the Latin table (near enough to ISO 6937 for names).
QString dvbText(const uchar* p, int size) {
    if (size <= 0) return {};
    const auto raw = [&](int skip) {
        return QByteArray(reinterpret_cast<const char*>(p + skip), size - skip);
    };
    if (p[0] >= 0x20) return QString::fromLatin1(raw(0));
    switch (p[0]) {
        case 0x15:
            return QString::fromUtf8(raw(1));
        case 0x11: {
            QStringDecoder utf16(QStringDecoder::Utf16BE);
            return utf16(raw(1));
        }
        case 0x13:
        case 0x14: {
            QStringDecoder chinese(p[0] == 0x13 ? "GB18030" : "Big5");
            if (chinese.isValid()) return chinese(raw(1));
            return QString::fromLatin1(raw(1));
        }
        case 0x10:
            // 0x10 is followed by two more bytes that pick the table, so the text starts at the
            // fourth byte.
            return size > 3 ? QString::fromLatin1(raw(3)) : QString();
        default:
            return QString::fromLatin1(raw(1));
    }
}

}  // namespace

void ServiceTable::feed(QByteArrayView bytes) {
    pending_.append(bytes.data(), bytes.size());
    qsizetype at = 0;
    while (pending_.size() - at >= kPacket) {
        const auto* p = reinterpret_cast<const uchar*>(pending_.constData() + at);
        // 0x47 is the sync byte that opens a transport packet.
        if (p[0] != 0x47) {
            ++at;  // out of step: look for the next packet's start
            continue;
        }
        packet(p);
        at += kPacket;
    }
    // At most 187 bytes stay behind, to be joined with the next piece.
    pending_.remove(0, at);
}

void ServiceTable::packet(const uchar* p) {
    const int pid = bits13(p + 1);
    const bool unitStart = p[1] & 0x40;
    const int control = (p[3] >> 4) & 0x3;
    // Packets of any PID count here, since this measures how long the stream has run without a
    // service table. mapsSeen_ only holds numbers that are in mapPids_, so equal sizes mean that
    // no map is lacking.
    if (patSeen_ && mapsSeen_.size() == mapPids_.size()) bytesAfterMaps_ += kPacket;
    // Bit 0 of control says there is a payload, bit 1 that an adaptation field comes before it.
    // That field has a length byte of its own: with p[4] at 7 the payload starts at 4 + 1 + 7 =
    // 12.
    if (!(control & 0x1)) return;
    int offset = 4;
    if (control & 0x2) offset += 1 + p[4];
    if (offset >= kPacket) return;
    const bool wanted = pid == kPatPid || pid == kSdtPid ||
                        std::find(mapPids_.cbegin(), mapPids_.cend(), pid) != mapPids_.cend();
    if (wanted) payload(pid, unitStart, p + offset, kPacket - offset);
}

void ServiceTable::payload(int pid, bool unitStart, const uchar* data, int size) {
    Section& s = sections_[pid];
    if (unitStart) {
        // The first byte of a unit start counts the bytes that still belong to the section before.
        // With 0 the new section begins right after it, at data + 1.
        const int pointer = data[0];
        if (1 + pointer > size) return;
        // The rest of the section before, then a new one.
        if (s.started) {
            s.bytes.append(reinterpret_cast<const char*>(data + 1), pointer);
            sections(s);
        }
        // Replaces the buffer, so a section whose end never came is dropped here and does not run
        // into the new one.
        s.bytes = QByteArray(reinterpret_cast<const char*>(data + 1 + pointer), size - 1 - pointer);
        s.started = true;
    } else if (s.started) {
        // Without a start seen on this PID the bytes are the middle of an unknown section and are
        // left out.
        s.bytes.append(reinterpret_cast<const char*>(data), size);
    }
    if (s.started) sections(s);
}

void ServiceTable::sections(Section& s) {
    while (s.bytes.size() >= 3) {
        const auto* p = reinterpret_cast<const uchar*>(s.bytes.constData());
        if (p[0] == 0xFF) {  // stuffing: the packet's sections end here
            s.bytes.clear();
            s.started = false;
            return;
        }
        // The length field counts what follows the first three bytes, so a field of 13 makes a
        // section of 16.
        const int total = 3 + bits12(p + 1);
        // Not whole yet: the bytes stay in the buffer until later packets of this PID complete
        // them.
        if (s.bytes.size() < total) return;
        table(s.bytes.left(total));
        s.bytes.remove(0, total);
    }
}

void ServiceTable::table(const QByteArray& section) {
    const auto* p = reinterpret_cast<const uchar*>(section.constData());
    const int total = int(section.size());
    // Long-form sections only, current ones, with room for their CRC.
    if (total < 12 || !(p[1] & 0x80) || !(p[5] & 0x01)) return;
    // The entries end where the four CRC bytes begin.
    const int end = total - 4;
    switch (p[0]) {
        case 0x00:  // programme association
            for (int at = 8; at + 4 <= end; at += 4) {
                const int number = bits16(p + at);
                if (number == 0) continue;  // the network table
                mapPids_[number] = bits13(p + at + 2);
                services_[number].number = number;
            }
            patSeen_ = true;
            break;
        case 0x02: {  // a programme's map
            const int number = bits16(p + 3);
            // Keeps mapsSeen_ within the numbers of mapPids_, which the size comparisons in packet
            // and complete rely on.
            if (!mapPids_.contains(number)) return;
            Service& service = services_[number];
            service.pids.clear();
            // Steps over the programme's own descriptors, then over each stream's. With 6 bytes of
            // programme descriptors the first stream is at 18, and if that stream has 10 bytes of
            // its own the next is at 18 + 5 + 10 = 33.
            for (int at = 12 + bits12(p + 10); at + 5 <= end; at += 5 + bits12(p + at + 3))
                service.pids << bits13(p + at + 1);
            mapsSeen_.insert(number);
            break;
        }
        case 0x42:  // the services of this mux
            for (int at = 11; at + 5 <= end;) {
                const int number = bits16(p + at);
                const int loopEnd = std::min(end, at + 5 + bits12(p + at + 3));
                for (int d = at + 5; d + 2 <= loopEnd; d += 2 + p[d + 1]) {
                    // 0x48 is the service descriptor: tag, length, service type, provider length,
                    // provider, name length, name. For one at 16 with a provider of 3 bytes, the
                    // name's length byte is at 23.
                    if (p[d] != 0x48 || d + 2 + p[d + 1] > loopEnd) continue;
                    const int provider = p[d + 3];
                    const int nameAt = d + 4 + provider;
                    if (nameAt >= d + 2 + p[d + 1]) continue;
                    // A name length that runs past the descriptor is cut at its end.
                    const int length = std::min<int>(p[nameAt], d + 2 + p[d + 1] - nameAt - 1);
                    services_[number].number = number;
                    services_[number].name = dvbText(p + nameAt + 1, length).trimmed();
                }
                at = loopEnd;
            }
            sdtSeen_ = true;
            break;
        default:
            break;
    }
}

bool ServiceTable::complete() const {
    if (!patSeen_ || mapsSeen_.size() < mapPids_.size()) return false;
    return sdtSeen_ || bytesAfterMaps_ >= kLongestWait;
}

QList<ServiceTable::Service> ServiceTable::services() const {
    QList<Service> out;
    // The service table can name services that the association table does not list, and those are
    // left out. The hash has no order of its own, hence the sort by number.
    for (const Service& s : services_)
        if (mapPids_.contains(s.number)) out << s;
    std::sort(out.begin(), out.end(),
              [](const Service& a, const Service& b) { return a.number < b.number; });
    return out;
}

const ServiceTable::Service* ServiceTable::serviceOf(int pid) const {
    // The pointer goes into services_, so it must not be kept across a later feed, which may
    // change the hash.
    for (const Service& s : services_)
        if (mapPids_.contains(s.number) && s.pids.contains(pid)) return &s;
    return nullptr;
}
