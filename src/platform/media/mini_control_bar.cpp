/*
 * Builds a dark bar of fixed height with play, stop, mute and volume controls, and passes the
 * user's actions on as signals. The setters go the other way and bring the controls in line with
 * the state they are told. Those for mute and volume block the control's own signals meanwhile, so
 * that a state shown is not reported back as a user's choice.
 */
#include "platform/media/mini_control_bar.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

namespace {

QToolButton* makeButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFixedSize(MiniControlBar::kHeight - 2, MiniControlBar::kHeight - 2);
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
    playPause_ = makeButton(controls, QStyle::SP_MediaPlay, QStringLiteral("播放"));
    stop_ = makeButton(controls, QStyle::SP_MediaStop, QStringLiteral("停止"));
    mute_ = makeButton(controls, QStyle::SP_MediaVolume, QStringLiteral("静音"));
    mute_->setCheckable(true);
    volume_ = new QSlider(Qt::Horizontal, controls);
    volume_->setRange(0, 100);
    volume_->setToolTip(QStringLiteral("音量"));
    volume_->setFocusPolicy(Qt::NoFocus);

    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(1);
    row->addWidget(playPause_);
    row->addWidget(stop_);
    row->addWidget(mute_);
    row->addWidget(volume_, 1);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(controls);
    // The stretch takes the width beyond kControlsWidth, which keeps the controls at the left
    // however wide the bar gets.
    outer->addStretch(1);

    connect(playPause_, &QToolButton::clicked, this, &MiniControlBar::playPauseClicked);
    connect(stop_, &QToolButton::clicked, this, &MiniControlBar::stopClicked);
    // The button has already flipped when this runs, so setMuted only brings its icon and tip in
    // line before the signal goes out.
    connect(mute_, &QToolButton::toggled, this, [this](bool muted) {
        setMuted(muted);
        emit muteToggled(muted);
    });
    connect(volume_, &QSlider::valueChanged, this, &MiniControlBar::volumeChanged);
    setPlaying(false);
}

void MiniControlBar::setPlaying(bool playing) {
    playPause_->setIcon(
        style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    playPause_->setToolTip(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
}

void MiniControlBar::setMuted(bool muted) {
    // Holds until the function returns. Without it setChecked would emit toggled, and the
    // constructor's lambda would call back in here and emit muteToggled for a change the user
    // never made.
    const QSignalBlocker quiet(mute_);
    mute_->setChecked(muted);
    mute_->setIcon(
        style()->standardIcon(muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
    mute_->setToolTip(muted ? QStringLiteral("取消静音") : QStringLiteral("静音"));
}

void MiniControlBar::setVolume(int volume) {
    const QSignalBlocker quiet(volume_);
    volume_->setValue(volume);
}
