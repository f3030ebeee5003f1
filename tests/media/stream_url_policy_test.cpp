/*
 * Pins down which channel addresses the player accepts and in what form the engine gets them. One
 * parameterized test runs isNetworkStreamUrl() over two tables, the first about schemes and the
 * address form, the second about options and hosts that would open a listening port. Two plain
 * tests then cover the neighbouring steps: playableStreamUrl(), which rewrites an address for the
 * engine, and streamProtocolWhitelist(), which has to agree with the accepted schemes.
 */
#include "platform/media/engine/stream_url_policy.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

struct UrlCase {
    const char* url;
    // The verdict isNetworkStreamUrl() must give, not whether the stream exists: nothing is opened
    // here, so the hosts can be made up.
    bool played;
};

class StreamUrlPolicy : public ::testing::TestWithParam<UrlCase> {};

TEST_P(StreamUrlPolicy, PlaysOnlyNetworkStreams) {
    // The address is printed on failure because the cases have no names of their own.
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
                      UrlCase{"http:/host/x", false}, UrlCase{"httpx://host/x", false},
                      UrlCase{"H\u0130TP://host/x", false}));

// Addresses that would make the player wait for peers instead of connecting
// to a server are refused; UDP and RTP join the multicast group they name, as
// IPTV does, and nothing else (any other address binds the port on every
// interface).
INSTANTIATE_TEST_SUITE_P(
    ListeningModes, StreamUrlPolicy,
    ::testing::Values(
        UrlCase{"srt://0.0.0.0:19444?mode=listener", false},
        UrlCase{"srt://127.0.0.1:19444?mode=rendezvous", false},
        UrlCase{"SRT://host:9000?latency=200&mode=listener", false},
        UrlCase{"srt://host:9000?mode=Caller", false},
        UrlCase{"srt://host:9000?mode=caller&latency=200", true},
        UrlCase{"srt://host:9000?latency=200", true},
        UrlCase{"rtmp://0.0.0.0:1935/live/x listen=1", false},
        UrlCase{"rtmp://0.0.0.0:1935/live/x?rtmp_listen=1", false},
        UrlCase{"rtmp://host/live/x?listen_timeout=10", false},
        UrlCase{"rtmp://host/live/x live=1", true}, UrlCase{"http://0.0.0.0:8080/x?listen", false},
        UrlCase{"http://0.0.0.0:8080/x?a=1&LISTEN=2", false},
        UrlCase{"https://host/x?listen=1#y", false},
        UrlCase{"http://host/listen/x.m3u8?token=listen", true},
        UrlCase{"rtsp://host/x?rtsp_flags=listen", false}, UrlCase{"rtsp://host/x?tcp", true},
        UrlCase{"udp://0.0.0.0:1234?listen=1", false},
        UrlCase{"udp://@239.1.1.1:1234?localaddr=0.0.0.0", true},
        UrlCase{"udp://@239.1.1.1:1234", true}, UrlCase{"udp://224.0.0.1", true},
        UrlCase{"udp://[ff15::1234]:5000", true},
        UrlCase{"udp://user@239.255.255.250:1900/x", true}, UrlCase{"udp://127.0.0.1:1234", false},
        UrlCase{"udp://@:1234", false}, UrlCase{"udp://:1234", false},
        UrlCase{"udp://192.168.1.10:1234", false}, UrlCase{"udp://[::1]:1234", false},
        UrlCase{"udp://iptv.example:1234", false}, UrlCase{"udp://240.0.0.1:1234", false},
        UrlCase{"rtp://239.0.0.1:5004?listen", true}, UrlCase{"rtp://@:5004", false},
        UrlCase{"rtp://10.0.0.1:5004", false}));

// FFmpeg matches protocol names exactly; the engine gets the scheme in lower
// case and the rest as written.
TEST(PlayableStreamUrl, LowersOnlyTheScheme) {
    // The first two addresses change only before "://", so "Host", "App" and the " live=1" option
    // keep their spelling; the third is in lower case already and must come back unchanged. The
    // last two are refused by the suites above, and rewriting the scheme must not make them
    // playable.
    const struct {
        const char* url;
        const char* played;
    } cases[] = {
        {"HTTP://Host/Live.M3U8", "http://Host/Live.M3U8"},
        {"RtMp://host/App/X live=1", "rtmp://host/App/X live=1"},
        {"http://host/x", "http://host/x"},
        {"FILE:///etc/passwd", ""},
        {"srt://0.0.0.0:19444?mode=listener", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playableStreamUrl(QString::fromUtf8(c.url)), QString::fromUtf8(c.played))
            << c.url;
}

// Whatever a channel address may start with, the engine may also open, and
// nothing that reads the local machine.
TEST(StreamProtocolWhitelist, CoversThePlayedSchemesAndNoLocalProtocol) {
    // Split at the commas so that whole names are compared; in the joined text "https" would also
    // count as "http".
    const QStringList protocols = streamProtocolWhitelist().split(',');
    // tcp and tls are not channel schemes, but FFmpeg opens them beneath http, https and others
    // and checks them against the same list.
    for (const char* scheme : {"http", "https", "mmsh", "mmst", "rtsp", "rtmp", "rtmps", "rtmpt",
                               "udp", "rtp", "srt", "tcp", "tls"})
        EXPECT_TRUE(protocols.contains(scheme)) << scheme;
    // gopher, ftp and sftp do reach servers, yet they are held out too, as no accepted address
    // uses them.
    for (const char* local : {"file", "pipe", "fd", "subfile", "concat", "concatf", "data", "cache",
                              "async", "unix", "gopher", "ftp", "sftp"})
        EXPECT_FALSE(protocols.contains(local)) << local;
}

}  // namespace
