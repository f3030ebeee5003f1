#pragma once

#include <QWidget>

#include "platform/media/rack/engine_rotation.h"

class MpvSession;

// Where the player's engines draw the picture: one layer per engine the
// player switches between (see MediaPlayer). The layer of the engine that
// plays the channel shows; the others lie beneath it while their engines let
// go of their channels or keep one. Never made on the offscreen platform.
class VideoLayers : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLayers = kEngineSlots;

    using QWidget::QWidget;

    // The engine draws into the layer from now on; false when it cannot.
    virtual bool attach(int layer, MpvSession& session) = 0;
    // Before the layer's engine ends: it no longer draws here.
    virtual void detach(int layer);
    // The layer that shows from now on.
    virtual void showLayer(int layer) = 0;
    virtual int shownLayer() const = 0;
    // Black over the shown layer, which stays where it is: the window names another channel.
    virtual void setCovered(bool covered) = 0;
    // The engines draw into native windows of their own, over which only
    // native windows show.
    virtual bool drawsIntoNativeWindows() const = 0;

    // Hidden, the black area behind shows: a new channel never shows the last
    // picture of the one before, and an error stands on black.
    void blank();
    void showFrames();
    bool isBlank() const;

signals:
    // The native window of a layer is about to be destroyed (Qt destroys a
    // window's native windows as soon as it is closed, before any widget is
    // deleted), and what the engine drew into it goes with it: the engine must
    // end before this returns.
    void layerWindowGoing(int layer);
};
