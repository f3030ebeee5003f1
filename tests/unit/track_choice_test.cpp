/*
 * Checks how the next sound or subtitle track is picked and how the choice is put into words on
 * screen. Both work on an index into a track list, where -1 means nothing chosen, or off for
 * subtitles. The readouts show that index counted from one.
 */
#include "player/rules/track_choice.h"

#include <gtest/gtest.h>

namespace {

using track_choice::Track;

struct StepCase {
    int current, count, next, nextSubtitle;
};

TEST(TrackChoice, KeysGoRoundTheTracksAndSubtitlesThroughOff) {
    // With two tracks, sound goes 0, 1, 0, while subtitles go -1, 0, 1, -1, so off is one stop on
    // the round. Without tracks the answer stays -1.
    const StepCase cases[] = {
        {0, 2, 1, 1},    {1, 2, 0, -1},   // round, and subtitles off after the last
        {-1, 2, 0, 0},   {5, 2, 0, -1},   // nothing chosen yet; an id gone from the list
        {0, 1, 0, -1},   {-1, 1, 0, 0},   // one track
        {-1, 0, -1, -1}, {0, 0, -1, -1},  // none at all
    };
    for (const StepCase& c : cases) {
        EXPECT_EQ(track_choice::nextIndex(c.current, c.count), c.next)
            << c.current << " of " << c.count;
        // Subtitles are asked only from off or from an index within the list.
        if (c.current >= -1 && c.current < c.count) {
            EXPECT_EQ(track_choice::nextSubtitleIndex(c.current, c.count), c.nextSubtitle)
                << c.current << " of " << c.count;
        }
    }
}

struct ReadoutCase {
    bool subtitles;  // the tracks are subtitles, else sound
    QList<Track> tracks;
    int index;
    const char* readout;
};

TEST(TrackChoice, ReadoutsSayWhatTheTrackIs) {
    const QList<Track> sound = {{"chi", "aac", 2}, {"yue", "ac3", 6}};
    const QList<Track> subtitles = {{"zho", "dvb_subtitle", 0}, {"eng", "dvb_teletext", 0}};
    // Parts the stream leaves out, or gives as "und" or 0 channels, are dropped, and with nothing
    // known the colon goes too. An unknown language code is shown as it is, an unknown codec in
    // capitals. Past the end of the list, sound gives an empty text but subtitles read as off.
    const ReadoutCase cases[] = {
        {false, sound, 1, "伴音 2/2：粤语 AC-3 5.1"},
        {false, sound, 0, "伴音 1/2：普通话 AAC 立体声"},
        {false, {{"", "", 0}}, 0, "伴音 1/1"},  // the stream says nothing of it
        {false, {{"und", "mp2", 1}}, 0, "伴音 1/1：MP2 单声道"},
        {false, {{"ENG", "eac3", 8}}, 0, "伴音 1/1：英语 E-AC-3 7.1"},
        {false, {{"qaa", "aac_latm", 4}}, 0, "伴音 1/1：qaa AAC 4 声道"},
        {false, {{"yue", "pcm_s16le", 2}}, 0, "伴音 1/1：粤语 PCM 立体声"},
        {false, {{"tib", "weird", 0}}, 0, "伴音 1/1：藏语 WEIRD"},
        {false, sound, 2, ""},  // an index past the list
        {true, subtitles, 0, "字幕 1/2：中文 DVB"},
        {true, subtitles, 1, "字幕 2/2：英语 图文电视"},
        {true, {{"chi", "hdmv_pgs_subtitle", 0}}, 0, "字幕 1/1：中文 PGS"},
        {true, subtitles, -1, "字幕：关"},
        {true, subtitles, 2, "字幕：关"},
    };
    for (const ReadoutCase& c : cases) {
        const QString readout = c.subtitles ? track_choice::subtitleReadout(c.tracks, c.index)
                                            : track_choice::soundReadout(c.tracks, c.index);
        EXPECT_EQ(readout, QString::fromUtf8(c.readout)) << c.index;
    }
}

TEST(TrackChoice, ProgrammeReadoutNamesTheService) {
    // Blanks around a name are trimmed, and a missing name leaves just the count, 3/3. An index
    // past the list, or an empty list, gives no text.
    const QStringList names = {QStringLiteral("新闻综合"), QStringLiteral(" 体育赛事 "), QString()};
    EXPECT_EQ(track_choice::programmeReadout(names, 0), QStringLiteral("节目 1/3：新闻综合"));
    EXPECT_EQ(track_choice::programmeReadout(names, 1), QStringLiteral("节目 2/3：体育赛事"));
    EXPECT_EQ(track_choice::programmeReadout(names, 2), QStringLiteral("节目 3/3"));
    EXPECT_TRUE(track_choice::programmeReadout(names, 3).isEmpty());
    EXPECT_TRUE(track_choice::programmeReadout({}, 0).isEmpty());
}

}  // namespace
