// The pictures compiled into the program: names, sizes, and the colour-key rules that shape the
// options window (every see-through pixel exactly (255, 255, 0), no near-yellow fringe).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QtEndian>
#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

const QRgb kKey = qRgb(255, 255, 0);

bool isKey(const QImage& img, int x, int y) {
    return (img.pixel(x, y) & 0xffffff) == (kKey & 0xffffff);
}

// Antialiasing into the key colour leaves pixels that are part key, part picture; the window
// would show them as a yellowish fringe. Nothing of the set is yellow, so any pixel whose red
// and green both clearly exceed its blue, other than the key itself, is such a trace.
int countYellowish(const QImage& img) {
    int count = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (!isKey(img, x, y) && std::min(qRed(c), qGreen(c)) - qBlue(c) > 40) ++count;
        }
    return count;
}

// Counts pixels that break a rule and names the first few, so a failure stays readable.
struct Mismatches {
    int count = 0;
    QString first;
    void add(const char* what, int x, int y) {
        if (++count <= 5) first += QString(" %1 (%2,%3)").arg(what).arg(x).arg(y);
    }
};

struct Picture {
    const char* name;
    int width;
    int height;
};

class PictureTest : public ::testing::TestWithParam<Picture> {};

TEST_P(PictureTest, LoadsByNameWithItsSize) {
    const Picture& pic = GetParam();
    const QImage img(pic.name);
    ASSERT_FALSE(img.isNull()) << pic.name;
    EXPECT_EQ(img.size(), QSize(pic.width, pic.height)) << pic.name;
}

INSTANTIATE_TEST_SUITE_P(
    Resources, PictureTest,
    ::testing::Values(
        Picture{":/images/progress_bar.png", 1, 18}, Picture{":/images/loading.png", 48, 48},
        Picture{":/images/fullscreen.png", 32, 32}, Picture{":/images/fullscreen@2x.png", 64, 64},
        Picture{":/images/options.png", 32, 32}, Picture{":/images/options@2x.png", 64, 64},
        Picture{":/images/pin.png", 20, 20}, Picture{":/images/pin@2x.png", 40, 40},
        Picture{":/images/pin_pressed.png", 20, 20}, Picture{":/images/pin_pressed@2x.png", 40, 40},
        Picture{":/images/app_icon.png", 256, 256}, Picture{":/images/app_icon_48.png", 48, 48},
        Picture{":/images/app_icon_32.png", 32, 32}, Picture{":/images/skin.png", 545, 353},
        Picture{":/images/sync.png", 36, 36}, Picture{":/images/hand_pointer.png", 32, 32},
        Picture{":/BUTTON1_CLICK", 44, 100}, Picture{":/BUTTON1_UNCLICK", 44, 100},
        Picture{":/BUTTON2_CLICK", 44, 100}, Picture{":/BUTTON2_UNCLICK", 44, 100}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(ResourceList, EveryDrawnPictureIsCompiledIn) {
    for (const char* folder : {"images", "tabs"}) {
        const QDir source(QStringLiteral(QUORVANE_SOURCE_DIR "/resources/") + folder);
        const QStringList files = source.entryList(QDir::Files);
        ASSERT_FALSE(files.isEmpty()) << folder;
        for (const QString& file : files) {
            const QString name =
                QString(folder) == "tabs" ? ":/" + QFileInfo(file).baseName() : ":/images/" + file;
            EXPECT_TRUE(QFile::exists(name)) << qPrintable(name);
        }
    }
}

// main() runs the tests at a scale factor of 2, as on a high-density screen.
TEST(ResourceList, IconsFindTheirDoubleSizeVersion) {
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
    for (const char* name : {":/images/fullscreen.png", ":/images/options.png", ":/images/pin.png",
                             ":/images/pin_pressed.png"}) {
        const QImage one(name);
        const QIcon icon(name);
        EXPECT_TRUE(icon.availableSizes().contains(one.size() * 2)) << name;
    }
}

struct Tab {
    const char* name;
    bool inactive;  // keeps its 2 rightmost columns as an edge against the skin
};

class TabBitmapTest : public ::testing::TestWithParam<Tab> {
protected:
    static constexpr int kWidth = 44, kHeight = 100;
    static constexpr int kTop = 5, kBottom = 4, kLeft = 5, kEdge = 2, kCornerRoom = 12;
};

TEST_P(TabBitmapTest, IsA24BitBitmap) {
    QFile file(GetParam().name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), QByteArray("BM"));
    const auto* header = reinterpret_cast<const uchar*>(bytes.constData());
    EXPECT_EQ(qFromLittleEndian<qint32>(header + 18), kWidth);
    EXPECT_EQ(std::abs(qFromLittleEndian<qint32>(header + 22)), kHeight);
    EXPECT_EQ(qFromLittleEndian<quint16>(header + 28), 24);
}

TEST_P(TabBitmapTest, MarginsAreExactlyTheKeyColour) {
    const Tab& tab = GetParam();
    const QImage img(tab.name);
    ASSERT_EQ(img.size(), QSize(kWidth, kHeight));
    Mismatches wrong;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool edge = tab.inactive && x >= kWidth - kEdge;
            const bool margin = y < kTop || y >= kHeight - kBottom || x < kLeft;
            if (edge && isKey(img, x, y)) wrong.add("edge", x, y);
            if (!edge && margin && !isKey(img, x, y)) wrong.add("margin", x, y);
        }
    EXPECT_EQ(wrong.count, 0) << tab.name << wrong.first.toStdString();
}

TEST_P(TabBitmapTest, BodyIsSolidWithRoundedLeftCornersAndNoFringe) {
    const Tab& tab = GetParam();
    const QImage img(tab.name);
    ASSERT_EQ(img.size(), QSize(kWidth, kHeight));
    // the very corner pixels of the body are cut away by the rounding
    EXPECT_TRUE(isKey(img, kLeft, kTop));
    EXPECT_TRUE(isKey(img, kLeft, kHeight - kBottom - 1));
    // away from the rounded corners nothing of the body is see-through
    Mismatches holes;
    for (int y = kTop; y < kHeight - kBottom; ++y)
        for (int x = kLeft; x < kWidth; ++x) {
            const bool nearCorner =
                x < kLeft + kCornerRoom &&
                (y < kTop + kCornerRoom || y >= kHeight - kBottom - kCornerRoom);
            if (!nearCorner && isKey(img, x, y)) holes.add("body", x, y);
        }
    EXPECT_EQ(holes.count, 0) << tab.name << holes.first.toStdString();
    EXPECT_EQ(countYellowish(img), 0) << tab.name;
}

INSTANTIATE_TEST_SUITE_P(Resources, TabBitmapTest,
                         ::testing::Values(Tab{":/BUTTON1_CLICK", false},
                                           Tab{":/BUTTON1_UNCLICK", true},
                                           Tab{":/BUTTON2_CLICK", false},
                                           Tab{":/BUTTON2_UNCLICK", true}),
                         [](const auto& info) { return std::string(info.param.name + 2); });

TEST(Skin, CornersAreKeyedAndTheRestIsSolid) {
    const QImage img(":/images/skin.png");
    ASSERT_EQ(img.size(), QSize(545, 353));
    const int w = img.width(), h = img.height(), radius = 24;
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1),
                                QPoint(w - 1, h - 1), QPoint(3, 3), QPoint(w - 4, h - 4)})
        EXPECT_TRUE(isKey(img, corner.x(), corner.y())) << corner.x() << "," << corner.y();
    int holes = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool outsideCorners =
                (x >= radius && x < w - radius) || (y >= radius && y < h - radius);
            if (outsideCorners && isKey(img, x, y)) ++holes;
        }
    EXPECT_EQ(holes, 0);
}

TEST(Skin, OutlineHasNoYellowFringe) {
    const QImage img(":/images/skin.png");
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(countYellowish(img), 0);
    // The frame's colour changes only from row to row: a pixel on the outline must look like
    // the frame a few pixels further in on its row, not like a blend with the key.
    const int w = img.width(), h = img.height();
    int blended = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (isKey(img, x, y)) continue;
            const bool onOutline = x == 0 || y == 0 || x == w - 1 || y == h - 1 ||
                                   isKey(img, x - 1, y) || isKey(img, x + 1, y) ||
                                   isKey(img, x, y - 1) || isKey(img, x, y + 1);
            if (!onOutline) continue;
            const QColor edge = img.pixelColor(x, y);
            const QColor inside = img.pixelColor(x < w / 2 ? x + 3 : x - 3, y);
            if (std::abs(edge.red() - inside.red()) > 24 ||
                std::abs(edge.green() - inside.green()) > 24 ||
                std::abs(edge.blue() - inside.blue()) > 24)
                ++blended;
        }
    EXPECT_EQ(blended, 0);
}

TEST(HandPointer, FingertipHotSpotIsOpaqueAndTheRestSeeThrough) {
    const QImage img = QImage(":/images/hand_pointer.png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(img.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(img.pixel(6, 0)), 255);
    // the hot spot is the top of the hand: nothing above or beside the fingertip on row 0
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(img.pixel(31, 0)), 0);
    for (int x = 12; x < 32; ++x) EXPECT_EQ(qAlpha(img.pixel(x, 0)), 0) << x;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
