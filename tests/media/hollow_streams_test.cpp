// Answers that open as a stream and end at once, with no picture shown and no sound played: an
// MP4 whose tracks keep their data in another file (FFmpeg leaves such tracks empty), the same
// as an HLS channel's segment, an empty answer, an MP4 without tracks. The player has not
// played such a channel: it says it cannot play it and stops asking the server, both when the
// channel is asked for and when a channel that played drops and its server answers so.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cstdio>
#include <memory>

#include "fixtures/http_test_server.h"
#include "fixtures/live_recordings.h"
#include "player_test_support.h"

namespace {

// More requests than this for a channel that never shows a frame are a loop.
constexpr int kMostRequests = 60;
// Longer than the longest pause between two tries of a channel that dropped.
constexpr int kLongerThanARetryPauseMs = 5000;

const QString kChannel = QStringLiteral("/live/5");

// ffmpeg with a test picture and a tone as its input, then the options (split at spaces) and
// the files it writes.
bool recordTestPicture(const QString& options, const QStringList& files) {
    const QString input = QStringLiteral(
        "-hide_banner -loglevel error -nostdin -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi "
        "-i sine=frequency=440:sample_rate=48000 -c:v libx264 -preset ultrafast -c:a aac ");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), (input + options).split(' ') + files);
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

// Two seconds, as ffmpeg writes an MP4 with its index in front.
QByteArray recordedMp4(const QString& folder) {
    const QString file = QDir(folder).filePath(QStringLiteral("recorded.mp4"));
    if (!recordTestPicture(QStringLiteral("-t 2 -movflags +faststart"), {file})) return {};
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// A live HLS recording of 40 segments of a second, in folder.
bool recordHls(const QString& folder) {
    return recordTestPicture(
        QStringLiteral("-t 40 -g 25 -f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename"),
        {folder + "/s%03d.ts", folder + "/index.m3u8"});
}

QByteArray be32(quint32 v) {
    QByteArray bytes(4, '\0');
    qToBigEndian(v, bytes.data());
    return bytes;
}

QByteArray box(const char* type, const QByteArray& content) {
    return be32(quint32(8 + content.size())) + QByteArray(type, 4) + content;
}

// A data reference whose one entry is a Macintosh alias to a file elsewhere (flags 0: the
// data is not in this file), laid out as FFmpeg's MOV reader reads one.
QByteArray drefElsewhere() {
    const QByteArray volume = "Archive", name = "picture.mov";
    const QByteArray path = "Archive:footage:picture.mov";
    QByteArray alias(10, '\0');
    alias += char(volume.size()) + volume.leftJustified(27, '\0');
    alias += QByteArray(12, '\0');
    alias += char(name.size()) + name.leftJustified(63, '\0');
    alias += QByteArray(16, '\0');
    alias += QByteArray("\xff\xff\xff\xff", 4);  // levels from and to: unknown
    alias += QByteArray(16, '\0');
    alias += QByteArray("\x00\x02", 2) + QByteArray("\x00", 1) + char(path.size()) + path;
    if (path.size() % 2) alias += '\0';
    alias += QByteArray("\xff\xff\x00\x00", 4);  // the end of the extra records
    return box("dref", be32(0) + be32(1) + box("alis", be32(0) + alias));
}

struct Mp4Change {
    bool dataElsewhere = false;  // every track's data reference names another file
    bool noTracks = false;
};

// The boxes in mp4[from, to) with the change made, every container on the way resized.
QByteArray changedBoxes(const QByteArray& mp4, qsizetype from, qsizetype to,
                        const Mp4Change& change) {
    QByteArray out;
    for (qsizetype at = from; at + 8 <= to;) {
        const quint32 size = qFromBigEndian<quint32>(mp4.constData() + at);
        if (size < 8 || at + size > to) return {};
        const QByteArray type = mp4.mid(at + 4, 4);
        if (type == "trak" && change.noTracks) {
            // left out
        } else if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" ||
                   type == "dinf") {
            out += box(type.constData(), changedBoxes(mp4, at + 8, at + size, change));
        } else if (type == "dref" && change.dataElsewhere) {
            out += drefElsewhere();
        } else {
            out += mp4.mid(at, size);
        }
        at += size;
    }
    return out;
}

// The MP4 with the change made to its index (which must come before its data): the chunk
// offsets move by what the index grew.
QByteArray changedMp4(const QByteArray& mp4, const Mp4Change& change) {
    const qsizetype moov = mp4.indexOf("moov") - 4;
    const qsizetype mdat = mp4.indexOf("mdat") - 4;
    if (moov < 0 || mdat < moov) return {};
    const quint32 moovSize = qFromBigEndian<quint32>(mp4.constData() + moov);
    QByteArray index = changedBoxes(mp4, moov, moov + moovSize, change);
    const qint64 growth = index.size() - qint64(moovSize);
    for (qsizetype stco = index.indexOf("stco"); stco >= 0;
         stco = index.indexOf("stco", stco + 4)) {
        const quint32 count = qFromBigEndian<quint32>(index.constData() + stco + 8);
        for (quint32 i = 0; i < count; ++i) {
            char* offset = index.data() + stco + 12 + 4 * i;
            qToBigEndian(quint32(qFromBigEndian<quint32>(offset) + growth), offset);
        }
    }
    return mp4.left(moov) + index + mp4.mid(moov + moovSize);
}

// What ffprobe reads of the file: per stream, "<type>,<packets>".
QStringList probedPackets(const QString& folder, const QByteArray& mp4) {
    const QString file = QDir(folder).filePath(QStringLiteral("probed.mp4"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(mp4) != mp4.size())
        return {QStringLiteral("?")};
    out.close();
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-count_packets", "-show_entries",
                   "stream=codec_type,nb_read_packets", "-of", "csv=p=0", file});
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0) return {QStringLiteral("?")};
    return QString::fromLatin1(ffprobe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// No packet read from any stream (ffprobe says N/A where it could not even start one).
bool readsNothing(const QStringList& streams) {
    for (const QString& stream : streams)
        if (!stream.endsWith(QLatin1String(",0")) && !stream.endsWith(QLatin1String(",N/A")))
            return false;
    return true;
}

struct Hollow {
    QByteArray dataElsewhere;  // an MP4 whose two tracks have no data
    QByteArray noTracks;
    QString probed;  // what ffprobe read of each, for a failure's message
};

// Made once for the run, and checked: ffprobe reads packets of both tracks of the recording,
// finds the same tracks in the first with not one packet, and no track in the second.
const Hollow& hollowMp4s() {
    static const Hollow made = [] {
        QTemporaryDir dir;
        Hollow hollow;
        const QByteArray mp4 = recordedMp4(dir.path());
        const QStringList recorded = probedPackets(dir.path(), mp4);
        hollow.probed = recorded.join(' ');
        if (recorded.size() != 2 || readsNothing(recorded.mid(0, 1)) ||
            readsNothing(recorded.mid(1)))
            return hollow;
        Mp4Change elsewhere;
        elsewhere.dataElsewhere = true;
        const QByteArray empty = changedMp4(mp4, elsewhere);
        const QStringList emptyStreams = probedPackets(dir.path(), empty);
        hollow.probed += " / " + emptyStreams.join(' ');
        if (emptyStreams.size() == 2 && readsNothing(emptyStreams)) hollow.dataElsewhere = empty;
        Mp4Change none;
        none.noTracks = true;
        const QByteArray bare = changedMp4(mp4, none);
        const QStringList bareStreams = probedPackets(dir.path(), bare);
        hollow.probed += " / " + bareStreams.join(' ');
        if (!bare.isEmpty() && bareStreams.isEmpty()) hollow.noTracks = bare;
        return hollow;
    }();
    return made;
}

// One way of answering at the channel's address with a stream that ends at once; returns
// every path it serves.
struct HollowCase {
    const char* name;
    QStringList (*serve)(HttpTestServer& server, const QString& path);
};

void PrintTo(const HollowCase& c, std::ostream* out) { *out << c.name; }

QStringList serveMp4(HttpTestServer& server, const QString& path, const QByteArray& mp4) {
    server.respond(path, 200, {{"Content-Type", "video/mp4"}}, mp4);
    return {path};
}

const HollowCase kCases[] = {
    {"Mp4WithItsDataElsewhere",
     [](HttpTestServer& server, const QString& path) {
         return serveMp4(server, path, hollowMp4s().dataElsewhere);
     }},
    // A live playlist (FFmpeg waits for more segments before it ends the stream).
    {"HlsWhoseFirstSegmentHasItsDataElsewhere",
     [](HttpTestServer& server, const QString& path) {
         QStringList paths{path};
         QByteArray playlist =
             "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n";
         for (int i = 0; i < 3; ++i) {
             const QString segment = QStringLiteral("/hollow/%1.mp4").arg(i);
             serveMp4(server, segment, hollowMp4s().dataElsewhere);
             paths << segment;
             playlist += "#EXTINF:2.000,\n" + segment.toUtf8() + "\n";
         }
         server.respond(path, 200, {{"Content-Type", "application/vnd.apple.mpegurl"}}, playlist);
         return paths;
     }},
    {"EmptyAnswer",
     [](HttpTestServer& server, const QString& path) {
         server.respond(path, 200, {{"Content-Type", "video/mp2t"}}, {});
         return QStringList{path};
     }},
    {"Mp4WithoutTracks",
     [](HttpTestServer& server, const QString& path) {
         return serveMp4(server, path, hollowMp4s().noTracks);
     }},
};

quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

int requestsFor(const HttpTestServer& server, const QStringList& paths) {
    int n = 0;
    for (const QString& path : paths) n += server.requestCount(path);
    return n;
}

// Waits until the player gives the channel up, then that the server is asked nothing more.
void expectGivenUpWithinBudget(PlayerUnderTest& t, const HttpTestServer& server,
                               const QStringList& paths) {
    const bool settled = t.waitForSettledFailure(120000);
    const int requests = requestsFor(server, paths);
    std::printf("[ info ] %d requests until it gave up\n", requests);
    ASSERT_TRUE(settled) << requests << " requests, " << t.player->statusText().toStdString();
    EXPECT_EQ(t.player->playState(), PlayState::Ready);
    EXPECT_EQ(t.player->statusText(), QStringLiteral("无法播放该频道"));
    EXPECT_LE(requests, kMostRequests);
    QTest::qWait(kLongerThanARetryPauseMs);
    EXPECT_EQ(requestsFor(server, paths), requests) << "asked again after giving up";
}

class HollowStream : public ::testing::TestWithParam<HollowCase> {
protected:
    void SetUp() override {
        ASSERT_FALSE(hollowMp4s().dataElsewhere.isEmpty() || hollowMp4s().noTracks.isEmpty())
            << "ffprobe read " << hollowMp4s().probed.toStdString();
    }
};

TEST_P(HollowStream, AskedForIsGivenUp) {
    HttpTestServer server;
    const QStringList paths = GetParam().serve(server, kChannel);
    PlayerUnderTest t;
    t.player->setURL(server.url(kChannel));
    expectGivenUpWithinBudget(t, server, paths);
    EXPECT_FALSE(t.states.contains(PlayState::Playing));
}

TEST_P(HollowStream, AnsweredOnceTheChannelDroppedIsGivenUp) {
    QTemporaryDir dir;
    ASSERT_TRUE(recordHls(dir.path()));
    const quint16 port = freePort();
    ASSERT_NE(port, 0);
    auto first = std::make_unique<HttpTestServer>(port);
    auto recordings = std::make_unique<LiveRecordings>(*first);
    ASSERT_TRUE(recordings->addHls({kChannel}, dir.path(), "/seg/", 0))
        << recordings->errorString().toStdString();
    PlayerUnderTest t;
    t.player->setURL(first->url(kChannel));
    ASSERT_TRUE(t.waitForState(PlayState::Playing)) << t.player->statusText().toStdString();

    // Its server goes away (the channel drops and is opened again) and comes back with nothing
    // to play.
    recordings.reset();
    first.reset();
    // A live channel has no end: its server going away is a drop, whether FFmpeg says it
    // reconnects or its stream just ends.
    const bool reconnecting = t.waitForState(PlayState::Reconnecting);
    EXPECT_FALSE(t.states.contains(PlayState::MediaEnded));
    ASSERT_TRUE(reconnecting) << "state " << t.player->playState() << ", "
                              << t.player->statusText().toStdString();
    HttpTestServer server(port);
    const QStringList paths = GetParam().serve(server, kChannel);
    expectGivenUpWithinBudget(t, server, paths);
}

INSTANTIATE_TEST_SUITE_P(Answers, HollowStream, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
