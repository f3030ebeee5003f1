/*
 * Cuts real MPEG-TS clips with ffmpeg, passes them to the trimming functions and judges the result
 * by what ffmpeg and ffprobe then report. The fixture makes a fresh four-second clip before each
 * test, and the tests derive their damaged files from it without changing it. A decoder that
 * prints nothing counts as a file that plays without complaint, while files the trim must leave
 * alone are compared by digest before and after.
 */
#include "platform/media/recording/ts_trim.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "fixtures/numbered_loop.h"

namespace {

// Standard error is merged into the output, so an empty result means that the tool had neither
// data nor a complaint to print.
QString run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAll()).trimmed();
}

// A file that cannot be opened gives an empty array, unlike an empty file, which still has a
// 32-byte hash; a missing file that the trim created would therefore show as a change.
QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class TsTrim : public ::testing::Test {
protected:
    void SetUp() override {
        full = dir.filePath("full.ts");
        QString error;
        ASSERT_TRUE(makeTestClip(full, 4, &error)) << error.toStdString();
    }
    QString firstVideoFlags(const QString& path) {
        return run("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries",
                               "packet=flags", "-of", "csv=p=0", "-read_intervals", "%+#1", path});
    }
    QTemporaryDir dir;
    QString full;
};

TEST_F(TsTrim, RecordingFromTheMiddleOfAPictureGroupPlaysFromItsFirstKeyFrame) {
    // What a dump of the engine's cache from a shown position looks like: packets from 0.52 s
    // on, the pictures before the next key frame (1 s) referring to one that is not there.
    const QString cut = dir.filePath("cut.ts");
    // With -ss after the input and -copyinkf, the copy keeps the leading pictures that are not key
    // frames, which ffmpeg would otherwise drop.
    ASSERT_EQ(run("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", full,
                             "-ss", "0.52", "-c", "copy", "-copyinkf", "-f", "mpegts", cut}),
              "");
    ASSERT_NE(run("ffmpeg", {"-v", "error", "-i", cut, "-f", "null", "-"}), "")
        << "the fixture should start without its key frame";

    EXPECT_TRUE(trimTsToFirstKeyFrame(cut));
    EXPECT_EQ(run("ffmpeg", {"-v", "error", "-i", cut, "-f", "null", "-"}), "");
    EXPECT_TRUE(firstVideoFlags(cut).startsWith('K')) << firstVideoFlags(cut).toStdString();
    const double seconds =
        run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", cut})
            .toDouble();
    EXPECT_NEAR(seconds, 3, 0.2);  // from the key frame at 1 s to the end at 4 s
}

TEST_F(TsTrim, LeavesAloneWhatItCannotOrNeedNotCut) {
    const QString garbage = dir.filePath("garbage.ts");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(188 * 20, 'x'));
    }
    const QString empty = dir.filePath("empty.ts");
    QFile(empty).open(QIODevice::WriteOnly);
    // The full clip stands for a file with nothing to cut; the garbage has the length of 20
    // packets but no 0x47 sync byte.
    for (const QString& path : {full, garbage, empty, dir.filePath("missing.ts")}) {
        const QByteArray before = digest(path);
        EXPECT_FALSE(trimTsToFirstKeyFrame(path)) << path.toStdString();
        EXPECT_EQ(digest(path), before) << path.toStdString();
    }
}

TEST_F(TsTrim, ADumpCutOffInsideAPictureEndsBeforeIt) {
    // As a core that ends with the program leaves its dump: the last picture cut short.
    const QString cut = dir.filePath("cut.ts");
    QFile source(full);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    QFile target(cut);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    // For a clip of whole 188-byte packets this cut always falls inside one: with a packet count
    // divisible by five, 1000 = 5 * 188 + 60 leaves 60 bytes of a packet.
    target.write(bytes.left(bytes.size() * 3 / 5 + 1000));
    target.close();
    ASSERT_TRUE(trimTsLastPicture(cut));
    EXPECT_EQ(QFileInfo(cut).size() % 188, 0);
    EXPECT_EQ(decodingComplaints(cut).toStdString(), "");
    // Three fifths of four seconds is about 2.4 s, so this catches a trim that takes far more than
    // the last picture.
    EXPECT_GT(videoSeconds(cut), 2);
    EXPECT_FALSE(trimTsLastPicture(dir.filePath("missing.ts")));
}

}  // namespace
