// Channels as other makers' muxers and encoders write them (the corpus made by
// tools/corpus/make-corpus: HD H.264 with key frames over 200 KiB from ffmpeg and GStreamer,
// pictures spread over PES packets per slice and at arbitrary bytes, 1080i, HEVC, MPEG-2 with
// MP2 and AC-3, AAC in LATM, HLS from ffmpeg and GStreamer, also at addresses without .m3u8;
// what broadcast does beside: interlaced pictures with a moving edge, a second sound language,
// three programmes in one mux, a programme table that changes on the same or a new PID, an HLS
// encoder restarted into HEVC behind a discontinuity), each sent live over HTTP and played
// through the real player: no video decoding error after the first picture, frame numbers
// rising, the picture shown is ffmpeg's own decode of that frame (each frame carries its
// number), the sound is decoded and keeps with the picture. A radio station's sound alone,
// with the titles it sends in its stream (ICY), plays too.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include "fixtures/decoding_errors.h"
#include "fixtures/frame_number.h"
#include "fixtures/http_test_server.h"
#include "fixtures/live_recordings.h"
#include "platform/media/tracks/service_table.h"
#include "platform/media/tracks/track_chooser.h"
#include "player_test_support.h"

namespace {

// How long each channel is watched after its first picture, and when its pictures are taken.
constexpr int kWatchMs = 6000;
constexpr int kSamples = 3;
// The picture shown against ffmpeg's decode of the same frame, in luma. Both convert the
// same decoded picture to RGB, so they differ by rounding alone; a picture decoded from
// pieces or the wrong frame is far below.
constexpr double kLeastPsnr = 38;
// The same for a picture whose pixels are not square: libmpv gives it at its display shape,
// and ffmpeg's scaler is not libmpv's.
constexpr double kLeastScaledPsnr = 32;
constexpr double kMostAvDrift = 0.1;
// The corpus's interlaced kinds: 25 frames, 50 fields a second.
constexpr double kInterlacedFrameRate = 25;

QString corpusDir() { return qEnvironmentVariable("QUORVANE_CORPUS_DIR"); }

struct Channel {
    const char* name;                 // the file or folder in the corpus
    const char* path;                 // where the test's server sends it
    double joinAt;                    // seconds into the recording where the player joins
    int soundTracks = 1;              // every one of them found (-1: not counted)
    const char* languages = nullptr;  // of the sound tracks, in order ("chi,yue")
    const char* subtitles = nullptr;  // the subtitle tracks' codecs and languages, in order
    int watchMs = kWatchMs;
    // Where the sound and picture are at the end, after any change of the stream's own.
    const char* audioAtEnd = nullptr;  // the sound's codec
    int channelsAtEnd = 0;             // and its channels (0: not checked)
    const char* videoAtEnd = nullptr;  // the picture's codec
    // Frames from this number on are another recording's (in the same folder) from its first
    // frame: ffmpeg's own decode of the whole stops where the encoder changed.
    int changeFrame = -1;
    const char* referenceAfter = nullptr;
    // Its frames are flagged interlaced: shown deinterlaced, a picture a field, each equal to
    // ffmpeg's yadif decode of that field. Where its fields are apart in time (combs), 1 dB or
    // more nearer that than the woven frame.
    bool interlaced = false;
    bool combs = false;
    // Why the program cannot play it right yet: the case is skipped, unless
    // QUORVANE_RUN_UNMENDED is set (to see what it does now).
    const char* notYet = nullptr;
};

bool runUnmended() { return qEnvironmentVariableIsSet("QUORVANE_RUN_UNMENDED"); }

// ffmpeg's decode of the frames with these numbers from a recording, in RGB, converted from
// YUV with the matrix the player used.
std::vector<QImage> referenceFrames(const QString& input, const std::vector<int>& numbers,
                                    QSize size, const QString& matrix,
                                    const QString& before = QString()) {
    QStringList terms;
    for (int n : numbers) terms << QStringLiteral("eq(n\\,%1)").arg(n);
    const QString filter =
        QStringLiteral("%5select='%1',scale=%2:%3:in_color_matrix=%4:flags=bicubic+bitexact")
            .arg(terms.join('+'))
            .arg(size.width())
            .arg(size.height())
            .arg(matrix)
            .arg(before.isEmpty() ? QString() : before + ',');
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-i", input, "-vf", filter, "-vsync", "0",
                            "-f", "rawvideo", "-pix_fmt", "bgr0", "-"});
    ffmpeg.waitForFinished(120000);
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    const qsizetype bytes = qsizetype(size.width()) * size.height() * 4;
    std::vector<QImage> frames;
    for (qsizetype at = 0; at + bytes <= raw.size(); at += bytes)
        frames.push_back(QImage(reinterpret_cast<const uchar*>(raw.constData() + at), size.width(),
                                size.height(), QImage::Format_RGB32)
                             .copy());
    return frames;
}

double lumaPsnr(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 0;
    double squares = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const double d = 0.299 * (qRed(p[x]) - qRed(q[x])) +
                             0.587 * (qGreen(p[x]) - qGreen(q[x])) +
                             0.114 * (qBlue(p[x]) - qBlue(q[x]));
            squares += d * d;
        }
    }
    const double mse = squares / (double(a.width()) * a.height());
    return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// ffmpeg's name of the matrix libmpv decoded with.
QString ffmpegMatrix(const QString& mpvMatrix) {
    if (mpvMatrix == QLatin1String("bt.709")) return QStringLiteral("bt709");
    if (mpvMatrix == QLatin1String("bt.2020-ncl")) return QStringLiteral("bt2020");
    return QStringLiteral("bt601");
}

struct Seen {
    QImage picture;
    int frame = -1;
};

class RealChannel : public ::testing::TestWithParam<Channel> {
protected:
    void SetUp() override {
        ASSERT_FALSE(corpusDir().isEmpty()) << "QUORVANE_CORPUS_DIR is not set";
        ASSERT_TRUE(QFile::exists(QDir(corpusDir()).filePath("corpus.tsv")))
            << "no corpus in " << corpusDir().toStdString();
    }
};

TEST_P(RealChannel, PlaysExactlyWithItsSound) {
    const Channel& c = GetParam();
    if (c.notYet && !runUnmended()) GTEST_SKIP() << c.notYet;
    const QString recording = QDir(corpusDir()).filePath(c.name);
    const bool hls = QFileInfo(recording).isDir();
    HttpTestServer server;
    LiveRecordings recordings(server);
    const QString path = QString::fromLatin1(c.path).section('?', 0, 0);
    ASSERT_TRUE(hls ? recordings.addHls({path}, recording, QStringLiteral("/segments/"), c.joinAt)
                    : recordings.addTs(path, recording, c.joinAt))
        << recordings.errorString().toStdString();

    DecodingErrors errors;
    PlayerUnderTest t;
    QElapsedTimer clock;
    clock.start();
    t.player->setURL(server.url(QString::fromLatin1(c.path)));
    ASSERT_TRUE(t.waitForState(PlayState::Playing, 20000))
        << "state " << t.player->playState() << " " << t.player->statusText().toStdString();
    const qint64 firstPictureMs = clock.elapsed();
    errors.startCounting();
    // A stream opened again in place, to follow a change of what it carries, is joined anew:
    // what the decoder says before its first key frame there is no fault of a picture shown.
    bool reopened = false;
    QObject::connect(t.player.get(), &MediaPlayer::playStateChanged, [&](PlayState state) {
        if (state == PlayState::Transitioning) reopened = true;
        if (state != PlayState::Playing || !reopened) return;
        reopened = false;
        errors.startCounting();
    });

    std::vector<Seen> seen;
    double worstDrift = 0;
    for (int i = 0; i < kSamples; ++i) {
        QTest::qWait(c.watchMs / kSamples);
        Seen s;
        s.picture = t.player->shownPicture();
        // Pictures whose pixels are not square are shown (and given) at their display shape.
        const double storedWidth = t.player->engineProperty("video-params/w").toDouble();
        s.frame = frameNumberIn(s.picture, storedWidth > 0 ? s.picture.width() / storedWidth : 1);
        seen.push_back(s);
        worstDrift = std::max(worstDrift, std::abs(t.player->engineProperty("avsync").toDouble()));
    }
    EXPECT_EQ(t.player->playState(), PlayState::Playing) << t.player->statusText().toStdString();
    const QString audio = t.player->engineProperty("audio-codec-name");
    const double audioAt = t.player->engineProperty("audio-pts").toDouble();
    QTest::qWait(500);
    const double audioLater = t.player->engineProperty("audio-pts").toDouble();
    const QString matrix = t.player->engineProperty("video-params/colormatrix");
    const QString filters = t.player->engineProperty("vf");
    const double pictureRate = t.player->engineProperty("estimated-vf-fps").toDouble();
    const double storedWidth = t.player->engineProperty("video-params/w").toDouble();
    const int channels = t.player->engineProperty("audio-params/channel-count").toInt();
    const QString video = t.player->engineProperty("video-format");
    int soundTracks = 0;
    QStringList languages, subtitles;
    for (int i = 0; i < t.player->engineProperty("track-list/count").toInt(); ++i) {
        const QString type = t.player->engineProperty(QStringLiteral("track-list/%1/type").arg(i));
        const QString lang = t.player->engineProperty(QStringLiteral("track-list/%1/lang").arg(i));
        if (type == "sub")
            subtitles << t.player->engineProperty(QStringLiteral("track-list/%1/codec").arg(i)) +
                             ' ' + lang;
        if (type != "audio") continue;
        ++soundTracks;
        languages << lang;
    }
    const int errorsAfterFirstPicture = errors.count();
    t.player->setURL(QString());

    EXPECT_EQ(errorsAfterFirstPicture, 0) << "first: " << errors.first().toStdString();
    EXPECT_FALSE(audio.isEmpty()) << "no sound track found";
    if (c.soundTracks >= 0) {
        EXPECT_EQ(soundTracks, c.soundTracks) << "sound tracks found";
    }
    if (c.languages) {
        EXPECT_EQ(languages.join(','), QString::fromLatin1(c.languages));
    }
    if (c.subtitles) {
        EXPECT_EQ(subtitles.join(','), QString::fromLatin1(c.subtitles));
    }
    if (c.audioAtEnd) {
        EXPECT_EQ(audio, QString::fromLatin1(c.audioAtEnd));
    }
    if (c.channelsAtEnd) {
        EXPECT_EQ(channels, c.channelsAtEnd) << "sound channels";
    }
    if (c.videoAtEnd) {
        EXPECT_EQ(video, QString::fromLatin1(c.videoAtEnd));
    }
    EXPECT_GT(audioLater, audioAt) << "the sound stands still";
    EXPECT_LE(worstDrift, kMostAvDrift) << "sound and picture apart";

    std::vector<int> numbers;
    for (const Seen& s : seen) {
        ASSERT_FALSE(s.picture.isNull()) << "no picture shown";
        ASSERT_GE(s.frame, 0) << "no frame number in the picture " << s.picture.width() << "x"
                              << s.picture.height();
        if (!numbers.empty()) {
            ASSERT_GT(s.frame, numbers.back()) << "the picture stands still";
        }
        numbers.push_back(s.frame);
    }
    const QString input = hls ? QDir(recording).filePath("index.m3u8") : recording;
    // ffmpeg's decode of the frames with these numbers, each from the recording that holds it;
    // deinterlaced at field rate, two pictures a frame: its first field's and its second's.
    auto decoded = [&](bool deinterlace) {
        const int per = deinterlace ? 2 : 1;
        std::vector<int> early, late;
        for (int n : numbers) {
            const bool after = c.changeFrame >= 0 && n >= c.changeFrame;
            for (int field = 0; field < per; ++field)
                (after ? late : early).push_back((after ? n - c.changeFrame : n) * per + field);
        }
        // Behind a change of size the pictures after it have the new one: the numbers rise,
        // so the last picture is one of those.
        const QSize size = seen.front().picture.size();
        const QString before = deinterlace ? QStringLiteral("yadif=mode=send_field") : QString();
        std::vector<QImage> frames =
            referenceFrames(input, early, size, ffmpegMatrix(matrix), before);
        if (!late.empty()) {
            const std::vector<QImage> after =
                referenceFrames(QDir(recording).filePath(QString::fromLatin1(c.referenceAfter)),
                                late, seen.back().picture.size(), ffmpegMatrix(matrix), before);
            frames.insert(frames.end(), after.begin(), after.end());
        }
        return frames;
    };
    // The numbers rise, so the references are in the order the samples were taken.
    auto psnrs = [&](bool deinterlace) {
        const size_t per = deinterlace ? 2 : 1;
        const std::vector<QImage> references = decoded(deinterlace);
        std::vector<double> out;
        if (references.size() != numbers.size() * per) return out;
        for (size_t i = 0; i < seen.size(); ++i) {
            double best = 0;
            for (size_t field = 0; field < per; ++field)
                best = std::max(best, lumaPsnr(seen[i].picture, references[i * per + field]));
            out.push_back(best);
        }
        return out;
    };
    // An interlaced channel is shown deinterlaced, a progressive one as it is.
    const std::vector<double> psnr = psnrs(c.interlaced);
    ASSERT_EQ(psnr.size(), numbers.size()) << "ffmpeg decoded other frames";
    double leastPsnr = 99;
    for (size_t i = 0; i < seen.size(); ++i) {
        leastPsnr = std::min(leastPsnr, psnr[i]);
        EXPECT_GE(psnr[i], seen[i].picture.width() == storedWidth ? kLeastPsnr : kLeastScaledPsnr)
            << "frame " << seen[i].frame;
    }
    std::printf(
        "corpus\t%s\t%d errors\tfirst picture %lld ms\tleast PSNR %.1f dB\tA/V %.3f s\t%s\n",
        c.name, errorsAfterFirstPicture, firstPictureMs, leastPsnr, worstDrift, qPrintable(audio));
    if (!c.interlaced) {
        EXPECT_TRUE(filters.isEmpty()) << "a progressive channel passes " << filters.toStdString();
        return;
    }
    // Against the corpus's own rate: the engine names none (container-fps) when it draws the
    // first picture as soon as it is decoded.
    EXPECT_NEAR(pictureRate, 2 * kInterlacedFrameRate, 1.0) << "not a picture a field";
    if (!c.combs) return;
    const std::vector<double> woven = psnrs(false);
    ASSERT_EQ(woven.size(), numbers.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        std::printf("corpus\t%s\tframe %d\twoven %.1f dB\tdeinterlaced %.1f dB\n", c.name,
                    seen[i].frame, woven[i], psnr[i]);
        EXPECT_GE(psnr[i], woven[i] + 1) << "frame " << seen[i].frame << " nearer the woven one";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, RealChannel,
    ::testing::Values(Channel{"h264-1080p25-ffmpeg.ts", "/live/h264-ffmpeg.ts", 2.9},
                      Channel{"h264-1080p25-gstreamer.ts", "/live/h264-gstreamer", 3.3},
                      Channel{"h264-1080p25-pes-per-slice.ts", "/ch/12", 2.5},
                      Channel{"h264-1080p25-pes-cut.ts", "/ch/13.ts", 1.7},
                      Channel{.name = "h264-1080i25-ffmpeg.ts",
                              .path = "/live/1080i.ts",
                              .joinAt = 2.2,
                              .interlaced = true,
                              .combs = true},
                      Channel{"hevc-1080p25-ffmpeg.ts", "/live/hevc.ts", 3.1},
                      Channel{.name = "mpeg2-576i-mp2-ac3.ts",
                              .path = "/dvb/sd.ts",
                              .joinAt = 1.3,
                              .soundTracks = 2,
                              .interlaced = true},
                      Channel{"h264-aac-latm.ts", "/dvb/latm.ts", 2.1},
                      Channel{"hls-ffmpeg", "/hls/ffmpeg/index.m3u8", 5},
                      Channel{"hls-gstreamer", "/live/123", 5},
                      Channel{"hls-ffmpeg", "/index.php?id=7", 5},
                      Channel{.name = "h264-1080i-moving-edge.ts",
                              .path = "/live/1080i-edge.ts",
                              .joinAt = 2.2,
                              .interlaced = true,
                              .combs = true},
                      Channel{.name = "mpeg2-576i-moving-edge.ts",
                              .path = "/dvb/sd-edge.ts",
                              .joinAt = 1.3,
                              .interlaced = true,
                              .combs = true},
                      Channel{.name = "h264-two-languages.ts",
                              .path = "/dvb/two-languages.ts",
                              .joinAt = 2.1,
                              .soundTracks = 2,
                              .languages = "chi,yue"},
                      Channel{"three-programmes.ts", "/dvb/mux.ts", 2.1, -1},
                      Channel{.name = "mpeg2-dvb-subtitles.ts",
                              .path = "/dvb/subtitled.ts",
                              .joinAt = 1.3,
                              .subtitles = "dvb_subtitle chi"},
                      Channel{
                          .name = "pmt-change-same-pid.ts",
                          .path = "/dvb/pmt-same-pid.ts",
                          .joinAt = 2.5,
                          .soundTracks = -1,
                          .watchMs = 7500,
                          .audioAtEnd = "ac3",
                          .channelsAtEnd = 6},
                      Channel{.name = "pmt-change-new-pid.ts",
                              .path = "/dvb/pmt-new-pid.ts",
                              .joinAt = 2.5,
                              .soundTracks = -1,
                              .watchMs = 7500,
                              .audioAtEnd = "ac3",
                              .channelsAtEnd = 6},
                      Channel{.name = "hls-h264-to-hevc",
                              .path = "/hls/restarted/index.m3u8",
                              .joinAt = 5,
                              .watchMs = 9000,
                              .videoAtEnd = "hevc",
                              .changeFrame = 150,
                              .referenceAfter = "hevc.m3u8"}),
    [](const auto& info) {
        std::string name = std::string(info.param.name) + "_at_" + info.param.path;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// A step by the track keys through what a channel carries: what the viewer is told, what the
// engine plays then, and that the next pick of the address (in a player started anew, as after
// a restart of the program) plays the same, from the settings file.
struct TrackStep {
    enum Key { Sound, Subtitle, SubtitlesOnOff, Programme };
    const char* name;  // the recording in the corpus
    const char* path;
    double joinAt;
    Key key;
    int presses;
    const char* readout;  // after the last press
    // What the engine plays then, property by property.
    QList<QPair<const char*, const char*>> plays;
};

const char* keyName(TrackStep::Key key) {
    static const char* names[] = {"sound", "subtitle", "subtitles_on_off", "programme"};
    return names[key];
}

class TrackKeys : public ::testing::TestWithParam<TrackStep> {
protected:
    void SetUp() override {
        ASSERT_FALSE(corpusDir().isEmpty()) << "QUORVANE_CORPUS_DIR is not set";
        ASSERT_TRUE(QFile::exists(QDir(corpusDir()).filePath("corpus.tsv")))
            << "no corpus in " << corpusDir().toStdString();
    }
};

// Waits until the engine plays what the case says; "" when it does, else the first property
// that differs, with its value.
QString playsAsExpected(MediaPlayer& player, const TrackStep& c) {
    QString differs;
    const bool plays = QTest::qWaitFor(
        [&] {
            differs.clear();
            for (const auto& [name, value] : c.plays) {
                const QString now = player.engineProperty(QString::fromLatin1(name));
                if (now != QString::fromLatin1(value)) {
                    differs = QStringLiteral("%1=%2").arg(QString::fromLatin1(name), now);
                    return false;
                }
            }
            return true;
        },
        15000);
    return plays ? QString() : differs;
}

TEST_P(TrackKeys, PlayWhatTheyChooseAndAreKeptForTheAddress) {
    const TrackStep& c = GetParam();
    HttpTestServer server;
    LiveRecordings recordings(server);
    ASSERT_TRUE(
        recordings.addTs(QString::fromLatin1(c.path), QDir(corpusDir()).filePath(c.name), c.joinAt))
        << recordings.errorString().toStdString();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString memory = folder.filePath("player.ini");
    const QString url = server.url(QString::fromLatin1(c.path));

    QString readout;
    {
        PlayerUnderTest t;
        t.player->tracks()->setMemoryFile(memory);
        t.player->setURL(url);
        ASSERT_TRUE(t.waitForState(PlayState::Playing, 20000))
            << t.player->statusText().toStdString();
        TrackChooser& tracks = *t.player->tracks();
        // The programmes' names come from the mux's own tables, read beside the engine.
        if (c.key == TrackStep::Programme) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    const QStringList names = tracks.programmeNames();
                    return names.size() == 3 && !names.contains(QString());
                },
                10000))
                << tracks.programmeNames().join(',').toStdString();
        }
        for (int i = 0; i < c.presses; ++i) {
            switch (c.key) {
                case TrackStep::Sound:
                    readout = tracks.nextSound().value_or(TrackChooser::Step{}).readout;
                    break;
                case TrackStep::Subtitle:
                    readout = tracks.nextSubtitle().value_or(TrackChooser::Step{}).readout;
                    break;
                case TrackStep::SubtitlesOnOff:
                    readout = tracks.toggleSubtitles().value_or(TrackChooser::Step{}).readout;
                    break;
                case TrackStep::Programme:
                    readout =
                        tracks.nextProgramme().value_or(TrackChooser::ProgrammeStep{}).readout;
                    break;
            }
        }
        EXPECT_EQ(readout.toStdString(), c.readout);
        EXPECT_EQ(playsAsExpected(*t.player, c).toStdString(), "");
        // What it plays now plays on: the sound's clock and the picture's frames go forward.
        const double audioAt = t.player->engineProperty("audio-pts").toDouble();
        const int frameAt = frameNumberIn(t.player->shownPicture());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return t.player->engineProperty("audio-pts").toDouble() > audioAt + 0.5 &&
                       frameNumberIn(t.player->shownPicture()) > frameAt;
            },
            10000))
            << "sound at " << t.player->engineProperty("audio-pts").toStdString() << " frame "
            << frameNumberIn(t.player->shownPicture());
        EXPECT_EQ(t.player->playState(), PlayState::Playing)
            << t.player->statusText().toStdString();
        t.player->setURL(QString());
    }

    PlayerUnderTest again;
    again.player->tracks()->setMemoryFile(memory);
    again.player->setURL(url);
    ASSERT_TRUE(again.waitForState(PlayState::Playing, 20000))
        << again.player->statusText().toStdString();
    EXPECT_EQ(playsAsExpected(*again.player, c).toStdString(), "") << "on the next pick";
    again.player->setURL(QString());
}

INSTANTIATE_TEST_SUITE_P(Corpus, TrackKeys,
                         ::testing::Values(TrackStep{"h264-two-languages.ts",
                                                     "/dvb/two-languages.ts",
                                                     2.1,
                                                     TrackStep::Sound,
                                                     1,
                                                     "伴音 2/2：粤语 AAC",
                                                     {{"current-tracks/audio/lang", "yue"}}},
                                           TrackStep{"h264-two-languages.ts",
                                                     "/dvb/two-languages.ts",
                                                     2.1,
                                                     TrackStep::Sound,
                                                     2,
                                                     "伴音 1/2：普通话 AAC 单声道",
                                                     {{"current-tracks/audio/lang", "chi"}}},
                                           TrackStep{
                                               "mpeg2-dvb-subtitles.ts",
                                               "/dvb/subtitled.ts",
                                               1.3,
                                               TrackStep::Subtitle,
                                               1,
                                               "字幕 1/1：中文 DVB",
                                               {{"current-tracks/sub/codec", "dvb_subtitle"}}},
                                           TrackStep{"mpeg2-dvb-subtitles.ts",
                                                     "/dvb/subtitled.ts",
                                                     1.3,
                                                     TrackStep::Subtitle,
                                                     2,
                                                     "字幕：关",
                                                     {{"sid", "no"}}},
                                           TrackStep{"mpeg2-dvb-subtitles.ts",
                                                     "/dvb/subtitled.ts",
                                                     1.3,
                                                     TrackStep::SubtitlesOnOff,
                                                     1,
                                                     "字幕 1/1：中文 DVB",
                                                     {{"sid", "1"}}},
                                           TrackStep{"three-programmes.ts",
                                                     "/dvb/mux.ts",
                                                     2.1,
                                                     TrackStep::Programme,
                                                     1,
                                                     "节目 2/3：体育赛事",
                                                     {{"vid", "2"}, {"aid", "2"}}},
                                           TrackStep{"three-programmes.ts",
                                                     "/dvb/mux.ts",
                                                     2.1,
                                                     TrackStep::Programme,
                                                     2,
                                                     "节目 3/3：电影频道",
                                                     {{"vid", "3"}, {"aid", "3"}}},
                                           TrackStep{"three-programmes.ts",
                                                     "/dvb/mux.ts",
                                                     2.1,
                                                     TrackStep::Programme,
                                                     3,
                                                     "节目 1/3：新闻综合",
                                                     {{"vid", "1"}, {"aid", "1"}}}),
                         [](const auto& info) {
                             std::string name = std::string(info.param.name) + "_" +
                                                keyName(info.param.key) + "_" +
                                                std::to_string(info.param.presses);
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The mux's own tables read from its bytes in pieces of every size, as the network hands them
// on: the programmes, their streams' PIDs and the names in the service table, as ffmpeg wrote
// them.
TEST(ServiceTableOfAMux, GivesEachProgrammeItsStreamsAndName) {
    ASSERT_FALSE(corpusDir().isEmpty()) << "QUORVANE_CORPUS_DIR is not set";
    QFile file(QDir(corpusDir()).filePath("three-programmes.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Far past the first tables; and a piece off the packets' step at the start.
    const QByteArray mux = file.read(512 * 1024);
    for (const qsizetype piece :
         {qsizetype(1), qsizetype(7), qsizetype(188), qsizetype(4096), mux.size()}) {
        for (const qsizetype skew : {qsizetype(0), qsizetype(100)}) {
            SCOPED_TRACE(std::to_string(piece) + " bytes a piece, from byte " +
                         std::to_string(skew));
            ServiceTable table;
            for (qsizetype at = skew; at < mux.size() && !table.complete(); at += piece)
                table.feed(QByteArrayView(mux.constData() + at, std::min(piece, mux.size() - at)));
            ASSERT_TRUE(table.complete());
            const QList<ServiceTable::Service> services = table.services();
            ASSERT_EQ(services.size(), 3);
            const QStringList names{"新闻综合", "体育赛事", "电影频道"};
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(services[i].number, 101 + i);
                EXPECT_EQ(services[i].name, names[i]);
                EXPECT_EQ(services[i].pids, (QList<int>{0x100 + 2 * i, 0x101 + 2 * i}));
            }
            ASSERT_NE(table.serviceOf(0x103), nullptr);
            EXPECT_EQ(table.serviceOf(0x103)->number, 102);
            EXPECT_EQ(table.serviceOf(0x1FFF), nullptr);
        }
    }
}

// A radio station as SHOUTcast and Icecast servers send one: its MP3 at its bit rate (after a
// first burst, as they fill a new listener's buffer), with a metadata block every kMetaInt
// bytes for a client that asked for them, the title changing every kTitleMs of sound.
class IcyStation {
public:
    static constexpr int kMetaInt = 8000;
    static constexpr int kBytesPerSecond = 16000;  // 128 kbit/s
    static constexpr int kTitleMs = 2500;
    static const QStringList& titles() {
        static const QStringList list{QStringLiteral("早间新闻 - 第一条"),
                                      QStringLiteral("天气预报"), QStringLiteral("流行金曲榜")};
        return list;
    }

    IcyStation(HttpTestServer& server, const QString& path, QByteArray sound) {
        auto mp3 = std::make_shared<const QByteArray>(std::move(sound));
        server.handle(path, [mp3](const HttpTestServer::Request& request,
                                  const HttpTestServer::ResponderPtr& out) {
            auto listener = std::make_shared<Listener>();
            listener->mp3 = mp3;
            listener->out = out;
            listener->withTitles = request.header("Icy-MetaData") == "1";
            HttpTestServer::Headers head{{"Content-Type", "audio/mpeg"},
                                         {"icy-name", "Quorvane test radio"},
                                         {"icy-br", "128"}};
            if (listener->withTitles) head.append({"icy-metaint", QByteArray::number(kMetaInt)});
            out->sendHead(200, head);
            listener->send(listener, 2 * kBytesPerSecond);
        });
    }

private:
    struct Listener {
        std::shared_ptr<const QByteArray> mp3;
        HttpTestServer::ResponderPtr out;
        bool withTitles = false;
        qint64 sent = 0;  // sound bytes
        int titleSent = -1;

        // Titles go by the sound's own time, so that they change as the listener hears it.
        QByteArray metadata() {
            const int title = int(sent * 1000 / kBytesPerSecond / kTitleMs) % titles().size();
            if (title == titleSent) return QByteArray(1, '\0');
            titleSent = title;
            QByteArray text = "StreamTitle='" + titles()[title].toUtf8() + "';";
            text.append(QByteArray((16 - text.size() % 16) % 16, '\0'));
            return char(text.size() / 16) + text;
        }

        void send(const std::shared_ptr<Listener>& self, qint64 bytes) {
            QByteArray piece;
            for (qint64 i = 0; i < bytes; ++i) {
                piece.append(mp3->at(sent % mp3->size()));
                if (++sent % kMetaInt == 0 && withTitles) piece.append(metadata());
            }
            out->write(piece);
            out->after(100, [self] { self->send(self, kBytesPerSecond / 10); });
        }
    };
};

// What the engine heard of the station's titles, and what the viewer is shown.
TEST(RealRadio, PlaysWithTheTitlesItSends) {
    QFile file(QDir(corpusDir()).filePath("radio-128k.mp3"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    HttpTestServer server;
    IcyStation station(server, QStringLiteral("/radio/128"), file.readAll());

    PlayerUnderTest t;
    t.player->setURL(server.url(QStringLiteral("/radio/128")));
    ASSERT_TRUE(t.waitForState(PlayState::Playing, 20000)) << t.player->statusText().toStdString();
    EXPECT_TRUE(t.player->statusText().startsWith(QStringLiteral("此频道只有声音")))
        << t.player->statusText().toStdString();
    QStringList heard;
    const bool changed = QTest::qWaitFor(
        [&] {
            const QString title = t.player->engineProperty("metadata/by-key/icy-title");
            if (!title.isEmpty() && !heard.contains(title)) heard << title;
            return heard.size() >= 2;
        },
        20000);
    ASSERT_TRUE(changed) << "titles heard: " << heard.join(" | ").toStdString();
    for (const QString& title : heard)
        EXPECT_TRUE(IcyStation::titles().contains(title)) << title.toStdString();
    const double audioAt = t.player->engineProperty("audio-pts").toDouble();
    QTest::qWait(500);
    EXPECT_GT(t.player->engineProperty("audio-pts").toDouble(), audioAt)
        << "the sound stands still";
    EXPECT_EQ(t.player->playState(), PlayState::Playing);

    // Under 此频道只有声音, the title as it changes.
    const QString above = QStringLiteral("此频道只有声音\n");
    QStringList shown;
    const bool shownTwo = QTest::qWaitFor(
        [&] {
            const QString text = t.player->statusText();
            if (text.startsWith(above) && !shown.contains(text.mid(above.size())))
                shown << text.mid(above.size());
            return shown.size() >= 2;
        },
        20000);
    EXPECT_TRUE(shownTwo) << "shown: " << shown.join(" | ").toStdString() << "; now "
                          << t.player->statusText().toStdString();
    for (const QString& title : shown)
        EXPECT_TRUE(IcyStation::titles().contains(title)) << title.toStdString();
}

}  // namespace
