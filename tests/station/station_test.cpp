// The live test station that the player tests, the benchmarks and the demo stand on: what it
// serves, what it refuses, and that it takes its encoders down with it.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpSocket>
#include <cmath>
#include <memory>

#include "fixtures/live_station.h"
#include "station/encoder.h"

namespace {

// One answer as fetchRaw read it. A status of 0 means that no complete head arrived, or that the
// connection failed, so any comparison with a real status code fails.
struct Response {
    int status = 0;
    QByteArray head;  // status line and header fields, lower-cased
    QByteArray body;
};

// The head is already lower-cased, so the name must be given in lower case and the value comes
// back in lower case too. The first matching line wins, trimmed() drops the "\r" left by the
// split, and a missing field gives an empty result.
QByteArray header(const Response& r, const QByteArray& name) {
    for (const QByteArray& line : r.head.split('\n'))
        if (line.startsWith(name + ':')) return line.mid(name.size() + 1).trimmed();
    return {};
}

// Sends the request text as it is (so that "../" reaches the server unchanged) and reads one
// response: the whole body when it has a length, else up to `atMost` bytes of it.
Response fetchRaw(quint16 port, const QByteArray& request, QTcpSocket* reuse = nullptr,
                  qsizetype atMost = 1 << 20) {
    QTcpSocket own;
    // A socket passed in stays open for the caller's next request; the local one closes when the
    // function returns.
    QTcpSocket* socket = reuse ? reuse : &own;
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket->waitForConnected(5000)) return {};
    }
    socket->write(request);
    Response response;
    QByteArray data;
    const QDeadlineTimer deadline(15000);
    // Both positions start at -1 for "not known yet". A length still at -1 after the head was read
    // means a body without a stated end, such as a live stream.
    qsizetype headEnd = -1;
    qsizetype length = -1;
    while (!deadline.hasExpired()) {
        // The assignment inside the condition makes this block run once, on the pass where the
        // blank line is first found.
        if (headEnd < 0 && (headEnd = data.indexOf("\r\n\r\n")) >= 0) {
            response.head = data.left(headEnd).toLower();
            // In "http/1.1 404 not found" the code starts at index 9, after the eight characters
            // of the version and a space, which gives 404.
            response.status = response.head.mid(9, 3).toInt();
            const QByteArray contentLength = header(response, "content-length");
            if (!contentLength.isEmpty()) length = contentLength.toLongLong();
        }
        if (headEnd >= 0) {
            // The 4 is the "\r\n\r\n" itself: with the head ending at 100 and 150 bytes read, 46
            // bytes of body are there.
            const qsizetype have = data.size() - headEnd - 4;
            if ((length >= 0 && have >= length) || have >= atMost) break;
        }
        // The wait fails on a time-out as well as on a closed connection. Only a closed one ends
        // the loop here; otherwise the deadline decides.
        if (!socket->waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            if (socket->state() != QAbstractSocket::ConnectedState) break;
            continue;
        }
        data += socket->readAll();
    }
    // With a known length, bytes past the body are cut off; without one, the last read may have
    // overshot atMost and is trimmed to it.
    if (headEnd >= 0) response.body = data.mid(headEnd + 4, length >= 0 ? length : atMost);
    return response;
}

Response get(quint16 port, const QByteArray& path, qsizetype atMost = 1 << 20) {
    // Opens a new connection for each call. The path goes into the request line unescaped, which
    // the tests of refused paths depend on.
    return fetchRaw(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", nullptr, atMost);
}

QString scriptVariable(const QString& script, const QString& name) {
    // For var myname="a,b"; this returns a,b. Without a match the capture is empty, and the
    // comparisons of the split lists then fail.
    const QRegularExpression declaration(QStringLiteral("var %1=\"([^\"]*)\";").arg(name));
    return declaration.match(script).captured(1);
}

// Every 188th byte is a sync byte, from the first on.
bool isWholeTsPackets(const QByteArray& bytes) {
    // Without this check an empty body would pass, since the loop would have nothing to look at.
    // An incomplete packet at the end is tolerated: of 28300 bytes, 150 packets are checked and
    // the last 100 bytes are not.
    if (bytes.size() < 188) return false;
    for (qsizetype at = 0; at + 188 <= bytes.size(); at += 188)
        if (bytes[at] != 0x47) return false;
    return true;
}

// The tests of this suite share one station, started before the first and destroyed after the
// last, so none of them may change or stop it.
class StationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { station = std::make_unique<LiveStation>(); }
    static void TearDownTestSuite() { station.reset(); }
    // A fatal failure in SetUp keeps the test body from running, so a station that did not start
    // is reported with its own error text and not as a failed request.
    void SetUp() override { ASSERT_TRUE(station->ok()) << station->errorString().toStdString(); }

    static std::unique_ptr<LiveStation> station;
};
std::unique_ptr<LiveStation> StationTest::station;

TEST_F(StationTest, CatalogueIsGb2312WithTheDemoChannels) {
    const Response r = get(station->port(), "/ferndrop/updata/tv/data.js");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(header(r, "content-type"), "application/javascript; charset=gb2312");
    // "测" in GB2312: the bytes are the Chinese encoding, not UTF-8.
    EXPECT_TRUE(r.body.contains("\xB2\xE2"));

    // GB18030 contains GB2312, so it decodes the same bytes. The text is stored as a QString at
    // once because the decoding happens in that conversion; hasError() would have nothing to
    // report before it.
    QStringDecoder decoder("GB18030");
    const QString script = decoder.decode(r.body);
    ASSERT_FALSE(decoder.hasError());

    // The script holds two parallel lists: the name at one index belongs to the address at the
    // same index of myurl. The placeholder at index 0 is therefore paired with "-".
    const QStringList names = scriptVariable(script, "myname").split(',');
    const QStringList expectedNames = {
        LiveStation::placeholderName(), LiveStation::hlsChannelName(0),
        LiveStation::hlsChannelName(1), LiveStation::tsChannelName(0),
        LiveStation::deadChannelName()};
    EXPECT_EQ(names, expectedNames);
    // Written out here, so that a wrong name in LiveStation cannot agree with itself in the
    // comparison above.
    EXPECT_EQ(names.value(1), QStringLiteral("测试彩条台"));
    EXPECT_EQ(names.value(3), QStringLiteral("直播信号台(TS)"));

    const QStringList urls = scriptVariable(script, "myurl").split(',');
    const QStringList expectedUrls = {"-", station->hlsUrl(0), station->hlsUrl(1),
                                      station->tsUrl(0), station->deadUrl()};
    EXPECT_EQ(urls, expectedUrls);
}

TEST_F(StationTest, HlsPlaylistAndSegmentsAreServed) {
    for (int channel = 0; channel < 2; ++channel) {
        const QByteArray base = "/hls/" + QByteArray::number(channel) + "/";
        const Response playlist = get(station->port(), base + "index.m3u8");
        ASSERT_EQ(playlist.status, 200) << "channel " << channel;
        EXPECT_EQ(header(playlist, "content-type"), "application/vnd.apple.mpegurl");
        EXPECT_TRUE(playlist.body.startsWith("#EXTM3U"));
        EXPECT_GE(playlist.body.count("#EXTINF"), 2);

        // The newest segment: the oldest may already be deleted by the time we ask.
        QByteArray segment;
        // The last match is kept, because a live playlist lists its segments from oldest to
        // newest.
        for (const QByteArray& line : playlist.body.split('\n'))
            if (line.endsWith(".ts")) segment = line.trimmed();
        ASSERT_FALSE(segment.isEmpty());
        const Response media = get(station->port(), base + segment);
        ASSERT_EQ(media.status, 200) << segment.constData();
        EXPECT_EQ(header(media, "content-type"), "video/mp2t");
        EXPECT_TRUE(isWholeTsPackets(media.body));
    }
}

TEST_F(StationTest, LiveTsStartsWithAProgramTableAndStaysAligned) {
    // 150 packets, 28200 bytes. The stream has no end of its own, so this limit is what makes the
    // fetch return.
    const qsizetype wanted = 188 * 150;
    const Response r = get(station->port(), "/ts/0", wanted);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(header(r, "content-type"), "video/mp2t");
    ASSERT_GE(r.body.size(), wanted);
    EXPECT_TRUE(isWholeTsPackets(r.body));
    // A joiner begins at a PAT (PID 0, payload unit start).
    EXPECT_EQ(r.body[1] & 0x5f, 0x40);
    // The low eight bits of the PID. The mask 0x5f above keeps the payload start bit (0x40) and
    // the five high PID bits, and ignores the error and priority bits; 0x40 followed by 0x00 is
    // thus a start in PID 0.
    EXPECT_EQ(r.body[2], 0x00);
}

TEST_F(StationTest, PersistentConnectionCarriesSeveralRequests) {
    // Declared outside the loop, so fetchRaw connects on the first pass and sends the later
    // requests on the same connection while it stays open.
    QTcpSocket socket;
    for (const QByteArray path : {"/hls/0/index.m3u8", "/nothing", "/hls/1/index.m3u8"}) {
        const Response r =
            fetchRaw(station->port(), "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n", &socket);
        EXPECT_EQ(r.status, path == QByteArray("/nothing") ? 404 : 200) << path.constData();
    }
}

TEST_F(StationTest, OnlyItsOwnPathsAreServed) {
    // Each would reach an existing file if the path were taken apart naively.
    const char* refused[] = {
        "/",
        "/index.m3u8",
        "/hls/0/../1/index.m3u8",
        "/hls/../hls/0/index.m3u8",
        "/hls/0/..%2F1%2Findex.m3u8",
        "/hls/0/%2e%2e/1/index.m3u8",
        "/hls/0/",
        "/hls/2/index.m3u8",
        "/hls/00x/index.m3u8",
        "/hls/0/index.m3u8.tmp",
        "/ts/1",
        "/ts/",
        "/ts/0/x",
        "/ferndrop/updata/tv/data.js/",
        "/FERNDROP/updata/tv/data.js",
        "/hls/dead/index.m3u8",
    };
    for (const char* path : refused) EXPECT_EQ(get(station->port(), path).status, 404) << path;

    EXPECT_EQ(fetchRaw(station->port(), "GARBAGE\r\n\r\n").status, 400);
    // The path is one that GET is served, so the refusal can only come from the method.
    EXPECT_EQ(fetchRaw(station->port(), "POST /hls/0/index.m3u8 HTTP/1.1\r\n\r\n").status, 405);
}

TEST(StationWithoutCatalogue, CataloguePathIsNotFound) {
    LiveStation station(
        LiveStation::Options{.hlsChannels = 1, .tsChannels = 0, .catalogue = false});
    ASSERT_TRUE(station.ok()) << station.errorString().toStdString();
    EXPECT_EQ(get(station.port(), "/ferndrop/updata/tv/data.js").status, 404);
    // Shows that the station does serve, so the 404 above comes from the catalogue being switched
    // off.
    EXPECT_EQ(get(station.port(), "/hls/0/index.m3u8").status, 200);
}

// The encoders that a station process started, read from /proc.
QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    // The kernel lists children per thread, so each thread is read to find an encoder whichever
    // thread started it.
    const QStringList tasks = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs);
    for (const QString& task : tasks) {
        QFile file(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task));
        // Passes over "." and "..", which entryList also returns, and threads that ended since the
        // listing.
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& id : file.readAll().split(' '))
            if (id.trimmed().toLongLong() > 0) children << id.trimmed().toLongLong();
    }
    return children;
}

// A process that has ended but was not yet reaped (state Z) counts as gone, as does one without a
// stat file. The state follows the name in brackets, as in "1234 (ffmpeg) S"; the last ')' is
// sought because a name may contain one itself.
bool isAlive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype afterName = text.lastIndexOf(')');
    return afterName > 0 && text.mid(afterName + 2, 1) != "Z";
}

enum class StopBy { StdinClosed, Sigterm, Sigint };

class StationStop : public ::testing::TestWithParam<StopBy> {};

TEST_P(StationStop, EndsWithItsEncoders) {
    // Declared before the process, so it is destroyed after it: when an assertion ends the test
    // early, QProcess kills the station before its folder is removed.
    QTemporaryDir dir;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(QUORVANE_BINARY_DIR "/quorvane-station"),
                  {"--dir", dir.path(), "--channels", "1", "--ts-channels", "1"});
    ASSERT_TRUE(process.waitForStarted(10000));
    QByteArray out;
    const QDeadlineTimer deadline(30000);
    // The line may arrive in pieces. The loop also ends when the station exits, so a failed start
    // does not use up the whole deadline.
    while (!out.contains('\n') && !deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(500);
        out += process.readAllStandardOutput();
    }
    ASSERT_TRUE(out.startsWith("READY ")) << out.constData();

    // Read while the station still runs, since its entry in /proc goes away with it. One HLS and
    // one TS channel make two encoders; an unexpected empty list would let the last check pass
    // without looking at anything.
    const QList<qint64> encoders = childrenOf(process.processId());
    ASSERT_EQ(encoders.size(), 2);

    switch (GetParam()) {
        case StopBy::StdinClosed:
            process.closeWriteChannel();
            break;
        case StopBy::Sigterm:
            ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
            break;
        case StopBy::Sigint:
            ::kill(static_cast<pid_t>(process.processId()), SIGINT);
            break;
    }
    ASSERT_TRUE(process.waitForFinished(10000));
    // A signal left to its default action would count as CrashExit, so this holds only if the
    // station handles the signal and leaves by itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    // Checked without a further wait: the encoders must be gone by the time the station has
    // exited.
    for (qint64 encoder : encoders) EXPECT_FALSE(isAlive(encoder)) << "ffmpeg " << encoder;
}

INSTANTIATE_TEST_SUITE_P(Signals, StationStop,
                         ::testing::Values(StopBy::StdinClosed, StopBy::Sigterm, StopBy::Sigint));

// The given frames of a source's pictures, as 8-bit grey, rendered as fast as ffmpeg can.
QList<QByteArray> sourceFrames(const ChannelSource& source, const QList<int>& frames) {
    // Frames 0 and 50 give "eq(n,0)+eq(n,50)", which is non-zero for just those two. The pictures
    // come out in stream order, so the list must be ascending and without repeats for the results
    // to match it by index.
    QStringList picked;
    for (int n : frames) picked << QStringLiteral("eq(n,%1)").arg(n);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error", "-nostdin", "-f", "lavfi", "-i",
                  videoGraph(source), "-vf", QStringLiteral("select='%1'").arg(picked.join('+')),
                  "-fps_mode", "passthrough", "-frames:v", QString::number(frames.size()), "-f",
                  "rawvideo", "-pix_fmt", "gray", "pipe:1"});
    // A time-out gives an empty list, which the caller notices by counting the pictures.
    if (!ffmpeg.waitForFinished(100000)) return {};
    const QByteArray all = ffmpeg.readAllStandardOutput();
    const QStringList size = source.size.split('x');
    // Grey has one byte per pixel, so a size of 640x360 makes 230400 bytes per picture. A size
    // that cannot be read gives 0, and the loop below must then not run, as its step would be 0 as
    // well.
    const qsizetype bytes = size.value(0).toLongLong() * size.value(1).toLongLong();
    QList<QByteArray> out;
    for (qsizetype at = 0; bytes > 0 && at + bytes <= all.size(); at += bytes)
        out << all.mid(at, bytes);
    return out;
}

// The standard deviation of the grey values: 0 for a flat picture, 50 for one that is half 0 and
// half 100. The frame must not be empty.
double spread(const QByteArray& frame) {
    double sum = 0, squares = 0;
    for (char c : frame) {
        // Plain char may be signed, which would turn a grey of 200 into -56.
        const double v = static_cast<unsigned char>(c);
        sum += v;
        squares += v * v;
    }
    const double mean = sum / frame.size();
    return std::sqrt(squares / frame.size() - mean * mean);
}

// The average distance per pixel: (10, 20) against (12, 16) gives (2 + 4) / 2 = 3. The second
// picture must be at least as long as the first, which must not be empty.
double meanDifference(const QByteArray& a, const QByteArray& b) {
    double sum = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        sum += std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
    return sum / a.size();
}

// The fractal channel keeps moving and keeps its detail however long the station runs: its zoom
// comes round to its first picture, where a zoom without end turned flat within two minutes.
TEST(StationPictures, TheFractalZoomComesRoundForEver) {
    const ChannelSource source = channelSource(1);
    ASSERT_TRUE(source.video.startsWith(QStringLiteral("mandelbrot")));
    // Frames in one round. With 10 frames a second and a round of 4 seconds it would be 40, and
    // the pictures taken would be 0, 1, 20, 80 and 81.
    const int round = kStationFps * kZoomRoundSeconds;
    const QList<QByteArray> f = sourceFrames(source, {0, 1, round / 2, 2 * round, 2 * round + 1});
    ASSERT_EQ(f.size(), 5);
    for (int i = 0; i < f.size(); ++i) EXPECT_GT(spread(f[i]), 20.0) << "flat picture " << i;
    EXPECT_GT(meanDifference(f[0], f[1]), 0.2) << "no movement from one frame to the next";
    EXPECT_GT(meanDifference(f[0], f[2]), 10.0) << "half a round away looks the same";
    EXPECT_LT(meanDifference(f[0], f[3]), 1.0) << "two rounds on is not the first picture";
    // The picture after the return matches as well, so the zoom goes on as it did at the start and
    // does not merely touch its first picture.
    EXPECT_LT(meanDifference(f[1], f[4]), 1.0);
}

TEST(StationOptions, RefusesAnyOtherAddressAndBadCounts) {
    QTemporaryDir dir;
    const QStringList bad[] = {
        {"--dir", dir.path(), "--bind", "0.0.0.0"},
        {"--dir", dir.path(), "--channels", "0"},
        {"--dir", dir.path(), "--catalogue", "maybe"},
        {"--dir", dir.path(), "--size", "1280"},
        {"--dir", dir.path(), "--size", "1281x720"},
        {"--dir", dir.path(), "--size", "8000x8000"},
        {"--dir", dir.path(), "--aspect", "16/9"},
        {"--dir", dir.path(), "--aspect", "16:0"},
        {"--port", "0"},
    };
    for (const QStringList& arguments : bad) {
        QProcess process;
        process.start(QStringLiteral(QUORVANE_BINARY_DIR "/quorvane-station"), arguments);
        // A station that accepted the arguments would keep running, so this wait would time out
        // and fail the test.
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_NE(process.exitCode(), 0) << arguments.join(' ').toStdString();
        EXPECT_FALSE(process.readAllStandardOutput().contains("READY"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Made before the tests run and alive until they end, because the sockets and processes they
    // use expect an application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
