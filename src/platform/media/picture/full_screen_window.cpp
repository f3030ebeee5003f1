#include "platform/media/picture/full_screen_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>

FullScreenWindow::FullScreenWindow(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint) {
    // What a screen reader and the task switcher call it.
    setWindowTitle(QStringLiteral("Quorvane 全屏播放"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setAttribute(Qt::WA_NoSystemBackground);
}

void FullScreenWindow::hold(QWidget* picture) { layout()->addWidget(picture); }

void FullScreenWindow::closeEvent(QCloseEvent* event) {
    // The picture belongs to the player: closing only leaves full screen.
    event->ignore();
    emit closeRequested();
}
