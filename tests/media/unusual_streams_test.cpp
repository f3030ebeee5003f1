// What the viewer is told about streams that are not an ordinary picture with sound: a channel
// with sound only says so over the black picture while it plays, and a server that takes the
// connection but never sends a stream ends in the time-out text, whether it says nothing at
// all or sends a byte now and then.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "fixtures/http_test_server.h"
#include "player_test_support.h"

namespace {

// Twenty seconds of a tone in MPEG-TS, as ffmpeg makes it.
QByteArray soundOnlyStream() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tone.ts"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-nostdin", "-f",
                                            "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                                            "-t", "20", "-c:a", "aac", "-f", "mpegts", file});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) return {};
    QFile out(file);
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

TEST(SoundOnlyChannel, PlaysAndSaysItHasOnlySound) {
    const QByteArray stream = soundOnlyStream();
    ASSERT_FALSE(stream.isEmpty()) << "ffmpeg made no stream";
    HttpTestServer server;
    server.respond(QStringLiteral("/radio.ts"), 200, {{"Content-Type", "video/mp2t"}}, stream);
    PlayerUnderTest t;
    t.player->setURL(server.url(QStringLiteral("/radio.ts")));
    ASSERT_TRUE(t.waitForState(PlayState::Playing)) << t.player->statusText().toStdString();
    EXPECT_EQ(t.player->statusText(), QStringLiteral("此频道只有声音"));
}

struct SilentServerCase {
    const char* name;
    void (*serve)(HttpTestServer& server, const QString& path);
};

class SilentServer : public ::testing::TestWithParam<SilentServerCase> {};

TEST_P(SilentServer, EndsInTheTimeOutText) {
    HttpTestServer server;
    const QString path = QStringLiteral("/live.ts");
    GetParam().serve(server, path);
    PlayerUnderTest t;
    t.player->setURL(server.url(path));
    ASSERT_TRUE(t.waitForSettledFailure(40000)) << t.player->statusText().toStdString();
    EXPECT_EQ(t.player->statusText(), QStringLiteral("连接超时，无法播放该频道"));
    EXPECT_GE(server.requestCount(path), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, SilentServer,
    ::testing::Values(SilentServerCase{"NeverAnswers",
                                       [](HttpTestServer& server, const QString& path) {
                                           server.hang(path);
                                       }},
                      SilentServerCase{"SendsAByteEveryTenSeconds",
                                       [](HttpTestServer& server, const QString& path) {
                                           server.respondSlowly(
                                               path, 200, {{"Content-Type", "video/mp2t"}},
                                               QByteArray(4096, '\x47'), 1, 10000);
                                       }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
