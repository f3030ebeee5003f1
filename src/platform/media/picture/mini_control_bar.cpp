/*
 * Builds the dark bar, with the play, stop, mute and volume controls at the left and a time bar
 * beside them, and turns what the user does there into signals. State comes in through the
 * setters; those for mute and volume block the control's signals, so it is not echoed as a user's
 * action. The play and mute states are kept as last shown and a repeated one returns early. The
 * time bar appears with showBuffer and goes with hideBuffer.
 */
#include "platform/media/picture/mini_control_bar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include "platform/media/picture/time_bar.h"

namespace {

// The style's media icons are dark, drawn for light bars: on this dark bar
// they only showed while hovered. These are light, in the icon size the
// button has.
enum class Glyph { Play, Pause, Stop };

// Paints the shape twice, at 16 and 32 pixels, so that a screen at double scale gets a sharp icon
// and not an enlarged one.
QIcon lightGlyph(Glyph glyph) {
    constexpr int kSide = 16;
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(kSide * scale, kSide * scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // From here on coordinates are in the 16-unit grid at either size: the triangle's tip at
        // (14, 8) lands on pixel (28, 16) of the larger pixmap.
        p.scale(scale, scale);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 230, 230));
        switch (glyph) {
            case Glyph::Play: {
                QPainterPath triangle;
                triangle.moveTo(4, 2);
                triangle.lineTo(14, 8);
                triangle.lineTo(4, 14);
                triangle.closeSubpath();
                p.drawPath(triangle);
                break;
            }
            case Glyph::Pause:
                p.drawRect(QRectF(3.5, 2.5, 3.5, 11));
                p.drawRect(QRectF(9, 2.5, 3.5, 11));
                break;
            case Glyph::Stop:
                p.drawRect(QRectF(3, 3, 10, 10));
                break;
        }
        // Painting ends before the pixmap is changed and shared with the icon; the painter would
        // otherwise still be active on it.
        p.end();
        // Set only after painting, as the painter was scaled by hand; the 32-pixel pixmap now
        // counts as 16 units wide.
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

QToolButton* makeButton(QWidget* parent, const QIcon& icon, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setIcon(icon);
    button->setToolTip(tip);
    // A screen reader names a button by its caption; these have pictures only.
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFixedSize(MiniControlBar::kHeight - 2, MiniControlBar::kHeight - 2);
    button->setIconSize(QSize(16, 16));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

MiniControlBar::MiniControlBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    QPalette bar = palette();
    bar.setColor(QPalette::Window, QColor(32, 32, 32));
    setPalette(bar);

    auto* controls = new QWidget(this);
    controls->setFixedWidth(kControlsWidth);
    playPause_ = makeButton(controls, lightGlyph(Glyph::Play), QStringLiteral("播放"));
    stop_ = makeButton(controls, lightGlyph(Glyph::Stop), QStringLiteral("停止"));
    mute_ =
        makeButton(controls, style()->standardIcon(QStyle::SP_MediaVolume), QStringLiteral("静音"));
    mute_->setCheckable(true);
    volume_ = new QSlider(Qt::Horizontal, controls);
    volume_->setRange(0, 100);
    volume_->setToolTip(QStringLiteral("音量"));
    volume_->setAccessibleName(volume_->toolTip());
    volume_->setFocusPolicy(Qt::NoFocus);

    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(1);
    row->addWidget(playPause_);
    row->addWidget(stop_);
    row->addWidget(mute_);
    row->addWidget(volume_, 1);

    timeBar_ = new TimeBar(this);
    timeBar_->setFixedWidth(kTimeBarWidth);
    timeBar_->hide();

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(controls);
    outer->addSpacing(4);
    outer->addWidget(timeBar_);
    outer->addStretch(1);

    connect(playPause_, &QToolButton::clicked, this, &MiniControlBar::playPauseClicked);
    connect(stop_, &QToolButton::clicked, this, &MiniControlBar::stopClicked);
    // The button has already flipped when this runs. setMuted finds that muted_ differs and brings
    // icon, tip and name in line before the signal goes out.
    connect(mute_, &QToolButton::toggled, this, [this](bool muted) {
        setMuted(muted);
        emit muteToggled(muted);
    });
    connect(volume_, &QSlider::valueChanged, this, &MiniControlBar::volumeChanged);
    connect(timeBar_, &TimeBar::placeChosen, this, &MiniControlBar::bufferPlaceChosen);
    // playing_ is still empty here, so this call gets past the early return and sets the first tip
    // and name.
    setPlaying(false);
}

void MiniControlBar::setPlaying(bool playing) {
    // The player tells this with every event of its engine, many a second:
    // only a change is passed on (each name set is an event to a screen reader).
    if (playing_ && *playing_ == playing) return;
    playing_ = playing;
    playPause_->setIcon(lightGlyph(playing ? Glyph::Pause : Glyph::Play));
    playPause_->setToolTip(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
    playPause_->setAccessibleName(playPause_->toolTip());
}

void MiniControlBar::setMuted(bool muted) {
    // An empty muted_ counts as a change, so the first call goes through even with false.
    if (muted_ && *muted_ == muted) return;
    muted_ = muted;
    // Without this, setChecked would emit toggled and the lambda would send muteToggled for a
    // state that came from outside.
    const QSignalBlocker quiet(mute_);
    mute_->setChecked(muted);
    mute_->setIcon(
        style()->standardIcon(muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
    mute_->setToolTip(muted ? QStringLiteral("取消静音") : QStringLiteral("静音"));
    mute_->setAccessibleName(mute_->toolTip());
}

void MiniControlBar::setVolume(int volume) {
    // The slider holds the value within 0 to 100, so 130 shows as 100, and volumeChanged stays
    // silent.
    const QSignalBlocker quiet(volume_);
    volume_->setValue(volume);
}

void MiniControlBar::showBuffer(double start, double live, double position) {
    timeBar_->showPlace(start, live, position);
    timeBar_->show();
}

void MiniControlBar::hideBuffer() {
    // With the focus, Qt passes it on to the next in the chain.
    timeBar_->hide();
}
