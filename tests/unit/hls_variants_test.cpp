// A master playlist read by the program, and the bit rate chosen from what the link carries.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/media/channel/hls_playlist.h"
#include "platform/media/channel/variant_chooser.h"

namespace {

const QUrl kBase("http://tv.example/live/7/master.m3u8?token=1");

TEST(HlsPlaylist, TellsMasterFromMediaFromAnythingElse) {
    struct Case {
        const char* text;
        HlsPlaylist::Kind kind;
    };
    const Case cases[] = {
        {"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8\n", HlsPlaylist::Kind::Master},
        {"\xEF\xBB\xBF  #EXTM3U\r\n#EXT-X-STREAM-INF:BANDWIDTH=1\r\na.m3u8\r\n",
         HlsPlaylist::Kind::Master},
        {"#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\ns1.ts\n", HlsPlaylist::Kind::Media},
        {"#EXTM3U\n#EXTINF:-1,Channel\nhttp://elsewhere/x.ts\n", HlsPlaylist::Kind::Media},
        {"G@\x11\x10", HlsPlaylist::Kind::NotAPlaylist},
        {"", HlsPlaylist::Kind::NotAPlaylist},
        {"#EXTM3UX\n", HlsPlaylist::Kind::NotAPlaylist},
    };
    for (const Case& c : cases) EXPECT_EQ(readHlsPlaylist(c.text, kBase).kind, c.kind) << c.text;
}

TEST(HlsPlaylist, KeepsPlayableVariantsLowestFirstWithTheirSound) {
    const QByteArray master =
        "#EXTM3U\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"en\",URI=\"audio/en.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"zh\",DEFAULT=YES,URI=\"audio/zh.m3u8\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=4000000,RESOLUTION=1920x1080,CODECS=\"avc1.640028,mp4a.40.2\","
        "AUDIO=\"aud\"\n"
        "hi/index.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=400000,RESOLUTION=426x240\n"
        "/abs/lo.m3u8\n"
        "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=90000,URI=\"iframes.m3u8\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS=\"mp4a.40.2\"\n"
        "sound-only.m3u8\n"
        "#EXT-X-STREAM-INF:RESOLUTION=640x360\n"
        "no-bandwidth.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=1200000\n"
        "http://other.example/mid.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=1200000\n"
        "same-rate-again.m3u8\n";
    const HlsPlaylist p = readHlsPlaylist(master, kBase);
    ASSERT_EQ(p.kind, HlsPlaylist::Kind::Master);
    ASSERT_EQ(p.variants.size(), 3);
    EXPECT_EQ(p.variants[0].uri, QUrl("http://tv.example/abs/lo.m3u8"));
    EXPECT_EQ(p.variants[0].bandwidth, 400000);
    EXPECT_EQ(p.variants[0].resolution, QSize(426, 240));
    EXPECT_TRUE(p.variants[0].audioUri.isEmpty());
    EXPECT_EQ(p.variants[1].uri, QUrl("http://other.example/mid.m3u8"));
    EXPECT_EQ(p.variants[2].uri, QUrl("http://tv.example/live/7/hi/index.m3u8"));
    EXPECT_EQ(p.variants[2].audioUri, QUrl("http://tv.example/live/7/audio/zh.m3u8"));
}

TEST(HlsPlaylist, TenThousandVariantsAreBoundedAndSpanTheRange) {
    QByteArray master = "#EXTM3U\n";
    for (int i = 1; i <= 10000; ++i)
        master += "#EXT-X-STREAM-INF:BANDWIDTH=" + QByteArray::number(i * 1000) + "\nv" +
                  QByteArray::number(i) + ".m3u8\n";
    const HlsPlaylist p = readHlsPlaylist(master, kBase);
    ASSERT_EQ(p.variants.size(), kMostVariants);
    EXPECT_EQ(p.variants.first().bandwidth, 1000);
    EXPECT_EQ(p.variants.last().bandwidth, 10000000);
}

TEST(HlsPlaylist, QuotedCommasAndStrayTextDoNotMisreadAttributes) {
    const HlsPlaylist p = readHlsPlaylist(
        "#EXTM3U\n#EXT-X-STREAM-INF:CODECS=\"avc1.4d401f,mp4a.40.2\",BANDWIDTH=800000,X=\"a,b=c\","
        "RESOLUTION=1280X720\nv.m3u8\n",
        kBase);
    ASSERT_EQ(p.variants.size(), 1);
    EXPECT_EQ(p.variants[0].bandwidth, 800000);
    EXPECT_EQ(p.variants[0].resolution, QSize(1280, 720));
}

TEST(HlsPlaylist, NewestSegmentIsTheLastListedWithItsDuration) {
    const auto newest = newestSegment(
        "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.000,\ns1.ts\n#EXT-X-DISCONTINUITY\n"
        "#EXTINF:1.5,\n/abs/s2.ts?x=1\n",
        kBase);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->uri, QUrl("http://tv.example/abs/s2.ts?x=1"));
    EXPECT_DOUBLE_EQ(newest->seconds, 1.5);
    EXPECT_FALSE(newestSegment("#EXTM3U\n#EXT-X-TARGETDURATION:2\n", kBase));
}

const QList<qint64> kThree{400000, 1200000, 4000000};

TEST(VariantChooser, StartsFromTheLinkShownBeforeOrInTheMiddle) {
    struct Case {
        QList<qint64> bandwidths;
        qint64 link;
        int start;
    };
    const Case cases[] = {
        {kThree, 0, 1},
        {{400000, 1200000}, 0, 0},
        {{1000000}, 0, 0},
        {kThree, 10000000, 2},
        {kThree, 2000000, 1},
        {kThree, 300000, 0},
        {kThree, 1600000, 0},  // 1.2 Mbit/s needs 1.4 times as much
        {kThree, 6000000, 1},  // above the middle only at twice the bit rate
        {{1, 2, 3, 4, 5}, 100, 4},
        {{1, 2, 3, 4, 5}, 8, 3},
        {{1, 2, 3, 4, 5}, 3, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VariantChooser(c.bandwidths, c.link).current(), c.start) << c.link;
}

// A link of a given rate (bit/s) feeding a player of the current bit rate, sampled every 100 ms:
// a reader that reads while its buffer is under two seconds, at the link's rate. The network
// layer's rate may lag the link (FFmpeg updates it between reads, which a slow link makes rare).
struct SimulatedLink {
    SimulatedLink(VariantChooser& c, const QList<qint64>& b) : chooser(c), bandwidths(b) {}
    VariantChooser& chooser;
    const QList<qint64>& bandwidths;
    qint64 atMs = 0;
    double buffered = 2.0;  // seconds
    double played = 0;      // seconds
    double keeps = 2.0;     // seconds the reader reads ahead (an HLS playlist's: 4)
    int rateLagSamples = 0;
    // Through the program's relay: each sample also tells what came in, and that a download
    // waited on the link all along while the reader read.
    bool relayed = false;
    std::deque<double> rates;

    // Runs for ms at link bit/s; returns the first step asked for (and when), or -1.
    std::pair<int, qint64> run(double link, qint64 ms) {
        for (qint64 end = atMs + ms; atMs < end;) {
            atMs += 100;
            const double rate = double(bandwidths[chooser.current()]);
            const bool reading = buffered < keeps;
            const double cameSeconds = reading ? link / rate * 0.1 : 0;
            const double playing = std::min(0.1, buffered + cameSeconds);
            buffered = std::max(0.0, buffered + cameSeconds - 0.1);
            played += playing;
            rates.push_back(reading ? link / 8 : 0);
            while (int(rates.size()) > rateLagSamples + 1) rates.pop_front();
            VariantChooser::Sample s;
            s.atMs = atMs;
            s.readerIdle = !reading;
            s.bufferedSeconds = buffered;
            s.readerSeconds = played;
            s.inputBytesPerSecond = rates.front();
            s.stalled = buffered <= 0;
            if (relayed) {
                s.linkBytes = reading ? qint64(link / 8 * 0.1) : 0;
                s.linkBusyMs = reading ? 100 : 0;
            }
            const int step = chooser.sample(s);
            if (step >= 0) return {step, atMs};
        }
        return {-1, atMs};
    }

    // The reader waits for the next segment at the live edge: it reads, nothing comes, no
    // download is under way, and the network layer's rate still shows the last segment's.
    int waitAtLiveEdge(qint64 ms) {
        for (qint64 end = atMs + ms; atMs < end;) {
            atMs += 100;
            buffered = std::max(0.0, buffered - 0.1);
            played += 0.1;
            VariantChooser::Sample s;
            s.atMs = atMs;
            s.bufferedSeconds = buffered;
            s.readerSeconds = played;
            s.inputBytesPerSecond = rates.empty() ? 0 : rates.back();
            s.stalled = buffered <= 0;
            if (relayed) s.linkBytes = 0;
            const int step = chooser.sample(s);
            if (step >= 0) return step;
        }
        return -1;
    }
};

// Through the relay too: its last second still holds some of the faster line when it tells of
// the drop, and the step is chosen from the newest part of it.
TEST(VariantChooser, StepsDownSoonWhenTheLinkFallsBelowTheBitRate) {
    for (const bool relayed : {false, true}) {
        VariantChooser chooser(kThree, 10000000);
        ASSERT_EQ(chooser.current(), 2);
        SimulatedLink link{chooser, kThree};
        link.relayed = relayed;
        EXPECT_EQ(link.run(8000000, 20000).first, -1) << "no step while the link carries it";
        const qint64 dropAt = link.atMs;
        const auto [step, at] = link.run(1000000, 10000);
        EXPECT_EQ(step, 0) << "1 Mbit/s carries only the lowest of the three; relayed " << relayed;
        EXPECT_LE(at - dropAt, 4000) << "relayed " << relayed;
    }
}

TEST(VariantChooser, ADropIsSeenFromTheStreamThatCameInWhileTheNetworkRateLags) {
    VariantChooser chooser(kThree, 10000000);
    SimulatedLink link{chooser, kThree};
    link.rateLagSamples = 30;
    ASSERT_EQ(link.run(8000000, 20000).first, -1);
    const qint64 dropAt = link.atMs;
    const auto [step, at] = link.run(1000000, 10000);
    EXPECT_EQ(step, 0) << "the lagging rate would say 8 Mbit/s, and choose the middle";
    EXPECT_LE(at - dropAt, 2500) << "the buffer would be nearly empty";
}

// A link that dropped far below the bit rate is told from one that carries a little less of it:
// the stream playing is let go of at once only for the first.
TEST(VariantChooser, TellsALinkThatDroppedFromOneThatCarriesABitLess) {
    struct Case {
        double link;
        bool dropped;
    };
    for (const Case c : {Case{1000000, true}, Case{2600000, false}}) {
        VariantChooser chooser(kThree, 10000000);
        SimulatedLink link{chooser, kThree};
        ASSERT_EQ(link.run(8000000, 20000).first, -1);
        ASSERT_EQ(link.run(c.link, 20000).first, c.link < 2000000 ? 0 : 1) << c.link;
        EXPECT_EQ(chooser.shareCarried() < VariantChooser::kDroppedShare, c.dropped) << c.link;
    }
}

// Waiting at the live edge for a segment the server does not have yet, the buffer runs low and
// nothing comes, as on a dead link. Only the relay tells the two apart: no download is waiting.
TEST(VariantChooser, ThroughTheRelayAWaitAtTheLiveEdgeIsNoDrop) {
    for (const bool relayed : {false, true}) {
        VariantChooser chooser(kThree, 0);
        SimulatedLink link{chooser, kThree};
        link.relayed = relayed;
        ASSERT_EQ(link.run(8000000, 10000).first, -1);
        const int step = link.waitAtLiveEdge(1500);
        if (relayed) {
            EXPECT_EQ(step, -1) << "stepped down waiting for the next segment";
        } else {
            EXPECT_EQ(step, 0) << "the engine's figures alone look like a dead link here";
        }
    }
}

// Right after a step up the down window is empty; through the relay a download's last second
// is enough to tell a drop, while the buffer the step took over with still lasts.
TEST(VariantChooser, ThroughTheRelayADropIsSeenWithinASecondOfAStepUp) {
    struct Case {
        bool relayed;
        qint64 atMostMs;
    };
    // Without it the window must fill first: 1.8 s, with 1.15 s left.
    for (const Case c : {Case{true, 1200}, Case{false, 3000}}) {
        VariantChooser chooser(kThree, 0);
        SimulatedLink link{chooser, kThree};
        link.relayed = c.relayed;
        link.keeps = 4;
        ASSERT_EQ(link.run(8000000, 10000).first, -1);
        chooser.stepped(2, link.atMs);
        link.buffered = 2.5;
        const qint64 steppedAt = link.atMs;
        const auto [step, at] = link.run(1000000, 5000);
        EXPECT_EQ(step, 0) << "relayed " << c.relayed;
        EXPECT_LE(at - steppedAt, c.atMostMs) << "relayed " << c.relayed;
        if (c.relayed) {
            EXPECT_GE(link.buffered, 1.5) << "the buffer ran low before the step";
        }
    }
}

// A probe of the next bit rate takes the line for a while, and the stream gets little of it
// meanwhile: that is no drop.
TEST(VariantChooser, WhatAProbeTookFromTheStreamIsNoDrop) {
    VariantChooser chooser(kThree, 0);
    SimulatedLink link{chooser, kThree};
    ASSERT_EQ(link.run(2000000, 10000).first, -1);
    chooser.probeStarted(link.atMs);
    EXPECT_EQ(link.run(300000, 1000).first, -1) << "the stream's share while the probe ran";
    chooser.probed(false, 1700000, link.atMs);
    EXPECT_EQ(link.run(2000000, 3000).first, -1);
}

TEST(VariantChooser, StaysWhenTheLinkCarriesItButNotTheNext) {
    VariantChooser chooser(kThree, 0);
    SimulatedLink link{chooser, kThree};
    EXPECT_EQ(link.run(2000000, 60000).first, -1);
}

TEST(VariantChooser, StepsUpOnlyAfterProbesHeldAboveTheNextBitRate) {
    VariantChooser chooser(kThree, 300000);
    ASSERT_EQ(chooser.current(), 0);
    SimulatedLink link{chooser, kThree};
    link.keeps = 4;
    link.run(8000000, 4000);
    ASSERT_TRUE(chooser.wantsProbe(link.atMs));
    // Probes as they fall due: in time, too slow (which starts the hold again), then in time for 10
    // s. In time, but not twice as fast as the next bit rate plays.
    struct Probe {
        bool inTime;
        int step;
    };
    const Probe probes[] = {{true, -1}, {false, -1}, {true, -1}, {true, -1}, {true, 1}};
    for (const Probe& p : probes) {
        while (!chooser.wantsProbe(link.atMs)) ASSERT_EQ(link.run(8000000, 100).first, -1);
        chooser.probeStarted(link.atMs);
        EXPECT_EQ(chooser.probed(p.inTime, 2000000, link.atMs), p.step) << link.atMs;
    }
    EXPECT_EQ(chooser.linkEstimate(), 2000000);
}

// Probes that come clearly faster than the next bit rate plays step up within seconds; one that
// is merely in time among them leaves the step to the long hold.
TEST(VariantChooser, ClearlyFastProbesStepUpSoon) {
    struct Case {
        const char* what;
        std::vector<qint64> rates;   // of the probes as they fall due
        qint64 atLeastMs, atMostMs;  // from the first probe to the step
    };
    const Case cases[] = {
        {"five times the next bit rate", {6000000, 6000000, 6000000}, 0, 4000},
        {"just over twice", {2500000, 2500000, 2500000}, 0, 4000},
        {"in time, not twice", {2000000, 2000000, 2000000}, VariantChooser::kUpHoldMs, 20000},
        {"one in time among fast ones",
         {6000000, 6000000, 2000000, 6000000, 6000000, 6000000},
         VariantChooser::kUpHoldMs,
         20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VariantChooser chooser(kThree, 300000);
        SimulatedLink link{chooser, kThree};
        link.keeps = 4;
        link.run(8000000, 4000);
        qint64 firstAt = -1;
        int step = -1;
        for (size_t i = 0; i < c.rates.size() && step < 0; ++i) {
            while (!chooser.wantsProbe(link.atMs)) ASSERT_EQ(link.run(8000000, 100).first, -1);
            if (firstAt < 0) firstAt = link.atMs;
            chooser.probeStarted(link.atMs);
            step = chooser.probed(true, c.rates[i], link.atMs);
        }
        EXPECT_EQ(step, 1);
        EXPECT_GE(link.atMs - firstAt, c.atLeastMs);
        EXPECT_LE(link.atMs - firstAt, c.atMostMs);
    }
}

// Probes that failed on a slow line are asked for less and less often; once the relay sees the
// variant's own segments come several times faster than the next bit rate, the line has turned
// fast and the next probe is due at once. The engine's own rate cannot tell it.
TEST(VariantChooser, ThroughTheRelayALineThatTurnedFastIsProbedSoon) {
    struct Case {
        bool relayed;
        qint64 atLeastMs, atMostMs;  // from the turn to the next probe
    };
    for (const Case c : {Case{true, 0, 3000}, Case{false, 30000, 60000}}) {
        VariantChooser chooser(kThree, 300000);
        SimulatedLink link{chooser, kThree};
        link.relayed = c.relayed;
        link.keeps = 4;
        link.run(1000000, 4000);
        for (int i = 0; i < 3; ++i) {
            while (!chooser.wantsProbe(link.atMs)) link.run(1000000, 100);
            chooser.probeStarted(link.atMs);
            chooser.probed(false, 900000, link.atMs);
        }
        link.run(1000000, 5000);
        ASSERT_FALSE(chooser.wantsProbe(link.atMs)) << "relayed " << c.relayed;
        const qint64 turnedAt = link.atMs;
        while (!chooser.wantsProbe(link.atMs) && link.atMs - turnedAt < 60000)
            link.run(8000000, 100);
        EXPECT_GE(link.atMs - turnedAt, c.atLeastMs) << "relayed " << c.relayed;
        EXPECT_LE(link.atMs - turnedAt, c.atMostMs) << "relayed " << c.relayed;
    }
}

TEST(VariantChooser, NoProbeAtTheTopNorOverAThinBufferNorSoonAfterAStall) {
    VariantChooser top(kThree, 10000000);
    SimulatedLink fast{top, kThree};
    fast.run(8000000, 5000);
    EXPECT_FALSE(top.wantsProbe(fast.atMs)) << "nothing above the highest";

    VariantChooser chooser(kThree, 300000);
    SimulatedLink link{chooser, kThree};
    link.keeps = 4;
    link.run(8000000, 5000);
    ASSERT_TRUE(chooser.wantsProbe(link.atMs));
    VariantChooser::Sample thin;
    thin.atMs = link.atMs + 100;
    thin.bufferedSeconds = 1.0;
    chooser.sample(thin);
    EXPECT_FALSE(chooser.wantsProbe(thin.atMs)) << "over a second of buffer";
    VariantChooser::Sample stalled = thin;
    stalled.atMs += 100;
    stalled.stalled = true;
    chooser.sample(stalled);
    link.atMs = stalled.atMs;
    link.run(8000000, 5000);
    EXPECT_FALSE(chooser.wantsProbe(link.atMs)) << "5 s after a stall";
    link.run(8000000, 6000);
    EXPECT_TRUE(chooser.wantsProbe(link.atMs)) << "11 s after a stall";
}

TEST(VariantChooser, ProbesThatFailAreAskedForLessAndLessOften) {
    VariantChooser chooser(kThree, 300000);
    SimulatedLink link{chooser, kThree};
    link.keeps = 4;
    link.run(8000000, 5000);
    std::vector<qint64> gaps;
    qint64 last = -1;
    for (int i = 0; i < 5; ++i) {
        while (!chooser.wantsProbe(link.atMs)) link.run(8000000, 100);
        if (last >= 0) gaps.push_back((link.atMs - last + 500) / 1000);
        last = link.atMs;
        chooser.probeStarted(link.atMs);
        chooser.probed(false, 200000, link.atMs);
    }
    EXPECT_EQ(gaps, (std::vector<qint64>{12, 24, 48, 48}));
    while (!chooser.wantsProbe(link.atMs)) link.run(8000000, 100);
    chooser.probeStarted(link.atMs);
    chooser.probed(true, 2000000, link.atMs);
    last = link.atMs;
    while (!chooser.wantsProbe(link.atMs)) link.run(8000000, 100);
    EXPECT_EQ((link.atMs - last + 500) / 1000, 8) << "one in time: as often as at first";
}

TEST(VariantChooser, AStallStepsDownAtOnceAndHoldsOffTheWayUp) {
    VariantChooser chooser(kThree, 0);
    SimulatedLink link{chooser, kThree};
    link.run(2000000, 5000);
    VariantChooser::Sample stalled;
    stalled.atMs = link.atMs + 100;
    stalled.stalled = true;
    stalled.inputBytesPerSecond = 0;
    EXPECT_EQ(chooser.sample(stalled), 0);
}

TEST(VariantChooser, AVariantThatFailsGivesWayToTheNextLowerThenTheHigherOnes) {
    VariantChooser chooser({1, 2, 3, 4}, 0);
    ASSERT_EQ(chooser.current(), 1);
    EXPECT_EQ(chooser.failed(), 0);
    EXPECT_EQ(chooser.failed(), 2);
    EXPECT_EQ(chooser.failed(), 3);
    EXPECT_EQ(chooser.failed(), -1);
}

}  // namespace
