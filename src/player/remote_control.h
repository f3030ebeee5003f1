#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "platform/media/state/play_state.h"
#include "platform/media/player/volume.h"
#include "player/rules/channel_zapping.h"
#include "player/rules/volume_memory.h"

class MediaPlayer;
class QAbstractButton;
class QKeyEvent;
class mainfrm;

// The main window's TV keys, as a remote control has them: channel up and
// down through Combo1, channel numbers, pause, mute, volume and full screen,
// with short readouts over the picture. It also remembers the volume and mute
// between runs and shows the name of a channel when it starts playing.
//
// It watches the whole application's key events, so the keys work whichever
// control has the focus and in full screen too, but only while the main
// window (or its full-screen picture) is the active window and no popup, such
// as Combo1's open list, is up. A button or check box with the focus keeps
// Space and Return for itself.
class RemoteControl : public QObject {
    Q_OBJECT
public:
    // How long digits wait for the next one before the channel is picked
    // (when a longer channel number could still follow),
    // and how long a run of channel steps waits before it opens a channel.
    static constexpr int kNumberPauseMs = 1500;
    static constexpr int kZapSettleMs = 350;
    static constexpr int kVolumeStep = player_volume::kStep;

    explicit RemoteControl(mainfrm& window, const QString& volumeSettingsFile);
    ~RemoteControl() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MediaPlayer* player() const;
    bool keysApply() const;
    QAbstractButton* focusedButton() const;
    bool keyPressed(QKeyEvent& key);
    bool keyReleased(QKeyEvent& key);
    void stepChannel(int step);
    // The next sound track (A), subtitle (T), subtitles on or off (V), programme (P).
    void stepTracks(int key);
    void openSelectedChannel();
    void numberTyped();
    void pickNumber();
    void changeVolume(int step);
    void toggleFullScreen();
    void channelPicked();
    void playStateChanged(PlayState state);
    void rememberVolume();

    mainfrm& window_;
    QPointer<MediaPlayer> player_;
    QString volumeFile_;

    // Channel steps since a channel was last opened by them; a run of steps
    // (a held key, or quick presses) opens only the channel where it stops.
    int stepsInRun_ = 0;
    bool stepKeyHeld_ = false;
    QElapsedTimer sinceStepOpen_;
    QTimer zapSettle_;

    channel_zapping::NumberEntry number_;
    QTimer numberPause_;

    PlayState lastState_ = PlayState::Undefined;
    QString pickedName_;  // shown when its stream starts playing
    bool announcePending_ = false;
    VolumeSetting kept_;
    QTimer saveVolume_;
};
