#pragma once

#include <QWidget>

// The frameless window that holds the picture while it is full screen. It is
// made once and only shown and hidden: the picture moves into it and back as a
// child. (Turning the picture itself into a window and back made Qt re-create
// the native windows inside it, the engine's included.)
class FullScreenWindow : public QWidget {
    Q_OBJECT
public:
    explicit FullScreenWindow(QWidget* owner);

    void hold(QWidget* picture);

signals:
    // The window manager (or the user) asked to close it.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
};
