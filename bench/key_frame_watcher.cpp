/*
 * Reads a live stream over a loopback socket, cuts it into 188-byte packets and follows the
 * program tables to the video stream, whose key frames it times. The constructor starts one thread
 * on run(), which hands packets to parse(). The parsing state belongs to that thread alone;
 * keyFrames_ is shared with the callers' queries and guarded by mutex_.
 */
#include "key_frame_watcher.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QUrl>
#include <cstring>
#include <optional>

KeyFrameWatcher::KeyFrameWatcher(const QString& address) {
    const QUrl url(address);
    // QUrl gives port -1 when the address names none, so the port must be written out.
    if (url.scheme() != QLatin1String("http") || url.port() <= 0) return;
    ok_ = true;
    thread_ = std::thread(&KeyFrameWatcher::run, this, url.port(), url.path().toStdString());
}

KeyFrameWatcher::~KeyFrameWatcher() {
    stop_ = true;
    const int fd = socket_.exchange(-1);
    // Shutdown wakes a read blocked in the thread. Closing waits until after the join, so the
    // descriptor's number cannot be reused while the thread still reads from it.
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (fd >= 0) close(fd);
}

void KeyFrameWatcher::run(int port, std::string path) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) close(fd);
        return;
    }
    // From here the destructor closes the socket, so the returns below leave it open.
    socket_ = fd;
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (write(fd, request.data(), request.size()) != ssize_t(request.size())) return;
    std::string head;
    std::vector<unsigned char> carry;
    unsigned char buffer[65536];
    bool inBody = false;
    while (!stop_) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        const Clock::time_point now = Clock::now();
        size_t from = 0;
        if (!inBody) {
            head.append(reinterpret_cast<char*>(buffer), size_t(n));
            const size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            inBody = true;
            // The header may end in a later read: with 120 bytes held, 80 more and the body
            // starting at 150, 50 body bytes are in hand and from is 30.
            const size_t bodyInHead = head.size() - (end + 4);
            from = size_t(n) - bodyInHead;
        }
        carry.insert(carry.end(), buffer + from, buffer + n);
        size_t at = 0;
        while (carry.size() - at >= 188) {
            if (carry[at] != 0x47) {  // out of step: find the next sync byte
                ++at;
                continue;
            }
            parse(carry.data() + at, now);
            at += 188;
        }
        // A packet split between reads stays here, at most 187 bytes, until its rest arrives.
        carry.erase(carry.begin(), carry.begin() + long(at));
    }
}

void KeyFrameWatcher::parse(const unsigned char* p, Clock::time_point at) {
    const int pid = ((p[1] & 0x1f) << 8) | p[2];
    const bool unitStart = p[1] & 0x40;
    const int adaptation = (p[3] >> 4) & 0x3;
    int payload = 4;
    bool randomAccess = false;
    if (adaptation & 0x2) {
        const int length = p[4];
        if (length > 0) randomAccess = p[5] & 0x40;
        // The length byte does not count itself: a length of 7 puts the payload at 12.
        payload = 5 + length;
    }
    if (!(adaptation & 0x1) || payload >= 188) return;
    const unsigned char* data = p + payload;
    const int size = 188 - payload;
    // A table section starts after its pointer field.
    auto section = [&]() -> const unsigned char* {
        if (!unitStart || size < 1 || 1 + data[0] >= size) return nullptr;
        return data + 1 + data[0];
    };
    if (pid == 0 && pmtPid_ < 0) {
        const unsigned char* s = section();
        // Eight header bytes, then a program number in s[8..9] and its table's PID in s[10..11].
        if (!s || s + 12 > data + size) return;
        // The first program of the association table.
        pmtPid_ = ((s[10] & 0x1f) << 8) | s[11];
        return;
    }
    if (pid == pmtPid_ && videoPid_ < 0) {
        const unsigned char* s = section();
        if (!s || s + 12 > data + size) return;
        const int sectionLength = ((s[1] & 0x0f) << 8) | s[2];
        const int infoLength = ((s[10] & 0x0f) << 8) | s[11];
        const unsigned char* e = s + 12 + infoLength;
        // The section length counts from byte 3 and includes a 4-byte checksum: 23 ends the
        // entries at byte 22.
        const unsigned char* end = s + 3 + sectionLength - 4;
        while (e + 5 <= end && e + 5 <= data + size) {
            const int type = e[0];
            const int esPid = ((e[1] & 0x1f) << 8) | e[2];
            if (type == 0x1b || type == 0x24 || type == 0x02) {  // H.264, HEVC, MPEG-2
                videoPid_ = esPid;
                break;
            }
            e += 5 + (((e[3] & 0x0f) << 8) | e[4]);
        }
        return;
    }
    // Until the tables name a video stream videoPid_ is -1, which no packet matches.
    if (pid != videoPid_ || !unitStart) return;
    // A new picture begins: the key frame before it, if any, is complete.
    if (inKeyFrame_) {
        std::lock_guard<std::mutex> lock(mutex_);
        keyFrames_.emplace_back(keyFrameBegan_, at);
        inKeyFrame_ = false;
    }
    // Done after the closing above, so a key frame directly following another is timed as well.
    if (randomAccess) {
        inKeyFrame_ = true;
        keyFrameBegan_ = at;
    }
}

std::optional<KeyFrameWatcher::Clock::time_point> KeyFrameWatcher::keyFrameCompleteAfter(
    Clock::time_point joined) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Pairs are appended in order of arrival, so the first match is the earliest.
    for (const auto& [began, complete] : keyFrames_)
        if (began >= joined) return complete;
    return std::nullopt;
}

int KeyFrameWatcher::keyFramesSeen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(keyFrames_.size());
}
