#include <gtest/gtest.h>

#include <QStringList>

#include "platform/media/stream_url_policy.h"

namespace {

struct UrlCase {
    const char* url;
    bool played;
};

class StreamUrlPolicy : public ::testing::TestWithParam<UrlCase> {};

TEST_P(StreamUrlPolicy, PlaysOnlyNetworkStreams) {
    EXPECT_EQ(isNetworkStreamUrl(QString::fromUtf8(GetParam().url)), GetParam().played)
        << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, StreamUrlPolicy,
    ::testing::Values(UrlCase{"http://127.0.0.1/live.m3u8", true},
                      UrlCase{"HTTPS://example.org/a.ts", true}, UrlCase{"mms://host/x", true},
                      UrlCase{"mmsh://host/x", true}, UrlCase{"MmSt://host/x", true},
                      UrlCase{"rtsp://host/x", true}, UrlCase{"rtsps://host/x", true},
                      UrlCase{"rtmp://host/app/x", true}, UrlCase{"rtmps://host/x", true},
                      UrlCase{"rtmpt://host/x", true}, UrlCase{"udp://239.0.0.1:1234", true},
                      UrlCase{"rtp://239.0.0.1:5004", true}, UrlCase{"srt://host:9000", true},
                      UrlCase{"file:///etc/passwd", false}, UrlCase{"FILE:///etc/passwd", false},
                      UrlCase{"av://lavfi:testsrc", false}, UrlCase{"lavfi://testsrc", false},
                      UrlCase{"lavfi:testsrc", false}, UrlCase{"memory://abc", false},
                      UrlCase{"ffmpeg://http://host/x", false},
                      UrlCase{"edl://http://host/x", false}, UrlCase{"", false},
                      UrlCase{"channel.m3u8", false}, UrlCase{"/tmp/channel.ts", false},
                      UrlCase{"http://", false}, UrlCase{" http://host/x", false},
                      UrlCase{"http:/host/x", false}, UrlCase{"httpx://host/x", false}));

// Whatever a channel address may start with, the engine may also open, and
// nothing that reads the local machine.
TEST(StreamProtocolWhitelist, CoversThePlayedSchemesAndNoLocalProtocol) {
    const QStringList protocols = streamProtocolWhitelist().split(',');
    for (const char* scheme : {"http", "https", "mmsh", "mmst", "rtsp", "rtmp", "rtmps", "rtmpt",
                               "udp", "rtp", "srt", "tcp", "tls"})
        EXPECT_TRUE(protocols.contains(scheme)) << scheme;
    for (const char* local : {"file", "pipe", "fd", "subfile", "concat", "concatf", "data", "cache",
                              "async", "unix", "gopher", "ftp", "sftp"})
        EXPECT_FALSE(protocols.contains(local)) << local;
}

}  // namespace
