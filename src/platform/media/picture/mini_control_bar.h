#pragma once

#include <QWidget>
#include <optional>

class QSlider;
class QToolButton;

// The compact control bar under the picture. The main window lays its own
// buttons over the right part of the player, so every control of the bar sits
// in its left kControlsWidth pixels.
class MiniControlBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlsWidth = 170;
    static constexpr int kHeight = 26;

    explicit MiniControlBar(QWidget* parent = nullptr);

    void setPlaying(bool playing);
    void setMuted(bool muted);
    void setVolume(int volume);

signals:
    void playPauseClicked();
    void stopClicked();
    void muteToggled(bool muted);
    void volumeChanged(int volume);

private:
    QToolButton* playPause_;
    QToolButton* stop_;
    QToolButton* mute_;
    QSlider* volume_;
    std::optional<bool> playing_, muted_;  // as shown; none before the first
};
