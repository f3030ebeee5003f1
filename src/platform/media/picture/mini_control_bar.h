#pragma once

#include <QWidget>
#include <optional>

class QSlider;
class QToolButton;
class TimeBar;

// The compact control bar under the picture. The main window lays its own
// buttons over the right part of the player, so every control of the bar sits
// in its left kControlsWidth pixels.
class MiniControlBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlsWidth = 170;
    static constexpr int kHeight = 26;
    // The back buffer's time bar, right of the controls, short of the window's buttons.
    static constexpr int kTimeBarWidth = 104;

    explicit MiniControlBar(QWidget* parent = nullptr);

    void setPlaying(bool playing);
    void setMuted(bool muted);
    void setVolume(int volume);
    // The back buffer and the picture's place in it while behind live; hidden at live.
    void showBuffer(double start, double live, double position);
    void hideBuffer();
    TimeBar* timeBar() const { return timeBar_; }

signals:
    void playPauseClicked();
    void stopClicked();
    void muteToggled(bool muted);
    void volumeChanged(int volume);
    void bufferPlaceChosen(double position);

private:
    QToolButton* playPause_;
    QToolButton* stop_;
    QToolButton* mute_;
    QSlider* volume_;
    TimeBar* timeBar_;
    std::optional<bool> playing_, muted_;  // as shown; none before the first
};
