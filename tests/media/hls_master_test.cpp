// Channels that are HLS master playlists: the program reads the master itself and the engine
// is handed one media playlist, so a master naming thousands of variants costs one of them,
// and a variant's sound in an audio group of its own plays with it.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "fixtures/http_test_server.h"
#include "fixtures/live_recordings.h"
#include "player_test_support.h"

namespace {

const HttpTestServer::Headers kPlaylistType{{"Content-Type", "application/vnd.apple.mpegurl"}};

TEST(MasterPlaylist, OfTenThousandVariantsOnlyOneIsAskedFor) {
    HttpTestServer server;
    QByteArray master = "#EXTM3U\n";
    QStringList variantPaths;
    for (int i = 1; i <= 10000; ++i) {
        const QString path = QStringLiteral("/v%1.m3u8").arg(i);
        master += "#EXT-X-STREAM-INF:BANDWIDTH=" + QByteArray::number(i * 1000) + "\n" +
                  path.toUtf8() + "\n";
        server.respond(path, 302, {{"Location", station().hlsUrl(0).toUtf8()}}, {});
        variantPaths << path;
    }
    server.respond("/master.m3u8", 200, kPlaylistType, master);
    PlayerUnderTest t;
    t.player->setURL(server.url("/master.m3u8"));
    ASSERT_TRUE(t.waitForState(PlayState::Playing)) << t.player->statusText().toStdString();
    QTest::qWait(3000);
    QSet<QString> asked;
    for (const QString& path : variantPaths)
        if (server.requestCount(path) > 0) asked << path;
    EXPECT_EQ(asked.size(), 1) << "variants asked for";
    // The engine's open, which finds no demuxer it may read the answer with, and the program's.
    EXPECT_LE(server.requestCount("/master.m3u8"), 3);
    EXPECT_GT(t.player->variantBandwidth(), 0);
    EXPECT_EQ(t.player->playState(), PlayState::Playing);
}

// A live HLS recording made by ffmpeg: pictures only, or sound only.
bool makeRecording(const QString& folder, bool picture) {
    QDir().mkpath(folder);
    QStringList args{"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i"};
    if (picture)
        args << "testsrc2=size=320x240:rate=25"
             << "-c:v"
             << "libx264"
             << "-preset"
             << "ultrafast"
             << "-g"
             << "25"
             << "-pix_fmt"
             << "yuv420p";
    else
        args << "sine=frequency=440:sample_rate=48000"
             << "-c:a"
             << "aac"
             << "-b:a"
             << "64k";
    args << "-t"
         << "40"
         << "-f"
         << "hls"
         << "-hls_time"
         << "1"
         << "-hls_list_size"
         << "0"
         << "-hls_segment_filename" << folder + "/s%03d.ts" << folder + "/index.m3u8";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", args);
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

TEST(MasterPlaylist, PlaysAVariantInTheMiddleWithTheSoundOfItsAudioGroup) {
    QTemporaryDir dir;
    ASSERT_TRUE(makeRecording(dir.path() + "/video", true));
    ASSERT_TRUE(makeRecording(dir.path() + "/audio", false));
    HttpTestServer server;
    LiveRecordings recordings(server);
    ASSERT_TRUE(recordings.addHls({"/video/index.m3u8"}, dir.path() + "/video", "/video/", 0))
        << recordings.errorString().toStdString();
    ASSERT_TRUE(recordings.addHls({"/audio/index.m3u8"}, dir.path() + "/audio", "/audio/", 0))
        << recordings.errorString().toStdString();
    server.respond("/live/7", 200, kPlaylistType,
                   "#EXTM3U\n"
                   "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"sound\",NAME=\"zh\",DEFAULT=YES,"
                   "URI=\"/audio/index.m3u8\"\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=4000000,AUDIO=\"sound\"\n/high.m3u8\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=400000,AUDIO=\"sound\"\n/low.m3u8\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=1200000,AUDIO=\"sound\"\n/video/index.m3u8\n");
    PlayerUnderTest t;
    t.player->setURL(server.url("/live/7"));
    ASSERT_TRUE(t.waitForState(PlayState::Playing)) << t.player->statusText().toStdString();
    // Whether it starts in the middle or, after a fast link, at the top (which is missing
    // here), it plays the middle one and never asks for the lowest.
    EXPECT_EQ(t.player->variantBandwidth(), 1200000);
    EXPECT_EQ(server.requestCount("/low.m3u8"), 0);
    EXPECT_TRUE(t.player->engineProperty("path").endsWith("/video/index.m3u8"))
        << t.player->engineProperty("path").toStdString();
    // Picture and sound through the player's relay (see link_relay_test.cpp).
    const QUrl proxy(t.player->engineProperty("http-proxy"));
    EXPECT_EQ(proxy.host(), "127.0.0.1") << proxy.toString().toStdString();
    EXPECT_FALSE(proxy.password().isEmpty()) << "the relay serves anyone who asks";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !t.player->engineProperty("audio-codec-name").isEmpty(); }, 10000))
        << "no sound track";
    const double soundAt = t.player->engineProperty("audio-pts").toDouble();
    QTest::qWait(1500);
    EXPECT_GT(t.player->engineProperty("audio-pts").toDouble(), soundAt + 0.5)
        << "the sound does not advance";
    EXPECT_GE(server.requestCount("/audio/index.m3u8"), 1);
}

TEST(MasterPlaylist, ThatIsNoPlaylistAfterAllEndsAsAChannelThatCannotPlay) {
    HttpTestServer server;
    server.respond("/odd", 200, kPlaylistType, "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=9\n");
    PlayerUnderTest t;
    t.player->setURL(server.url("/odd"));
    EXPECT_TRUE(t.waitForSettledFailure(15000));
    EXPECT_EQ(t.player->statusText(), QStringLiteral("无法播放该频道"));
}

}  // namespace
