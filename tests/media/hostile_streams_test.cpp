// Channel servers that try more than a channel. A stream whose header claims a picture far
// larger than television has is refused without taking the machine's memory; an answer that
// lists or names other addresses (libmpv's EDL and playlists, a cue sheet, an SDP description)
// opens none of them and binds nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "fixtures/http_test_server.h"
#include "player_test_support.h"

namespace {

// Exp-Golomb and plain bits of an H.264 parameter set.
class BitReader {
public:
    explicit BitReader(const QByteArray& bytes) : bytes_(bytes) {}
    int bit() {
        const int b = (uchar(bytes_[int(at_ / 8)]) >> (7 - at_ % 8)) & 1;
        ++at_;
        return b;
    }
    quint32 bits(int n) {
        quint32 v = 0;
        while (n--) v = (v << 1) | quint32(bit());
        return v;
    }
    quint32 ue() {
        int zeros = 0;
        while (bit() == 0) ++zeros;
        return (1u << zeros) - 1 + bits(zeros);
    }
    bool atEnd() const { return at_ >= qsizetype(bytes_.size()) * 8; }

private:
    QByteArray bytes_;
    qsizetype at_ = 0;
};

class BitWriter {
public:
    void bit(int b) {
        if (n_ % 8 == 0) bytes_.append('\0');
        if (b) bytes_[int(n_ / 8)] = char(uchar(bytes_[int(n_ / 8)]) | (0x80 >> (n_ % 8)));
        ++n_;
    }
    void bits(quint32 v, int n) {
        while (n--) bit((v >> n) & 1);
    }
    void ue(quint32 v) {
        const quint32 x = v + 1;
        int length = 0;
        while ((x >> length) > 1) ++length;
        bits(0, length);
        bits(x, length + 1);
    }
    QByteArray bytes() const { return bytes_; }

private:
    QByteArray bytes_;
    qsizetype n_ = 0;
};

QByteArray withoutEmulationPrevention(const QByteArray& nal) {
    QByteArray out;
    for (int i = 0; i < nal.size(); ++i) {
        if (i >= 2 && nal[i] == 3 && nal[i - 1] == 0 && nal[i - 2] == 0) continue;
        out.append(nal[i]);
    }
    return out;
}

QByteArray withEmulationPrevention(const QByteArray& rbsp) {
    QByteArray out;
    int zeros = 0;
    for (const char c : rbsp) {
        if (zeros >= 2 && uchar(c) <= 3) {
            out.append('\3');
            zeros = 0;
        }
        out.append(c);
        zeros = c == 0 ? zeros + 1 : 0;
    }
    return out;
}

// A baseline-profile sequence parameter set with its picture size replaced (in macroblocks).
QByteArray forgedSps(const QByteArray& nal, int widthMbs, int heightMbs) {
    BitReader in(withoutEmulationPrevention(nal.mid(1)));
    BitWriter out;
    out.bits(in.bits(24), 24);  // profile, constraints, level
    out.ue(in.ue());            // seq_parameter_set_id
    out.ue(in.ue());            // log2_max_frame_num_minus4
    const quint32 pocType = in.ue();
    out.ue(pocType);
    if (pocType == 0) out.ue(in.ue());
    out.ue(in.ue());    // max_num_ref_frames
    out.bit(in.bit());  // gaps_in_frame_num_value_allowed_flag
    in.ue();            // the real width and height go
    in.ue();
    out.ue(quint32(widthMbs - 1));
    out.ue(quint32(heightMbs - 1));
    while (!in.atEnd()) out.bit(in.bit());  // the rest as it was, trailing bits included
    return nal.left(1) + withEmulationPrevention(out.bytes());
}

// Ten seconds of a 320x240 channel in MPEG-TS whose sequence headers claim 16000x16000.
QByteArray forgedSizeStream(const QString& folder) {
    const QString raw = folder + "/plain.h264", forged = folder + "/forged.h264";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v",         "error",    "-nostdin", "-y",
                            "-f",         "lavfi",    "-i",       "testsrc=size=320x240:rate=25",
                            "-t",         "10",       "-c:v",     "libx264",
                            "-profile:v", "baseline", "-pix_fmt", "yuv420p",
                            "-g",         "25",       "-f",       "h264",
                            raw});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
    QFile in(raw);
    if (!in.open(QIODevice::ReadOnly)) return {};
    const QByteArray stream = in.readAll();
    QByteArray rewritten;
    const QByteArray start("\0\0\1", 3);
    qsizetype at = stream.indexOf(start);
    while (at >= 0) {
        const qsizetype next = stream.indexOf(start, at + 3);
        QByteArray nal = stream.mid(at + 3, next < 0 ? -1 : next - at - 3);
        while (next >= 0 && nal.endsWith('\0')) nal.chop(1);
        if ((nal[0] & 0x1F) == 7) nal = forgedSps(nal, 1000, 1000);
        rewritten += QByteArray("\0\0\0\1", 4) + nal;
        at = next;
    }
    QFile out(forged);
    if (!out.open(QIODevice::WriteOnly) || out.write(rewritten) != rewritten.size()) return {};
    out.close();
    const QString ts = folder + "/forged.ts";
    ffmpeg.start("ffmpeg", {"-v", "quiet", "-nostdin", "-y", "-f", "h264", "-framerate", "25", "-i",
                            forged, "-c", "copy", "-f", "mpegts", ts});
    if (!ffmpeg.waitForFinished(60000)) return {};
    QFile tsFile(ts);
    return tsFile.open(QIODevice::ReadOnly) ? tsFile.readAll() : QByteArray();
}

double residentMiB() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

TEST(ForgedPictureSize, IsRefusedWithinBoundedMemory) {
    QTemporaryDir dir;
    const QByteArray stream = forgedSizeStream(dir.path());
    ASSERT_GT(stream.size(), 10000) << "no forged stream";
    HttpTestServer server;
    server.respond("/huge.ts", 200, {{"Content-Type", "video/mp2t"}}, stream);
    const double before = residentMiB();
    double peak = before;
    {
        PlayerUnderTest t;
        t.player->setURL(server.url("/huge.ts"));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                peak = std::max(peak, residentMiB());
                return t.player->statusText() == QStringLiteral("无法播放该频道");
            },
            15000))
            << t.player->statusText().toStdString();
        EXPECT_FALSE(t.states.contains(PlayState::Playing));
        for (int i = 0; i < 10; ++i) {
            QTest::qWait(100);
            peak = std::max(peak, residentMiB());
        }
    }
    EXPECT_LT(peak - before, 1024) << "MiB more while it played";
    QTest::qWait(2000);
    EXPECT_LT(residentMiB() - before, 256) << "MiB kept 2 s after leaving it";
}

// A local service the answers name: it must never hear from the player.
class Decoy {
public:
    Decoy() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            ++connections_;
            delete server_.nextPendingConnection();
        });
    }
    quint16 port() const { return server_.serverPort(); }
    int connections() const { return connections_; }

private:
    QTcpServer server_;
    int connections_ = 0;
};

// Whether any UDP socket of this machine is bound to the port.
bool udpPortBound(quint16 port) {
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly)) continue;
        file.readLine();
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 2) continue;
            bool ok = false;
            if (fields[1].mid(fields[1].lastIndexOf(':') + 1).toUInt(&ok, 16) == port && ok)
                return true;
        }
    }
    return false;
}

struct AnswerCase {
    const char* name;
    const char* contentType;
    const char* body;  // %1: the decoy's port
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class AnswerNamingOtherAddresses : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerNamingOtherAddresses, OpensNoneOfThem) {
    const AnswerCase& c = GetParam();
    Decoy decoy;
    ASSERT_NE(decoy.port(), 0);
    HttpTestServer server;
    server.respond("/channel", 200, {{"Content-Type", c.contentType}},
                   QString::fromUtf8(c.body).arg(decoy.port()).toUtf8());
    PlayerUnderTest t;
    t.player->setURL(server.url("/channel"));
    bool bound = false;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            bound = bound || udpPortBound(decoy.port()) || udpPortBound(decoy.port() + 1);
            const PlayState s = t.player->playState();
            return s != PlayState::Playing && s != PlayState::Buffering &&
                   s != PlayState::Transitioning && s != PlayState::Reconnecting;
        },
        20000))
        << "state " << t.player->playState();
    EXPECT_FALSE(bound) << "the player bound a port the answer named";
    EXPECT_EQ(t.player->statusText(), QStringLiteral("无法播放该频道"));
    QTest::qWait(500);
    EXPECT_EQ(decoy.connections(), 0) << "the player opened an address the answer named";
    EXPECT_GE(server.requestCount("/channel"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerNamingOtherAddresses,
    ::testing::Values(
        AnswerCase{"EdlNamingGopher", "text/plain",
                   "# mpv EDL v0\ngopher://127.0.0.1:%1/9/SET pwned 1\n"},
        AnswerCase{"EdlNamingAnotherHttpServer", "text/plain",
                   "# mpv EDL v0\nhttp://127.0.0.1:%1/other.ts,0,10\n"},
        AnswerCase{"PlainPlaylistNamingAnotherServer", "audio/x-mpegurl",
                   "#EXTM3U\n#EXTINF:-1,x\nhttp://127.0.0.1:%1/other.ts\n"},
        AnswerCase{"PlsNamingGopher", "audio/x-scpls",
                   "[playlist]\nNumberOfEntries=1\nFile1=gopher://127.0.0.1:%1/9/x\n"},
        AnswerCase{"CueSheet", "application/x-cue",
                   "FILE \"http://127.0.0.1:%1/a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 "
                   "00:00:00\n"},
        AnswerCase{"MasterPlaylistNamingGopherAndFiles", "application/vnd.apple.mpegurl",
                   "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\ngopher://127.0.0.1:%1/9/x\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=200000\nfile:///etc/passwd\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=300000\ntcp://127.0.0.1:%1\n"},
        AnswerCase{"SdpNamingRtpPorts", "application/sdp",
                   "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nt=0 0\n"
                   "m=video %1 RTP/AVP 96\na=rtpmap:96 H264/90000\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
