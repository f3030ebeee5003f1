// Channels as other makers' muxers and encoders write them (the corpus made by
// tools/corpus/make-corpus: HD H.264 with key frames over 200 KiB from ffmpeg and GStreamer,
// pictures spread over PES packets per slice and at arbitrary bytes, 1080i, HEVC, MPEG-2 with
// MP2 and AC-3, AAC in LATM, HLS from ffmpeg and GStreamer, also at addresses without .m3u8),
// each sent live over HTTP and played through the real player: no video decoding error after
// the first picture, the picture shown is ffmpeg's own decode of that frame (each frame carries
// its number), the sound is decoded and keeps with the picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>

#include "fixtures/decoding_errors.h"
#include "fixtures/frame_number.h"
#include "fixtures/http_test_server.h"
#include "fixtures/live_recordings.h"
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

QString corpusDir() { return qEnvironmentVariable("QUORVANE_CORPUS_DIR"); }

struct Channel {
    const char* name;     // the file or folder in the corpus
    const char* path;     // where the test's server sends it
    double joinAt;        // seconds into the recording where the player joins
    int soundTracks = 1;  // every one of them found
};

// ffmpeg's decode of the frames with these numbers from a recording, in RGB, converted from
// YUV with the matrix the player used.
std::vector<QImage> referenceFrames(const QString& input, const std::vector<int>& numbers,
                                    QSize size, const QString& matrix) {
    QStringList terms;
    for (int n : numbers) terms << QStringLiteral("eq(n\\,%1)").arg(n);
    const QString filter =
        QStringLiteral("select='%1',scale=%2:%3:in_color_matrix=%4:flags=bicubic+bitexact")
            .arg(terms.join('+'))
            .arg(size.width())
            .arg(size.height())
            .arg(matrix);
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

    std::vector<Seen> seen;
    double worstDrift = 0;
    for (int i = 0; i < kSamples; ++i) {
        QTest::qWait(kWatchMs / kSamples);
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
    const double storedWidth = t.player->engineProperty("video-params/w").toDouble();
    int soundTracks = 0;
    for (int i = 0; i < t.player->engineProperty("track-list/count").toInt(); ++i)
        soundTracks +=
            t.player->engineProperty(QStringLiteral("track-list/%1/type").arg(i)) == "audio";
    const int errorsAfterFirstPicture = errors.count();
    t.player->setURL(QString());

    EXPECT_EQ(errorsAfterFirstPicture, 0) << "first: " << errors.first().toStdString();
    EXPECT_FALSE(audio.isEmpty()) << "no sound track found";
    EXPECT_EQ(soundTracks, c.soundTracks) << "sound tracks found";
    EXPECT_GT(audioLater, audioAt) << "the sound stands still";
    EXPECT_LE(worstDrift, kMostAvDrift) << "sound and picture apart";

    std::vector<int> numbers;
    for (const Seen& s : seen) {
        ASSERT_FALSE(s.picture.isNull()) << "no picture shown";
        ASSERT_GE(s.frame, 0) << "no frame number in the picture " << s.picture.width() << "x"
                              << s.picture.height();
        numbers.push_back(s.frame);
    }
    const QString input = hls ? QDir(recording).filePath("index.m3u8") : recording;
    std::vector<int> sorted = numbers;
    std::sort(sorted.begin(), sorted.end());
    const std::vector<QImage> references =
        referenceFrames(input, sorted, seen.front().picture.size(), ffmpegMatrix(matrix));
    ASSERT_EQ(references.size(), sorted.size()) << "ffmpeg decoded other frames";
    double leastPsnr = 99;
    for (const Seen& s : seen) {
        const size_t at = size_t(std::find(sorted.begin(), sorted.end(), s.frame) - sorted.begin());
        const double psnr = lumaPsnr(s.picture, references[at]);
        leastPsnr = std::min(leastPsnr, psnr);
        EXPECT_GE(psnr, s.picture.width() == storedWidth ? kLeastPsnr : kLeastScaledPsnr)
            << "frame " << s.frame;
    }
    std::printf(
        "corpus\t%s\t%d errors\tfirst picture %lld ms\tleast PSNR %.1f dB\tA/V %.3f s\t%s\n",
        c.name, errorsAfterFirstPicture, firstPictureMs, leastPsnr, worstDrift, qPrintable(audio));
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, RealChannel,
    ::testing::Values(Channel{"h264-1080p25-ffmpeg.ts", "/live/h264-ffmpeg.ts", 2.9},
                      Channel{"h264-1080p25-gstreamer.ts", "/live/h264-gstreamer", 3.3},
                      Channel{"h264-1080p25-pes-per-slice.ts", "/ch/12", 2.5},
                      Channel{"h264-1080p25-pes-cut.ts", "/ch/13.ts", 1.7},
                      Channel{"h264-1080i25-ffmpeg.ts", "/live/1080i.ts", 2.2},
                      Channel{"hevc-1080p25-ffmpeg.ts", "/live/hevc.ts", 3.1},
                      Channel{"mpeg2-576i-mp2-ac3.ts", "/dvb/sd.ts", 1.3, 2},
                      Channel{"h264-aac-latm.ts", "/dvb/latm.ts", 2.1},
                      Channel{"hls-ffmpeg", "/hls/ffmpeg/index.m3u8", 5},
                      Channel{"hls-gstreamer", "/live/123", 5},
                      Channel{"hls-ffmpeg", "/index.php?id=7", 5}),
    [](const auto& info) {
        std::string name = std::string(info.param.name) + "_at_" + info.param.path;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
