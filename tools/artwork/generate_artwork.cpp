// Draws every picture of the program as one set: a deep teal-blue "television" frame, light ice
// panels, soft vertical gradients, white glyphs. Run through regenerate.sh; the pictures it writes
// are committed, the build never runs this program.
//
// Pictures whose see-through parts are keyed by the colour (255, 255, 0) are drawn with
// antialiasing onto their own edge colour first; every pixel less than half covered by the shape
// is then set to the key exactly. Blending into the key would leave yellowish fringe pixels that
// are neither key nor picture.

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

namespace palette {
// Fully opaque, because the key must be written as exactly these three values. keyOutside() and
// keyRect() replace pixels with it; no gradient or glyph blends towards it.
const QColor key(255, 255, 0);
const QColor ink(12, 48, 82);  // outlines and the darkest shade of the set
const QColor frameTop(46, 132, 190);
const QColor frameBottom(20, 82, 136);
const QColor badgeTop(104, 196, 238);
const QColor badgeBottom(28, 104, 166);
const QColor teal(40, 204, 196);
const QColor tealLight(150, 244, 234);
const QColor ice(242, 250, 254);
const QColor iceDeep(228, 242, 251);  // pale enough for the green link at 4.5:1
const QColor screenTop(160, 224, 248);
const QColor screenBottom(52, 146, 204);
const QColor mutedTop(150, 184, 206);
const QColor mutedBottom(112, 148, 176);
const QColor white(255, 255, 255);
}  // namespace palette

// The tab labels are drawn with this family. Where it is not installed, Qt substitutes another
// font without failing, and the committed tab pictures would come out different.
const char* const kCjkFamily = "WenQuanYi Zen Hei";

// Interpolates linearly over red, green, blue and alpha. The clamp matters to tab(), whose margin
// rows lie outside the body: row 0 gives (0 - 5) / 91, below zero, and so takes the top colour,
// while row 99 gives 94 / 91 and takes the bottom one.
QColor mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(
        a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
        a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// Takes the colour by value, so the shared palette constants stay as they are. Alpha runs from 0
// to 255.
QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// The two y values are in the painter's logical coordinates, not fractions of the shape. Above y0
// and below y1 the end colours simply continue.
QLinearGradient vertical(double y0, double y1, const QColor& top, const QColor& bottom) {
    QLinearGradient g(0, y0, 0, y1);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// The frame's colour on window row y. The options skin and its tabs share it row by row, so an
// active tab joins the skin without a seam. A soft gloss lightens the top rows.
QColor frameAt(int y) {
    // 352 is the skin's last row, kSkinHeight - 1, so row 0 has exactly the top colour and row 352
    // the bottom one. A change of the skin's height has to be carried over here.
    const QColor base = mix(palette::frameTop, palette::frameBottom, y / 352.0);
    // The lightening is 0.28 at row 0 and 0.5 squared times 0.28 = 0.07 at row 40, and it ends at
    // row 80. Without the max, squaring the negative values would brighten the rows below 80
    // again.
    const double gloss = std::pow(std::max(0.0, 1.0 - y / 80.0), 2.0) * 0.28;
    return mix(base, palette::white, gloss);
}

// A new QImage holds uninitialised memory, so the fill is what makes it transparent. keyOutside()
// depends on that when it reads alpha as coverage.
QImage blank(QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
}

// Draws with logical coordinates of `logical` pixels, into an image `scale` times larger.
QImage render(QSize logical, double scale, const std::function<void(QPainter&)>& draw) {
    QImage img = blank(logical * scale);
    QPainter p(&img);
    prepare(p);
    // The scale reaches pen widths and gradients as well as positions, so the double-size picture
    // is drawn afresh with finer edges and not enlarged from the small one.
    p.scale(scale, scale);
    draw(p);
    p.end();
    return img;
}

// Every pixel that the shape covers less than half becomes the key colour exactly.
void keyOutside(QImage& img, const QPainterPath& shape) {
    // White on transparent makes the alpha of a pixel its coverage, from 0 to 255. The shape has
    // to be in image pixels, since no scale is applied here.
    QImage coverage = blank(img.size());
    {
        // The braces end this painter before the loop below reads the coverage image.
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(shape, Qt::white);
    }
    // An alpha of 127 turns into the key and 128 keeps the picture's colour. The pixel is
    // overwritten rather than blended, so an edge pixel is either one or the other.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(coverage.pixel(x, y)) < 128) img.setPixelColor(x, y, palette::key);
}

// The painter has no antialiasing, and the rectangle is in whole pixels, so the key lands unmixed
// on exactly these pixels.
void keyRect(QImage& img, const QRect& r) {
    QPainter p(&img);
    p.fillRect(r, palette::key);
}

bool save(const QImage& img, const QString& path, const char* format) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool bmp = qstrcmp(format, "BMP") == 0;
    // A BMP is written without alpha, since its see-through parts are told by the key colour. A
    // PNG keeps its alpha channel and leaves the premultiplied form used while painting.
    const QImage out = img.convertToFormat(bmp ? QImage::Format_RGB888 : QImage::Format_ARGB32);
    if (!out.save(path, format)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(path), out.width(), out.height());
    return true;
}

// ---- shared pieces ------------------------------------------------------------------------

// A glyph in white with a soft shadow below it, the way every button of the set shows its sign.
void fillGlyph(QPainter& p, const QPainterPath& glyph, const QColor& colour, double shadow) {
    // The shadow goes down first, and the restore undoes the shift before the glyph itself is
    // filled on top. With a translucent colour the shadow shows through the glyph a little.
    p.save();
    p.translate(0, shadow);
    p.fillPath(glyph, withAlpha(palette::ink, 90));
    p.restore();
    p.fillPath(glyph, colour);
}

// Turns lines into a filled outline, so that they can be united with other shapes and shaded as
// one piece. On a closed path the outline covers half the width on either side of the line;
// callers unite it with the path to get a larger shape with rounded corners.
QPainterPath strokeOf(const QPainterPath& path, double width) {
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(Qt::RoundCap);
    s.setJoinStyle(Qt::RoundJoin);
    return s.createStroke(path).simplified();
}

// The rounded square behind each button picture; pressed looks pushed in and lit.
void drawBadge(QPainter& p, const QRectF& r, bool pressed) {
    // Radius and pen widths follow the badge's width, so badges of different sizes look alike: a
    // width of 30 gives a radius of 7.2.
    const double radius = r.width() * 0.24;
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    if (!pressed) {
        p.fillPath(shape, vertical(r.top(), r.bottom(), palette::badgeTop, palette::badgeBottom));
        p.save();
        p.setClipPath(shape);
        QPainterPath gloss;
        // The gloss covers the upper part: in a badge 30 high it starts 1 below the top and stops
        // 15.6 above the bottom, leaving 13.4. The clip keeps it within the rounded corners, and
        // the restore drops that clip before the rim is drawn.
        gloss.addRoundedRect(r.adjusted(1, 1, -1, -r.height() * 0.52), radius * 0.8, radius * 0.8);
        p.fillPath(gloss, vertical(r.top(), r.center().y(), withAlpha(palette::white, 110),
                                   withAlpha(palette::white, 18)));
        p.restore();
        p.setPen(QPen(withAlpha(palette::ink, 210), r.width() / 24.0));
    } else {
        p.fillPath(shape, vertical(r.top(), r.bottom(), palette::ink, QColor(26, 100, 150)));
        p.save();
        p.setClipPath(shape);
        // inner shadow along the top edge: the key sits lower than its frame
        p.fillRect(QRectF(r.left(), r.top(), r.width(), r.height() * 0.3),
                   vertical(r.top(), r.top() + r.height() * 0.3, withAlpha(QColor(0, 0, 0), 120),
                            withAlpha(QColor(0, 0, 0), 0)));
        QRadialGradient glow(r.center(), r.width() * 0.55);
        glow.setColorAt(0, withAlpha(palette::teal, 120));
        glow.setColorAt(1, withAlpha(palette::teal, 0));
        p.fillRect(r, glow);
        p.restore();
        p.setPen(QPen(palette::tealLight, r.width() / 14.0));
    }
    p.setBrush(Qt::NoBrush);
    // Both branches have set the pen by now. Moving the rim in by half its width puts its outer
    // edge on r: at width 30 the unpressed pen is 1.25 wide, the inset 0.625 and the radius 7.2 -
    // 0.625 = 6.575.
    const double inset = p.pen().widthF() / 2;
    p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
}

// A television in a 256-unit square: antenna, deep frame, lit screen, feet. `onScreen` draws
// the screen's sign in the same units.
void drawTelevision(QPainter& p, double size, const std::function<void(QPainter&)>& onScreen,
                    bool signalWaves) {
    p.save();
    // From here on coordinates and pen widths are in the 256-unit square. At size 48 the antenna's
    // 10-unit rods become 1.875 pixels wide.
    p.scale(size / 256.0, size / 256.0);

    if (signalWaves) {
        // room above the antenna for the waves
        p.translate(4, 38);
        // The set shrinks and moves down: the antenna tips at y = 20 land at 38 + 0.85 * 20 = 55.
        // That makes room for the outer arc, whose radius of 50 becomes 42.5.
        p.scale(0.85, 0.85);
    }
    const QPointF base(128, 66);
    const QPointF tips[] = {{80, 20}, {176, 20}};
    p.setPen(QPen(palette::ink, 10, Qt::SolidLine, Qt::RoundCap));
    // The rods come first so that what follows covers their ends: the balls cover the tips, and
    // the body, which starts at y = 60, covers their meeting point at y = 66.
    for (const QPointF& tip : tips) p.drawLine(base, tip);
    for (const QPointF& tip : tips) {
        QRadialGradient ball(tip - QPointF(3, 3), 13);
        ball.setColorAt(0, palette::tealLight);
        ball.setColorAt(1, QColor(20, 150, 160));
        p.setPen(QPen(palette::ink, 4));
        p.setBrush(ball);
        p.drawEllipse(tip, 11, 11);
    }
    if (signalWaves) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette::teal, 12, Qt::SolidLine, Qt::RoundCap));
        for (int i = 1; i <= 2; ++i) {
            // The two radii are 30 and 50, both around the right antenna tip.
            const double r = 10 + i * 20;
            const QRectF arc(tips[1].x() - r, tips[1].y() - r, 2 * r, 2 * r);
            // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. The
            // arc therefore runs from 10 to 80 degrees, up and to the right, away from the
            // antenna.
            p.drawArc(arc, 10 * 16, 70 * 16);
        }
    }

    p.setPen(Qt::NoPen);
    p.setBrush(palette::ink);
    // The feet reach from y = 216 to 244 and the body, drawn later, ends at 230, so just their
    // lower 14 units remain visible.
    p.drawRoundedRect(QRectF(58, 216, 34, 28), 8, 8);
    p.drawRoundedRect(QRectF(164, 216, 34, 28), 8, 8);

    const QRectF body(12, 60, 232, 170);
    QPainterPath bodyPath;
    bodyPath.addRoundedRect(body, 42, 42);
    p.fillPath(bodyPath,
               vertical(body.top(), body.bottom(), QColor(72, 160, 214), QColor(20, 80, 134)));
    p.save();
    p.setClipPath(bodyPath);
    p.fillRect(QRectF(body.left(), body.top(), body.width(), 40),
               vertical(body.top(), body.top() + 40, withAlpha(palette::white, 90),
                        withAlpha(palette::white, 0)));
    p.restore();
    p.setPen(QPen(palette::ink, 6));
    p.setBrush(Qt::NoBrush);
    // The inset of 3 is half of the 6-unit pen, which keeps the outline inside the body; the
    // radius shrinks with it from 42 to 39.
    p.drawRoundedRect(body.adjusted(3, 3, -3, -3), 39, 39);

    const QRectF screen(34, 82, 188, 126);
    QPainterPath screenPath;
    screenPath.addRoundedRect(screen, 24, 24);
    p.fillPath(screenPath,
               vertical(screen.top(), screen.bottom(), palette::screenTop, palette::screenBottom));
    // The clip holds the sheen and the sign inside the screen. The restore after onScreen() also
    // discards whatever pen, brush or transform the callback has set.
    p.save();
    p.setClipPath(screenPath);
    QPainterPath sheen;
    sheen.moveTo(screen.topLeft());
    sheen.lineTo(screen.left() + 120, screen.top());
    sheen.lineTo(screen.left() + 40, screen.bottom());
    sheen.lineTo(screen.left(), screen.bottom());
    sheen.closeSubpath();
    p.fillPath(sheen, withAlpha(palette::white, 46));
    onScreen(p);
    p.restore();
    p.setPen(QPen(withAlpha(palette::ink, 200), 5));
    // The brush is still empty from the body's outline, so this stroke leaves the sign uncovered.
    // It comes after the clip is lifted and therefore shows at its full width.
    p.drawRoundedRect(screen, 24, 24);
    p.restore();
}

void playSign(QPainter& p) {
    QPainterPath tri;
    tri.moveTo(108, 114);
    tri.lineTo(108, 176);
    tri.lineTo(162, 145);
    tri.closeSubpath();
    // The 12-unit stroke grows the triangle by 6 on each side and rounds its corners. Its tip at y
    // = 145 is level with the middle of the screen, which reaches from 82 to 208.
    fillGlyph(p, strokeOf(tri, 12).united(tri), palette::white, 4);
}

void downloadSign(QPainter& p) {
    QPainterPath arrow;
    arrow.moveTo(116, 100);
    arrow.lineTo(140, 100);
    arrow.lineTo(140, 136);
    arrow.lineTo(162, 136);
    arrow.lineTo(128, 172);
    arrow.lineTo(94, 136);
    arrow.lineTo(116, 136);
    arrow.closeSubpath();
    QPainterPath tray;
    tray.addRoundedRect(QRectF(88, 182, 80, 12), 6, 6);
    // Arrow and tray are one path, so the translucent shadow has the same strength throughout and
    // does not darken where parts overlap.
    fillGlyph(p, strokeOf(arrow, 8).united(arrow).united(tray), palette::white, 4);
}

// ---- main window buttons ------------------------------------------------------------------

void drawFullScreenIcon(QPainter& p) {
    drawBadge(p, QRectF(1, 1, 30, 30), false);
    QPainterPath corners;
    // The corner points mirror each other around the badge's centre at 16, as 8.5 + 23.5 = 32.
    const double a = 8.5, b = 23.5, arm = 5.5;
    const QPointF c[] = {{a, a}, {b, a}, {b, b}, {a, b}};
    for (const QPointF& pt : c) {
        // Both signs point from the corner towards the centre. For (8.5, 8.5) they are 1 and 1, so
        // the arms end at (8.5, 14) and (14, 8.5) and the diagonal at (12.7, 12.7).
        const double dx = pt.x() < 16 ? 1 : -1, dy = pt.y() < 16 ? 1 : -1;
        corners.moveTo(pt.x(), pt.y() + dy * arm);
        corners.lineTo(pt);
        corners.lineTo(pt.x() + dx * arm, pt.y());
        corners.moveTo(pt);
        corners.lineTo(pt.x() + dx * 4.2, pt.y() + dy * 4.2);
    }
    QPainterPath screen;
    screen.addRoundedRect(QRectF(13.2, 13.6, 5.6, 4.8), 1.2, 1.2);
    fillGlyph(p, strokeOf(corners, 2.4), palette::white, 0.8);
    fillGlyph(p, screen, withAlpha(palette::white, 220), 0.6);
}

void drawOptionsIcon(QPainter& p) {
    drawBadge(p, QRectF(1, 1, 30, 30), false);
    const QPointF centre(16, 16);
    QPainterPath gear;
    gear.addEllipse(centre, 7.2, 7.2);
    for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        // The tooth is laid out pointing up from (0, 0). It reaches from 10.6 to 5.6 away from the
        // centre, so its root lies inside the disc of radius 7.2 and the union has no gap.
        tooth.addRoundedRect(QRectF(-1.9, -10.6, 3.8, 5), 1, 1);
        // The rotation acts on the tooth first and the move to the centre second, so the tooth
        // turns about the gear's own middle. The other order would swing it around the picture's
        // corner.
        gear =
            gear.united(QTransform().translate(centre.x(), centre.y()).rotate(i * 45).map(tooth));
    }
    QPainterPath hole;
    hole.addEllipse(centre, 3.1, 3.1);
    fillGlyph(p, gear.subtracted(hole).simplified(), palette::white, 0.8);
}

// A push pin standing upright around (0, 0); `stuck` hides most of the needle in the board.
QPainterPath pushPin(bool stuck) {
    // The parts overlap slightly, the head ending at -5.0 and the body starting at -5.2 for
    // instance, so the union is one connected outline.
    QPainterPath pin;
    pin.addRoundedRect(QRectF(-3.3, -7.6, 6.6, 2.6), 1.1, 1.1);
    QPainterPath body;
    body.moveTo(-2.1, -5.2);
    body.lineTo(2.1, -5.2);
    body.lineTo(2.6, 0.4);
    body.lineTo(-2.6, 0.4);
    body.closeSubpath();
    QPainterPath collar;
    collar.addRoundedRect(QRectF(-5.2, 0, 10.4, 2.2), 1.1, 1.1);
    QPainterPath needle;
    needle.moveTo(0, 2);
    needle.lineTo(0, stuck ? 5.2 : 8.2);
    return pin.united(body).united(collar).united(strokeOf(needle, 1.5)).simplified();
}

void drawPinIcon(QPainter& p, bool pressed) {
    drawBadge(p, QRectF(0.5, 0.5, 19, 19), pressed);
    QTransform t;
    if (pressed) {
        t.translate(10, 11);
    } else {
        t.translate(10.4, 9.6);
        // The turn is clockwise on the screen, so the needle points down and to the left: its end
        // at (0, 8.2) lands near (5.1, 15.9) in the 20-unit picture.
        t.rotate(40);
    }
    fillGlyph(p, t.map(pushPin(pressed)), pressed ? palette::tealLight : palette::white, 0.6);
}

// ---- loading window -----------------------------------------------------------------------

QImage progressBar() {
    QImage img(1, 18, QImage::Format_ARGB32);
    const QColor stops[] = {{178, 246, 240}, {104, 222, 220}, {46, 190, 202},
                            {28, 150, 190},  {22, 118, 168},  {14, 84, 130}};
    // The rows on which the six colours sit. They must keep rising, because neighbouring ones are
    // subtracted to form a divisor below.
    const double at[] = {0, 1, 7, 11, 16, 17};
    for (int y = 0; y < 18; ++y) {
        // Finds the pair of stops around the row; the limit of 4 keeps i + 1 on the last entry.
        // Row 9 stops at i = 2, between rows 7 and 11, and gets an even mix of those two colours.
        int i = 0;
        while (i < 4 && y > at[i + 1]) ++i;
        img.setPixelColor(0, y, mix(stops[i], stops[i + 1], (y - at[i]) / (at[i + 1] - at[i])));
    }
    return img;
}

// ---- options window -----------------------------------------------------------------------

constexpr int kSkinWidth = 545, kSkinHeight = 353, kSkinRadius = 24;
// QRect's right() and bottom() name the last pixel inside, 444 and 335 here. The pictures placed
// from those edges in skin() count from there.
const QRect kPagePanel(40, 15, 405, 321);
const QRect kButtonPlate(451, 249, 77, 95);

void drawSpeakerGrille(QPainter& p, const QRectF& area) {
    const int slotCount = 9;
    // In the skin the area is 126 high, which gives a pitch of 14 and slots 5.88 high; the
    // remainder is the gap where the light lower lip is drawn.
    const double pitch = area.height() / slotCount;
    for (int i = 0; i < slotCount; ++i) {
        const QRectF slot(area.left(), area.top() + i * pitch, area.width(), pitch * 0.42);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(palette::ink, 150));
        p.drawRoundedRect(slot, slot.height() / 2, slot.height() / 2);
        p.setBrush(withAlpha(palette::white, 40));
        p.drawRoundedRect(
            slot.translated(0, slot.height() * 0.9).adjusted(2, 0, -2, -slot.height() * 0.6), 1, 1);
    }
}

// A sunken rectangle: dark lip above and left, light lip below and right.
void drawRecess(QPainter& p, const QRectF& r, double radius, double depth) {
    // Both lips lie around r, so filling r before or after this call leaves them visible. The
    // light ring comes first and reaches 0.6 further right and down; the dark ring then covers
    // part of it above and left, which puts the light on the lower right.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(palette::white, 70), 1.2));
    p.drawRoundedRect(r.adjusted(-depth, -depth, depth + 0.6, depth + 0.6), radius + depth,
                      radius + depth);
    p.setPen(QPen(withAlpha(palette::ink, 210), depth));
    p.drawRoundedRect(r.adjusted(-depth / 2, -depth / 2, depth / 2, depth / 2), radius + depth / 2,
                      radius + depth / 2);
}

QImage skin() {
    QImage img(kSkinWidth, kSkinHeight, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kSkinHeight; ++y)
        for (int x = 0; x < kSkinWidth; ++x) img.setPixelColor(x, y, frameAt(y));

    QPainter p(&img);
    prepare(p);

    // the page panel: light, so the about page's black and green texts read well on it
    drawRecess(p, kPagePanel, 2, 3);
    p.fillRect(kPagePanel,
               vertical(kPagePanel.top(), kPagePanel.bottom(), palette::ice, palette::iceDeep));
    p.save();
    p.setClipRect(kPagePanel);
    p.translate(kPagePanel.left() + 12, kPagePanel.top() + 14);
    drawTelevision(p, 64, playSign, true);
    p.restore();
    p.save();
    p.setClipRect(kPagePanel);
    // The opacity applies to each drawing step and not to the finished television, so overlapping
    // layers add up slightly in this faint background picture.
    p.setOpacity(0.09);
    p.translate(kPagePanel.right() - 180, kPagePanel.bottom() - 168);
    drawTelevision(p, 170, playSign, false);
    p.restore();
    // a quiet rule under the logo row
    p.fillRect(QRectF(kPagePanel.left() + 88, kPagePanel.top() + 52, 290, 1.2),
               withAlpha(palette::screenBottom, 90));
    p.fillRect(QRectF(kPagePanel.left() + 88, kPagePanel.top() + 40, 70, 4),
               withAlpha(palette::teal, 200));

    // right side: the set's badge, a speaker grille, a calm plate under Save and Cancel
    p.save();
    p.translate(466, 26);
    drawTelevision(p, 56, playSign, false);
    p.restore();
    drawSpeakerGrille(p, QRectF(470, 104, 50, 126));
    QPainterPath plate;
    plate.addRoundedRect(kButtonPlate, 9, 9);
    p.fillPath(plate, withAlpha(palette::ink, 60));
    drawRecess(p, kButtonPlate, 9, 1.5);

    // power light on the bottom edge
    QRadialGradient led(QPointF(429, 345), 6);
    led.setColorAt(0, palette::tealLight);
    led.setColorAt(0.4, palette::teal);
    // The teal fades to alpha 0 at the circle's radius of 6, so the lamp has a glow and no hard
    // rim.
    led.setColorAt(1, withAlpha(palette::teal, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(led);
    p.drawEllipse(QPointF(429, 345), 6, 6);
    // keyOutside() writes pixels straight into the image, so this painter has to be finished
    // first.
    p.end();

    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, kSkinWidth, kSkinHeight), kSkinRadius, kSkinRadius);
    // Keying comes last, so whatever was painted in the four corners is overwritten. The rest of
    // the outline follows the image's edges and loses nothing.
    keyOutside(img, outline);
    return img;
}

// Tabs: 44 x 100, standing to the left of the skin at window rows `top`..`top` + 99.
constexpr int kTabWidth = 44, kTabHeight = 100;
// The margins leave a body of 100 - 5 - 4 = 91 rows. The edge is the strip of two columns at the
// right of an inactive tab that shows the skin's colour instead of the tab's.
constexpr int kTabMarginTop = 5, kTabMarginBottom = 4, kTabMarginLeft = 5, kTabEdge = 2;
constexpr int kTabRadius = 9;

enum class TabSign { Television, Info };

QPainterPath tabSign(TabSign sign, QPointF centre) {
    QPainterPath path;
    if (sign == TabSign::Television) {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(centre.x() - 9, centre.y() - 5, 18, 13), 3, 3);
        QPainterPath screen;
        screen.addRoundedRect(QRectF(centre.x() - 6.4, centre.y() - 2.6, 12.8, 8.2), 1.5, 1.5);
        QPainterPath antenna;
        antenna.moveTo(centre.x() - 4.5, centre.y() - 10);
        antenna.lineTo(centre.x(), centre.y() - 5.5);
        antenna.lineTo(centre.x() + 4.5, centre.y() - 10);
        // The screen is cut out of the frame before the play triangle is added; in the other order
        // the cut would remove the triangle too.
        path = frame.subtracted(screen).united(strokeOf(antenna, 1.8));
        QPainterPath play;
        play.moveTo(centre.x() - 1.8, centre.y() - 1);
        play.lineTo(centre.x() - 1.8, centre.y() + 4.4);
        play.lineTo(centre.x() + 2.8, centre.y() + 1.7);
        play.closeSubpath();
        path = path.united(play);
    } else {
        QPainterPath ring;
        ring.addEllipse(centre, 9, 9);
        QPainterPath inner;
        inner.addEllipse(centre, 7.2, 7.2);
        QPainterPath dot;
        dot.addEllipse(QPointF(centre.x(), centre.y() - 4), 1.4, 1.4);
        QPainterPath stem;
        stem.addRoundedRect(QRectF(centre.x() - 1.3, centre.y() - 1.2, 2.6, 6.8), 1, 1);
        path = ring.subtracted(inner).united(dot).united(stem);
    }
    return path.simplified();
}

void drawVerticalText(QPainter& p, const QString& text, double centreX, double top,
                      const QColor& colour) {
    QFont font(kCjkFamily);
    // A size in pixels keeps the text independent of the screen's resolution; a point size would
    // vary with it.
    font.setPixelSize(15);
    font.setHintingPreference(QFont::PreferFullHinting);
    p.setFont(font);
    double y = top;
    // This goes through UTF-16 units, which fits labels whose characters take one unit each. A
    // character stored as a surrogate pair would be split into two cells.
    for (const QChar ch : text) {
        const QRectF cell(centreX - 10, y, 20, 18);
        p.setPen(withAlpha(palette::ink, 110));
        p.drawText(cell.translated(0, 1), Qt::AlignCenter, ch);
        p.setPen(colour);
        p.drawText(cell, Qt::AlignCenter, ch);
        y += 19;
    }
}

// windowTop is the window row on which the image's row 0 stands; it is what lines the colours up
// with those of skin(). An active tab fills the width up to column 43, an inactive one stops after
// column 41 and leaves two edge columns.
QImage tab(int windowTop, TabSign sign, const QString& label, bool active) {
    QImage img(kTabWidth, kTabHeight, QImage::Format_ARGB32_Premultiplied);
    const int bodyRight = active ? kTabWidth : kTabWidth - kTabEdge;
    const QRectF body(kTabMarginLeft, kTabMarginTop, bodyRight - kTabMarginLeft,
                      kTabHeight - kTabMarginTop - kTabMarginBottom);

    // a rounded left end; the right end runs on under the image edge (active) or the skin edge
    QPainterPath shape;
    // The rectangle is made 18 wider than the body, so its rounded right corners lie beyond
    // bodyRight. The intersection below cuts them off and leaves a straight right side.
    shape.addRoundedRect(body.adjusted(0, 0, kTabRadius * 2, 0), kTabRadius, kTabRadius);
    QPainterPath clipRight;
    clipRight.addRect(QRectF(0, 0, bodyRight, kTabHeight));
    shape = shape.intersected(clipRight);

    // The colour goes into the whole image, also outside the shape, so that the smooth edges blend
    // with the tab's own colour before the outside is keyed.
    for (int y = 0; y < kTabHeight; ++y) {
        const QColor edge = frameAt(windowTop + y);
        const QColor fill =
            active ? edge
                   : mix(palette::mutedTop, palette::mutedBottom, (y - body.top()) / body.height());
        // For an active tab bodyRight equals the width, so the edge case does not arise and the
        // row has one colour throughout.
        for (int x = 0; x < kTabWidth; ++x) img.setPixelColor(x, y, x >= bodyRight ? edge : fill);
    }

    QPainter p(&img);
    prepare(p);
    // The clip stays for the rest of the painting and keeps the edge columns free of shade, rim
    // and text.
    p.setClipPath(shape);
    // 23.5 is the middle of the inactive body, columns 5 to 42. The active body's middle would be
    // 24.5; 26 moves sign and label away from the teal marker, which takes x = 8 to 11.2.
    const double centreX = active ? 26 : 23.5;
    if (active) {
        // lit rim on the outer edge and a teal marker: this page is the one showing
        QLinearGradient rim(30, 0, kTabWidth, 0);
        rim.setColorAt(0, withAlpha(palette::white, 120));
        // The rim has faded out at the image's right edge, so no light line shows where the tab
        // meets the skin.
        rim.setColorAt(1, withAlpha(palette::white, 0));
        p.setPen(QPen(QBrush(rim), 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(body.adjusted(0.7, 0.7, kTabRadius * 2, -0.7), kTabRadius - 0.7,
                          kTabRadius - 0.7);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::teal);
        p.drawRoundedRect(QRectF(body.left() + 3, body.top() + 16, 3.2, body.height() - 32), 1.6,
                          1.6);
        fillGlyph(p, tabSign(sign, QPointF(centreX, 28)), palette::white, 1);
        drawVerticalText(p, label, centreX, 43, palette::white);
    } else {
        // the skin's shadow falls on the tab behind it
        QLinearGradient shade(bodyRight - 8, 0, bodyRight, 0);
        shade.setColorAt(0, withAlpha(palette::ink, 0));
        shade.setColorAt(1, withAlpha(palette::ink, 110));
        p.fillRect(QRectF(bodyRight - 8, 0, 8, kTabHeight), shade);
        p.setPen(QPen(withAlpha(palette::white, 80), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(body.adjusted(0.6, 0.6, kTabRadius * 2, -0.6), kTabRadius - 0.6,
                          kTabRadius - 0.6);
        const QColor dim(232, 242, 248, 210);
        fillGlyph(p, tabSign(sign, QPointF(centreX, 28)), dim, 0.8);
        drawVerticalText(p, label, centreX, 43, dim);
    }
    p.end();

    QPainterPath kept = shape;
    if (!active) {
        QPainterPath edge;
        // keyOutside() would turn these two columns into the key because they lie outside the
        // shape, so an inactive tab adds them to what is kept.
        edge.addRect(QRectF(bodyRight, 0, kTabEdge, kTabHeight));
        kept = kept.united(edge);
    }
    keyOutside(img, kept);
    // For an inactive tab the top and bottom strips stop at bodyRight, so the two edge columns
    // keep the skin's colour over the full height.
    keyRect(img, QRect(0, 0, active ? kTabWidth : bodyRight, kTabMarginTop));
    keyRect(img, QRect(0, kTabHeight - kTabMarginBottom, active ? kTabWidth : bodyRight,
                       kTabMarginBottom));
    keyRect(img, QRect(0, 0, kTabMarginLeft, kTabHeight));
    return img;
}

// ---- channel page, pointer ----------------------------------------------------------------

void drawSyncIcon(QPainter& p) {
    drawBadge(p, QRectF(1, 1, 34, 34), false);
    const QPointF c(18, 18);
    const double r = 8.6;
    QPainterPath arrows;
    for (int half = 0; half < 2; ++half) {
        // The first arc runs clockwise from 200 to 75 degrees and the second from 380, which is
        // 20, to 255. The gaps of 55 degrees between them leave room for the arrowheads.
        const double start = 200 + half * 180, sweep = -125;  // degrees, counter-clockwise > 0
        QPainterPath arc;
        // Moves to the arc's start without drawing; otherwise arcTo would join the arc to the
        // path's origin by a straight line.
        arc.arcMoveTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), start);
        arc.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), start, sweep);
        arrows = arrows.united(strokeOf(arc, 3));
        const double end = (start + sweep) * M_PI / 180;
        // The sine is subtracted because y grows downwards on the screen. For the first arc,
        // ending at 75 degrees, the tip is at about (20.2, 9.7).
        const QPointF tip(c.x() + r * std::cos(end), c.y() - r * std::sin(end));
        // clockwise travel: the tangent at angle a points along (sin a, cos a) in screen space
        const QPointF dir(std::sin(end), std::cos(end));
        const QPointF normal(-dir.y(), dir.x());
        QPainterPath head;
        // The head reaches 4.6 ahead of the arc's end and 1.2 back over it, so the two join
        // without a gap. Its base is 8.8 wide against the arc's 3.
        head.moveTo(tip + dir * 4.6);
        head.lineTo(tip + normal * 4.4 - dir * 1.2);
        head.lineTo(tip - normal * 4.4 - dir * 1.2);
        head.closeSubpath();
        arrows = arrows.united(head);
    }
    fillGlyph(p, arrows.simplified(), palette::white, 0.9);
}

QImage handPointer() {
    QImage img = blank(QSize(32, 32));
    QPainter p(&img);
    prepare(p);
    auto rounded = [](double x, double y, double w, double h, double r) {
        QPainterPath path;
        path.addRoundedRect(QRectF(x, y, w, h), r, r);
        return path;
    };
    // the outline's outer edge of the index finger reaches row 0 over columns 5..7
    QPainterPath hand = rounded(2.75, 0.75, 7, 18, 2.4);
    // Each finger begins where the one before it ends, at 9.75, 14.5 and 19.0, and the palm from y
    // = 14 covers their lower ends. A changed width has to be passed on to its neighbours.
    hand = hand.united(rounded(9.75, 8.0, 4.75, 12, 2.2));
    hand = hand.united(rounded(14.5, 9.4, 4.5, 11, 2.2));
    hand = hand.united(rounded(19.0, 11.2, 4.0, 10, 2.0));
    hand = hand.united(rounded(2.75, 14, 20.25, 13.5, 5));
    // The thumb is laid out around its own origin so that it can be tilted by 38 degrees before it
    // is moved to the left side of the palm.
    QPainterPath thumb = rounded(-2.6, -2.8, 5.4, 11, 2.6);
    hand = hand.united(QTransform().translate(3.1, 19).rotate(-38).map(thumb));
    QPainterPath cuff = rounded(6.0, 26, 14.5, 5.25, 1.5);
    hand = hand.simplified();

    p.save();
    p.translate(1.2, 1.2);
    // Hand and cuff are united for the shadow, since two translucent fills would be darker where
    // they overlap. For the drawing they stay separate, because the cuff has its own colour and
    // covers the hand's lower edge.
    p.fillPath(hand.united(cuff), QColor(0, 0, 0, 60));
    p.restore();
    p.setPen(QPen(palette::ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(vertical(0, 27, palette::white, QColor(226, 240, 248)));
    p.drawPath(hand);
    p.setBrush(vertical(26, 31, palette::teal, QColor(22, 140, 160)));
    p.drawPath(cuff);
    // the folds between the bent fingers, on whole pixels so they stay crisp
    p.setPen(QPen(withAlpha(palette::ink, 150), 1, Qt::SolidLine, Qt::FlatCap));
    // A pen 1 wide centred on x = 10.5 fills exactly column 10. On a whole number it would spread
    // over two columns at half strength.
    p.drawLine(QPointF(10.5, 12), QPointF(10.5, 17.5));
    p.drawLine(QPointF(14.5, 13), QPointF(14.5, 18));
    p.drawLine(QPointF(19.5, 14.5), QPointF(19.5, 18.5));
    p.end();
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt's fonts need a running application object, so it is created before the tab labels are
    // drawn.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString images = out + "/images/", tabs = out + "/tabs/";
    bool ok = true;
    auto png = [&](const QImage& img, const QString& name) {
        // save() stands before the &&, so the remaining pictures are still written after one has
        // failed, and the failure stays recorded for the exit code.
        ok = save(img, images + name, "PNG") && ok;
    };
    auto icon = [&](const QString& name, QSize size, const std::function<void(QPainter&)>& draw) {
        png(render(size, 1, draw), name + ".png");
        // The @2x ending is the name under which Qt looks for the double-density version of a
        // picture.
        png(render(size, 2, draw), name + "@2x.png");
    };

    png(progressBar(), "progress_bar.png");
    png(render({48, 48}, 1, [](QPainter& p) { drawTelevision(p, 48, downloadSign, true); }),
        "loading.png");
    icon("fullscreen", {32, 32}, drawFullScreenIcon);
    icon("options", {32, 32}, drawOptionsIcon);
    icon("pin", {20, 20}, [](QPainter& p) { drawPinIcon(p, false); });
    icon("pin_pressed", {20, 20}, [](QPainter& p) { drawPinIcon(p, true); });
    for (const int size : {256, 48, 32}) {
        const QString name = size == 256 ? "app_icon.png" : QString("app_icon_%1.png").arg(size);
        png(render({size, size}, 1,
                   [size](QPainter& p) { drawTelevision(p, size, playSign, false); }),
            name);
    }
    // The desktop's icon theme gets the same drawing at every size a menu or panel asks for.
    // Its scalable icon, icons/hicolor/scalable/apps/quorvane.svg, is this drawing written by
    // hand: redraw it with the television, the install test compares the two.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString dir = out + QString("/icons/hicolor/%1x%1/apps/").arg(size);
        ok = save(render({size, size}, 1,
                         [size](QPainter& p) { drawTelevision(p, size, playSign, false); }),
                  dir + "quorvane.png", "PNG") &&
             ok;
    }
    png(skin(), "skin.png");
    png(render({36, 36}, 1, drawSyncIcon), "sync.png");
    png(handPointer(), "hand_pointer.png");

    // Button1 stands at window row 10, Button2 at row 111 (150 and 1665 twips).
    const QString channel = QStringLiteral("频道"), about = QStringLiteral("关于");
    // The first tab covers window rows 10 to 109 and the second 111 to 210, which leaves row 110
    // between them. Passing another row than the one the tab stands on would show as a step in
    // colour against the skin.
    ok = save(tab(10, TabSign::Television, channel, true), tabs + "BUTTON1_CLICK.bmp", "BMP") && ok;
    ok = save(tab(10, TabSign::Television, channel, false), tabs + "BUTTON1_UNCLICK.bmp", "BMP") &&
         ok;
    ok = save(tab(111, TabSign::Info, about, true), tabs + "BUTTON2_CLICK.bmp", "BMP") && ok;
    ok = save(tab(111, TabSign::Info, about, false), tabs + "BUTTON2_UNCLICK.bmp", "BMP") && ok;
    return ok ? 0 : 1;
}
