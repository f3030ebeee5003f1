// Rewrites the video PES packets of an MPEG-TS file the way some muxers and relays lay them out,
// leaving every other packet where it was:
//
//   quorvane-ts-repes slices <in.ts> <out.ts>        one PES packet per slice of a picture
//   quorvane-ts-repes cut <seed> <in.ts> <out.ts>    PES packets cut at arbitrary bytes
//   quorvane-ts-repes join <out.ts> <in.ts>...       one recording after the other
//
// A join keeps every packet and runs each PID's continuity counter on across the seams, as a
// broadcaster's splicer does, so that a seam is no more than what the recordings hold.
//
// Only the first piece of a picture carries its time stamps. The new TS packets take the places
// of the old ones of the same picture (with the old packets' PCRs and random-access marks),
// and any left over follow the picture's last old packet, so the stream keeps its pace.
// Handles H.264 and HEVC video (stream types 0x1B and 0x24).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPacket = 188;
using Bytes = std::vector<uint8_t>;

struct Picture {
    Bytes header;  // the PES header's optional fields (time stamps), as they were
    uint8_t streamId = 0xE0;
    Bytes payload;               // the elementary stream bytes
    std::vector<size_t> places;  // indices of the TS packets that carried it
};

int pidOf(const uint8_t* p) { return ((p[1] & 0x1F) << 8) | p[2]; }
bool startsUnit(const uint8_t* p) { return p[1] & 0x40; }
bool hasPayload(const uint8_t* p) { return p[3] & 0x10; }
bool hasAdaptation(const uint8_t* p) { return p[3] & 0x20; }

int payloadOffset(const uint8_t* p) {
    int at = 4;
    if (hasAdaptation(p)) at += 1 + p[4];
    return at;
}

// PAT -> PMT -> the video elementary stream.
int findVideoPid(const Bytes& ts, bool* hevc) {
    int pmtPid = -1;
    for (size_t at = 0; at + kPacket <= ts.size(); at += kPacket) {
        const uint8_t* p = &ts[at];
        if (!startsUnit(p) || !hasPayload(p)) continue;
        const int offset = payloadOffset(p);
        if (offset >= kPacket) continue;
        const uint8_t* section = p + offset + 1 + p[offset];  // pointer field
        const int pid = pidOf(p);
        if (pid == 0 && pmtPid < 0 && section[0] == 0x00) {
            pmtPid = ((section[10] & 0x1F) << 8) | section[11];
        } else if (pid == pmtPid && section[0] == 0x02) {
            const int sectionLength = ((section[1] & 0x0F) << 8) | section[2];
            const int infoLength = ((section[10] & 0x0F) << 8) | section[11];
            int i = 12 + infoLength;
            const int end = 3 + sectionLength - 4;
            while (i + 5 <= end) {
                const int type = section[i];
                const int esPid = ((section[i + 1] & 0x1F) << 8) | section[i + 2];
                const int esInfo = ((section[i + 3] & 0x0F) << 8) | section[i + 4];
                if (type == 0x1B || type == 0x24) {
                    *hevc = type == 0x24;
                    return esPid;
                }
                i += 5 + esInfo;
            }
        }
    }
    return -1;
}

std::vector<Picture> readPictures(const Bytes& ts, int videoPid) {
    std::vector<Picture> pictures;
    Bytes pes;
    std::vector<size_t> places;
    auto finish = [&] {
        if (pes.size() < 9 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1) return;
        Picture picture;
        picture.streamId = pes[3];
        const int headerLength = pes[8];
        picture.header.assign(pes.begin() + 6, pes.begin() + 9 + headerLength);
        picture.payload.assign(pes.begin() + 9 + headerLength, pes.end());
        picture.places = places;
        pictures.push_back(std::move(picture));
    };
    for (size_t at = 0; at + kPacket <= ts.size(); at += kPacket) {
        const uint8_t* p = &ts[at];
        if (pidOf(p) != videoPid) continue;
        if (startsUnit(p)) {
            finish();
            pes.clear();
            places.clear();
        }
        places.push_back(at / kPacket);
        if (!hasPayload(p)) continue;
        const int offset = payloadOffset(p);
        if (offset < kPacket) pes.insert(pes.end(), p + offset, p + kPacket);
    }
    finish();
    return pictures;
}

// Where each NAL unit of an Annex B byte stream begins (at its start code), and whether it
// is a slice of the picture.
std::vector<std::pair<size_t, bool>> nalUnits(const Bytes& es, bool hevc) {
    std::vector<std::pair<size_t, bool>> units;
    for (size_t i = 0; i + 3 < es.size(); ++i) {
        if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
        const size_t start = (i > 0 && es[i - 1] == 0) ? i - 1 : i;
        const uint8_t head = es[i + 3];
        const int type = hevc ? (head >> 1) & 0x3F : head & 0x1F;
        const bool slice = hevc ? type < 32 : (type >= 1 && type <= 5);
        units.emplace_back(start, slice);
        i += 3;
    }
    return units;
}

// The payload cut where the picture's pieces begin.
std::vector<Bytes> cutPerSlice(const Bytes& es, bool hevc) {
    std::vector<size_t> cuts = {0};
    bool sliceSeen = false;
    for (const auto& [start, slice] : nalUnits(es, hevc)) {
        if (slice && sliceSeen && start > cuts.back()) cuts.push_back(start);
        sliceSeen = sliceSeen || slice;
    }
    cuts.push_back(es.size());
    std::vector<Bytes> pieces;
    for (size_t i = 0; i + 1 < cuts.size(); ++i)
        pieces.emplace_back(es.begin() + cuts[i], es.begin() + cuts[i + 1]);
    return pieces;
}

std::vector<Bytes> cutAnywhere(const Bytes& es, std::mt19937& random) {
    std::uniform_int_distribution<size_t> size(1, 40000);
    std::vector<Bytes> pieces;
    for (size_t at = 0; at < es.size();) {
        const size_t n = std::min(size(random), es.size() - at);
        pieces.emplace_back(es.begin() + at, es.begin() + at + n);
        at += n;
    }
    return pieces;
}

// PES packets without a length, as muxers write video; only the first carries time stamps.
std::vector<Bytes> pesPackets(const Picture& picture, const std::vector<Bytes>& pieces) {
    std::vector<Bytes> out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        Bytes pes = {0, 0, 1, picture.streamId, 0, 0};
        if (i == 0) {
            pes.insert(pes.end(), picture.header.begin(), picture.header.end());
        } else {
            pes.push_back(picture.header.empty() ? 0x80 : picture.header[0]);
            pes.push_back(0x00);  // no time stamps, no other fields
            pes.push_back(0x00);
        }
        pes.insert(pes.end(), pieces[i].begin(), pieces[i].end());
        out.push_back(std::move(pes));
    }
    return out;
}

// Fills one TS packet from the front of queue, keeping the old packet's PCR and flags.
// Returns false when the queue is empty.
class PacketWriter {
public:
    PacketWriter(int pid, std::deque<Bytes> queue) : pid_(pid), queue_(std::move(queue)) {}
    bool empty() const { return queue_.empty(); }

    void write(const uint8_t* old, Bytes& out, uint8_t& continuity) {
        uint8_t packet[kPacket];
        std::memset(packet, 0xFF, sizeof packet);
        Bytes& pes = queue_.front();
        packet[0] = 0x47;
        packet[1] = uint8_t((offset_ == 0 ? 0x40 : 0) | ((pid_ >> 8) & 0x1F));
        packet[2] = uint8_t(pid_ & 0xFF);
        // The old adaptation field's flags and PCR, without its stuffing.
        Bytes adaptation;
        if (old && hasAdaptation(old) && old[4] > 0) {
            adaptation.push_back(old[5] & 0xF0);  // discontinuity, random access, priority, PCR
            if (old[5] & 0x10) adaptation.insert(adaptation.end(), old + 6, old + 12);
        }
        const size_t left = pes.size() - offset_;
        bool present = !adaptation.empty();
        size_t room = kPacket - 4 - (present ? 1 + adaptation.size() : 0);
        if (left < room) {
            // Stuffing in the adaptation field makes the packet end with the PES; a field of
            // length 0 is the one byte of its length.
            present = true;
            const size_t length = kPacket - 4 - 1 - left;
            if (length > 0 && adaptation.empty()) adaptation.push_back(0x00);
            adaptation.resize(length, 0xFF);
            room = left;
        }
        int at = 4;
        packet[3] = uint8_t(0x10 | (continuity & 0x0F));
        if (present) {
            packet[3] |= 0x20;
            packet[4] = uint8_t(adaptation.size());
            std::memcpy(packet + 5, adaptation.data(), adaptation.size());
            at = 5 + int(adaptation.size());
        }
        std::memcpy(packet + at, pes.data() + offset_, room);
        offset_ += room;
        if (offset_ == pes.size()) {
            queue_.pop_front();
            offset_ = 0;
        }
        continuity = uint8_t((continuity + 1) & 0x0F);
        out.insert(out.end(), packet, packet + kPacket);
    }

private:
    int pid_;
    std::deque<Bytes> queue_;
    size_t offset_ = 0;
};

std::optional<Bytes> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

int usage() {
    std::fprintf(stderr,
                 "usage: quorvane-ts-repes slices <in.ts> <out.ts>\n"
                 "       quorvane-ts-repes cut <seed> <in.ts> <out.ts>\n"
                 "       quorvane-ts-repes join <out.ts> <in.ts>...\n");
    return 2;
}

bool writeFile(const char* path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

int join(int count, char** inputs, const char* outPath) {
    Bytes out;
    // The counter each PID's next packet with payload takes.
    std::vector<int> next(0x2000, -1);
    for (int i = 0; i < count; ++i) {
        const std::optional<Bytes> ts = readFile(inputs[i]);
        if (!ts || ts->size() % kPacket != 0) {
            std::fprintf(stderr, "quorvane-ts-repes: %s is not a file of whole TS packets\n",
                         inputs[i]);
            return 1;
        }
        std::vector<int> shift(0x2000, -1);  // this input's counters to the joined ones
        for (size_t at = 0; at + kPacket <= ts->size(); at += kPacket) {
            uint8_t packet[kPacket];
            std::memcpy(packet, &(*ts)[at], kPacket);
            const int pid = pidOf(packet);
            if (pid != 0x1FFF) {
                // Packets without payload repeat the counter, and so are shifted alike.
                const int counter = packet[3] & 0x0F;
                int& by = shift[size_t(pid)];
                if (by < 0) by = next[size_t(pid)] < 0 ? 0 : (next[size_t(pid)] - counter) & 0x0F;
                const int counted = (counter + by) & 0x0F;
                packet[3] = uint8_t((packet[3] & 0xF0) | counted);
                if (hasPayload(packet)) next[size_t(pid)] = (counted + 1) & 0x0F;
            }
            out.insert(out.end(), packet, packet + kPacket);
        }
    }
    if (!writeFile(outPath, out)) {
        std::fprintf(stderr, "quorvane-ts-repes: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::string mode = argv[1];
    if (mode == "join") return join(argc - 3, argv + 3, argv[2]);
    const bool cut = mode == "cut";
    if ((!cut && mode != "slices") || argc != (cut ? 5 : 4)) return usage();
    std::mt19937 random(cut ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 0u);
    const char* inPath = argv[cut ? 3 : 2];
    const char* outPath = argv[cut ? 4 : 3];

    const std::optional<Bytes> ts = readFile(inPath);
    if (!ts || ts->size() % kPacket != 0) {
        std::fprintf(stderr, "quorvane-ts-repes: %s is not a file of whole TS packets\n", inPath);
        return 1;
    }
    bool hevc = false;
    const int videoPid = findVideoPid(*ts, &hevc);
    if (videoPid < 0) {
        std::fprintf(stderr, "quorvane-ts-repes: no H.264 or HEVC stream in %s\n", inPath);
        return 1;
    }
    const std::vector<Picture> pictures = readPictures(*ts, videoPid);

    // Which picture each old video packet belongs to.
    std::vector<int> owner(ts->size() / kPacket, -1);
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t place : pictures[i].places) owner[place] = int(i);

    Bytes out;
    out.reserve(ts->size() + ts->size() / 8);
    uint8_t continuity = 0;
    std::optional<PacketWriter> writer;
    int writing = -1;
    size_t pesCount = 0;
    for (size_t index = 0; index < owner.size(); ++index) {
        const uint8_t* old = &(*ts)[index * kPacket];
        const int picture = owner[index];
        if (picture < 0) {
            out.insert(out.end(), old, old + kPacket);
            continue;
        }
        if (picture != writing) {
            while (writer && !writer->empty()) writer->write(nullptr, out, continuity);
            const Picture& p = pictures[size_t(picture)];
            const std::vector<Bytes> pieces =
                cut ? cutAnywhere(p.payload, random) : cutPerSlice(p.payload, hevc);
            std::vector<Bytes> packets = pesPackets(p, pieces);
            pesCount += packets.size();
            writer.emplace(videoPid, std::deque<Bytes>(packets.begin(), packets.end()));
            writing = picture;
        }
        if (!writer->empty()) {
            writer->write(old, out, continuity);
        } else if (hasAdaptation(old) && (old[5] & 0x10)) {
            // A PCR the picture's bytes no longer need the place of: kept, without payload.
            uint8_t packet[kPacket];
            std::memcpy(packet, old, kPacket);
            packet[1] &= ~0x40;
            packet[3] = uint8_t(0x20 | (continuity & 0x0F));  // adaptation only
            packet[4] = kPacket - 5;
            std::memset(packet + 12, 0xFF, kPacket - 12);
            out.insert(out.end(), packet, packet + kPacket);
        }
    }
    while (writer && !writer->empty()) writer->write(nullptr, out, continuity);

    std::ofstream file(outPath, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    if (!file) {
        std::fprintf(stderr, "quorvane-ts-repes: cannot write %s\n", outPath);
        return 1;
    }
    std::printf("%zu pictures in %zu PES packets\n", pictures.size(), pesCount);
    return 0;
}
