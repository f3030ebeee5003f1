/*
 * Turns key events of the whole application into channel, volume, track and picture actions.
 * eventFilter lets keysApply decide whether a key counts, then hands it to keyPressed or
 * keyReleased; true swallows the event, false lets it travel on. Channel steps and typed numbers
 * meet in openSelectedChannel, which acts like a pick in the list, and playStateChanged shows the
 * channel's name once its stream plays. Single-shot timers end a run of steps, a pause between
 * digits and a wait before saving. The player page must be written before construction, as the
 * player is looked up just once.
 */
#include "player/remote_control.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <utility>

#include "platform/browser/browser_control.h"
#include "platform/media/player/media_player.h"
#include "platform/media/timeshift/live_controls.h"
#include "platform/media/tracks/track_chooser.h"
#include "player/mainfrm.h"
#include "player/player_page.h"
#include "player/rules/volume_memory.h"

namespace {
constexpr int kReadoutMs = 1500;
constexpr int kChannelNameMs = 2000;
// Each change of volume or mute restarts this wait, so a held volume key leads to one write, half
// a second after the last change.
constexpr int kSaveDelayMs = 500;
}  // namespace

RemoteControl::RemoteControl(mainfrm& window, const QString& volumeSettingsFile)
    : QObject(&window), window_(window), volumeFile_(volumeSettingsFile) {
    // Held in a QPointer, which turns null by itself when the player is destroyed. That is why the
    // methods ask player() anew and check it each time.
    player_ = pagePlayer(*window_.WebBrowser);

    zapSettle_.setSingleShot(true);
    zapSettle_.setInterval(kZapSettleMs);
    connect(&zapSettle_, &QTimer::timeout, this, &RemoteControl::openSelectedChannel);
    numberPause_.setSingleShot(true);
    numberPause_.setInterval(kNumberPauseMs);
    connect(&numberPause_, &QTimer::timeout, this, &RemoteControl::pickNumber);
    saveVolume_.setSingleShot(true);
    saveVolume_.setInterval(kSaveDelayMs);
    connect(&saveVolume_, &QTimer::timeout, this, &RemoteControl::rememberVolume);

    // QComboBox emits activated for a choice by the user, not for setCurrentIndex. Steps and
    // numbers therefore have to call channelPicked themselves.
    connect(window_.Combo1, qOverload<int>(&QComboBox::activated), this,
            &RemoteControl::channelPicked);

    // The stored values are set before the signals are connected, so restoring them does not start
    // a save. The player's own values stand in for what the file lacks, and kept_ is read back so
    // that it holds what the player really took.
    if (MediaPlayer* p = player()) {
        const VolumeSetting start{p->volume(), p->muted()};
        const VolumeSetting kept = loadVolumeSetting(volumeFile_, start);
        p->setVolume(kept.volume);
        p->setMuted(kept.muted);
        kept_ = {p->volume(), p->muted()};
        // Kept from the signals: the player may be gone by the time it is saved.
        connect(p, &MediaPlayer::volumeChanged, this, [this](int volume) {
            kept_.volume = volume;
            saveVolume_.start();
        });
        connect(p, &MediaPlayer::mutedChanged, this, [this](bool muted) {
            kept_.muted = muted;
            saveVolume_.start();
        });
        connect(p, &MediaPlayer::playStateChanged, this, &RemoteControl::playStateChanged);
        // The tracks chosen on a channel are kept beside the volume.
        p->tracks()->setMemoryFile(volumeFile_);
    }
    qApp->installEventFilter(this);
}

RemoteControl::~RemoteControl() {
    qApp->removeEventFilter(this);
    // A running timer means a change is not on disk yet; without this, a change made in the last
    // half second before closing would be lost.
    if (saveVolume_.isActive()) rememberVolume();
}

MediaPlayer* RemoteControl::player() const { return player_.data(); }

// An open popup or modal dialog keeps its keys, and no active window means the user is in another
// program. The picture's window counts only in full screen, when it can be a window apart from the
// main one.
bool RemoteControl::keysApply() const {
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
    const QWidget* active = QApplication::activeWindow();
    if (!active) return false;
    if (active == &window_) return true;
    const MediaPlayer* p = player();
    return p && p->fullScreen() && active == p->pictureWidget()->window();
}

bool RemoteControl::eventFilter(QObject* watched, QEvent* event) {
    // Every key event passes here once per widget it is offered to; only the
    // one aimed at a widget decides.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    // Qt offers a key to the native window object before the focused widget. Passing over objects
    // that are not widgets keeps one press from acting twice.
    if (!watched->isWidgetType() || !keysApply()) return false;
    auto& key = static_cast<QKeyEvent&>(*event);
    return event->type() == QEvent::KeyPress ? keyPressed(key) : keyReleased(key);
}

QAbstractButton* RemoteControl::focusedButton() const {
    // In full screen the buttons are out of sight, whichever of them Qt gave
    // the focus when the picture left the window.
    if (const MediaPlayer* p = player(); p && p->fullScreen()) return nullptr;
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    return button && window_.isAncestorOf(button) ? button : nullptr;
}

// The order of the tests matters: Space on the focused list and the keys of a focused button come
// before the general table, or they would pause or switch to full screen instead. Digits are tried
// last.
bool RemoteControl::keyPressed(QKeyEvent& key) {
    const bool ctrl = key.modifiers() & Qt::ControlModifier;
    const bool alt = key.modifiers() & (Qt::AltModifier | Qt::MetaModifier);
    if (alt) return false;
    // The drop-down with the focus opens on Space, as it does everywhere else.
    if (key.key() == Qt::Key_Space && !ctrl && QApplication::focusWidget() == window_.Combo1) {
        const MediaPlayer* p = player();
        if (!p || !p->fullScreen()) return false;
    }
    // A button with the focus is pressed by Space and Return, as everywhere
    // else; the other keys stay the remote control's.
    if (QAbstractButton* button = focusedButton()) {
        switch (key.key()) {
            case Qt::Key_Space:
                return false;  // the button presses and releases itself
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // A push button outside a dialog, and a tool button, ignore Return.
                if (!key.isAutoRepeat() && !ctrl) button->click();
                return true;
            default:
                break;
        }
    }
    switch (key.key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            if (MediaPlayer* p = player(); p && !ctrl) {
                const double seconds = key.modifiers() & Qt::ShiftModifier ? 60 : 10;
                p->liveControls()->step(key.key() == Qt::Key_Left ? -seconds : seconds);
            }
            // Without Ctrl the key is claimed even when there is no player, so the focused control
            // does not react to it; with Ctrl it goes on to that control.
            return !ctrl;
        case Qt::Key_End:
            if (MediaPlayer* p = player(); p && !ctrl) p->liveControls()->goLive();
            return !ctrl;
        case Qt::Key_R:
            // Auto-repeat is left out here and in the other toggles, since a held key would switch
            // back and forth.
            if (MediaPlayer* p = player(); p && !ctrl && !key.isAutoRepeat())
                p->liveControls()->toggleRecording(window_.Combo1->currentText());
            return !ctrl;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (ctrl) {
                changeVolume(key.key() == Qt::Key_Up ? kVolumeStep : -kVolumeStep);
            } else {
                // Repeated presses of a held key come here too and move the selection on. Nothing
                // is opened until keyReleased sees the real release.
                stepKeyHeld_ = true;
                stepChannel(key.key() == Qt::Key_Up ? -1 : 1);
            }
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            stepKeyHeld_ = true;
            stepChannel(key.key() == Qt::Key_PageUp ? -1 : 1);
            return true;
        case Qt::Key_Space:
            if (MediaPlayer* p = player()) {
                if (!key.isAutoRepeat()) p->togglePause();
            }
            return true;
        case Qt::Key_S:
        case Qt::Key_MediaStop:
            if (MediaPlayer* p = player(); p && !key.isAutoRepeat()) {
                p->stop();
                p->showNotice(QStringLiteral("已停止"), kReadoutMs);
            }
            return true;
        case Qt::Key_M:
            if (MediaPlayer* p = player(); p && !key.isAutoRepeat()) {
                p->setMuted(!p->muted());
                p->showNotice(p->volumeReadout(), kReadoutMs);
            }
            return true;
        case Qt::Key_F:
        case Qt::Key_F11:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!key.isAutoRepeat()) toggleFullScreen();
            return true;
        case Qt::Key_A:
        case Qt::Key_AudioCycleTrack:
        case Qt::Key_T:
        case Qt::Key_Subtitle:
        case Qt::Key_V:
        case Qt::Key_P:
            if (!ctrl && !key.isAutoRepeat()) stepTracks(key.key());
            return !ctrl;
        default:
            break;
    }
    // append stores the character and also tells whether it was a digit. It goes by the text of
    // the key, so the number pad works as well, and a digit beyond the sixth is dropped but still
    // claimed.
    if (!ctrl && !key.text().isEmpty() && number_.append(key.text().front())) {
        numberTyped();
        return true;
    }
    return false;
}

bool RemoteControl::keyReleased(QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            break;
        default:
            return false;
    }
    // A held key repeats press and release; only the last release is real.
    if (key.isAutoRepeat() || !stepKeyHeld_) return true;
    stepKeyHeld_ = false;
    // No step is waiting: the list was empty, or a typed number opened a channel while the key was
    // down.
    if (stepsInRun_ == 0) return true;
    // A single tap opens its channel at once. A second tap released 200 ms after that opening is
    // within 350 ms, so it counts as a run and waits for zapSettle_; so does a held key that made
    // several steps.
    const bool partOfRun =
        stepsInRun_ > 1 || (sinceStepOpen_.isValid() && sinceStepOpen_.elapsed() < kZapSettleMs);
    if (partOfRun) {
        zapSettle_.start();
    } else {
        openSelectedChannel();
    }
    return true;
}

// Each chooser call makes the switch and returns a step with its readout, or nothing when there is
// nothing to switch to. For programmes no text is set for that case, so the key then stays silent.
void RemoteControl::stepTracks(int key) {
    MediaPlayer* p = player();
    if (!p) return;
    TrackChooser& tracks = *p->tracks();
    auto said = [](const auto& step) { return step ? step->readout : QString(); };
    QString readout, missing;
    switch (key) {
        case Qt::Key_A:
        case Qt::Key_AudioCycleTrack:
            readout = said(tracks.nextSound());
            missing = QStringLiteral("没有伴音");
            break;
        case Qt::Key_T:
        case Qt::Key_Subtitle:
            readout = said(tracks.nextSubtitle());
            missing = QStringLiteral("没有字幕");
            break;
        case Qt::Key_V:
            readout = said(tracks.toggleSubtitles());
            missing = QStringLiteral("没有字幕");
            break;
        default:
            readout = said(tracks.nextProgramme());
            break;
    }
    // A channel that plays is told what it lacks; with nothing playing nothing is said.
    const PlayState state = p->playState();
    if (readout.isEmpty() && (state == PlayState::Playing || state == PlayState::Paused))
        readout = missing;
    if (!readout.isEmpty()) p->showNotice(readout, kReadoutMs);
}

void RemoteControl::stepChannel(int step) {
    QComboBox& combo = *window_.Combo1;
    const int next = channel_zapping::steppedIndex(combo.currentIndex(), combo.count(), step);
    if (next < 0) return;
    // A further step within the run cancels the pending opening, so channels passed on the way are
    // not loaded.
    zapSettle_.stop();
    combo.setCurrentIndex(next);
    ++stepsInRun_;
    if (MediaPlayer* p = player()) p->showNotice(combo.currentText(), kChannelNameMs);
}

void RemoteControl::openSelectedChannel() {
    // Number picks come through here as well, so the timer and the count are cleared to keep an
    // unfinished run of steps from opening the channel a second time.
    zapSettle_.stop();
    stepsInRun_ = 0;
    sinceStepOpen_.start();
    if (window_.Combo1->currentIndex() < 0) return;
    // Exactly what a pick in the list does.
    channelPicked();
    // Called after channelPicked, so the name is already waiting when the stream's state changes
    // arrive.
    window_.Combo1_Click();
}

void RemoteControl::numberTyped() {
    // With 12 channels, "2" is picked at once because 20 is past the end, while "1" waits, as 10
    // to 12 could still follow.
    if (number_.isComplete(window_.Combo1->count())) {
        numberPause_.stop();
        pickNumber();
        return;
    }
    if (MediaPlayer* p = player()) p->showNotice(number_.digits(), kNumberPauseMs + 500);
    numberPause_.start();
}

void RemoteControl::pickNumber() {
    // take empties the entry even when the number turns out to be unknown, so the next digit
    // starts afresh. Numbers count from 1 and list rows from 0: channel 5 is row 4.
    const int number = number_.take();
    QComboBox& combo = *window_.Combo1;
    if (number < 1 || number > combo.count()) {
        if (MediaPlayer* p = player())
            p->showNotice(QStringLiteral("没有第 %1 个频道").arg(number), kReadoutMs);
        return;
    }
    combo.setCurrentIndex(number - 1);
    openSelectedChannel();
}

void RemoteControl::changeVolume(int step) {
    MediaPlayer* p = player();
    if (!p) return;
    p->setVolume(p->volume() + step);
    p->showNotice(p->volumeReadout(), kReadoutMs);
}

void RemoteControl::toggleFullScreen() {
    MediaPlayer* p = player();
    if (!p) return;
    if (p->fullScreen()) {
        p->setFullScreen(false);
    } else {
        // Only while playing, as the full-screen button does.
        window_.Command1_Click();
    }
}

// The name is copied now because the selection may have moved on by the time the stream plays.
void RemoteControl::channelPicked() {
    pickedName_ = window_.Combo1->currentText();
    announcePending_ = true;
}

namespace {
bool streamMoves(PlayState state) {
    return state == PlayState::Playing || state == PlayState::Buffering ||
           state == PlayState::Reconnecting;
}
}  // namespace

void RemoteControl::playStateChanged(PlayState state) {
    // The state is recorded before the check for a player, so that the next change is compared
    // with the right predecessor.
    const PlayState before = std::exchange(lastState_, state);
    MediaPlayer* p = player();
    if (!p) return;
    // A frozen picture says nothing by itself: pausing and resuming are told
    // as the mute is, from the keys and the control bar alike.
    if (state == PlayState::Paused && streamMoves(before)) {
        p->showNotice(QStringLiteral("已暂停"), kReadoutMs);
        return;
    }
    // When a channel was picked during a pause, the announcement is still pending; the resume
    // notice is then skipped so that the channel's name is shown instead.
    if (before == PlayState::Paused && streamMoves(state) && !announcePending_) {
        p->showNotice(QStringLiteral("继续播放"), kReadoutMs);
        return;
    }
    // Clearing the flag shows the name once per pick; a later return to Playing after buffering or
    // reconnecting says nothing.
    if (state != PlayState::Playing || !announcePending_) return;
    announcePending_ = false;
    p->showNotice(pickedName_, kChannelNameMs);
}

void RemoteControl::rememberVolume() {
    saveVolume_.stop();
    saveVolumeSetting(volumeFile_, kept_);
}
