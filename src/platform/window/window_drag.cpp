#include "platform/window/window_drag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

WindowDragger::WindowDragger(QWidget* window) : QObject(window), window_(window) {}

void WindowDragger::watch(QWidget* widget) {
    if (widget) widget->installEventFilter(this);
}

bool WindowDragger::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            QWindow* handle = window_->windowHandle();
            if (handle && handle->startSystemMove()) return true;
            draggingByHand_ = true;
            pressGlobal_ = mouse->globalPosition().toPoint();
            windowAtPress_ = window_->pos();
            return true;
        }
        case QEvent::MouseMove: {
            if (!draggingByHand_) return false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!(mouse->buttons() & Qt::LeftButton)) {
                draggingByHand_ = false;
                return false;
            }
            window_->move(windowAtPress_ + mouse->globalPosition().toPoint() - pressGlobal_);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!draggingByHand_) return false;
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                draggingByHand_ = false;
            return true;
        }
        default:
            break;
    }
    return false;
}
