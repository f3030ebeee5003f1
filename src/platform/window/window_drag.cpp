/*
 * Turns mouse events on watched widgets into moves of their window, through a small state machine
 * held in state_. A left press records the pointer and window positions, motion past the drag
 * distance moves the window and then offers the drag to the window manager, and the release ends
 * it. Returning true keeps an event from the widget, so left presses and the motion of a drag
 * don't reach it.
 */
#include "platform/window/window_drag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "platform/window/pointer_buttons.h"
#include "platform/window/window_origin.h"

// The window is also the QObject parent, so the dragger is destroyed with it.
WindowDragger::WindowDragger(QWidget* window) : QObject(window), window_(window) {}

void WindowDragger::watch(QWidget* widget) {
    if (widget) widget->installEventFilter(this);
}

bool WindowDragger::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            state_ = State::Pressed;
            pressGlobal_ = mouse->globalPosition().toPoint();
            windowAtPress_ = windowOriginOnScreen(window_);
            return true;
        }
        case QEvent::MouseMove: {
            if (state_ == State::Idle) return false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!(mouse->buttons() & Qt::LeftButton)) {
                // The release went elsewhere (a grab, a popup): no drag without the button.
                state_ = State::Idle;
                return false;
            }
            const QPoint global = mouse->globalPosition().toPoint();
            if (state_ == State::Pressed) {
                // Horizontal and vertical ways add up: with a drag distance of 10, 6 right and 4
                // down already start the drag.
                if ((global - pressGlobal_).manhattanLength() < QApplication::startDragDistance())
                    return true;
                if (!leftButtonHeldNow()) {
                    // Released already; its release event is still on its way.
                    state_ = State::Idle;
                    return true;
                }
                state_ = State::HandingOver;
            } else if (state_ == State::HandingOver) {
                state_ = State::ByHand;
                window_->move(windowAtPress_ + global - pressGlobal_);
                QWindow* handle = window_->windowHandle();
                if (handle && handle->startSystemMove()) {
                    // The window manager moves the window from here on and
                    // takes the release; nothing is left to do here.
                    state_ = State::Idle;
                }
                return true;
            }
            // Reckoned from the press, not from the last motion, so no error builds up: window at
            // 50, press at 100 and pointer at 112 put it at 62.
            window_->move(windowAtPress_ + global - pressGlobal_);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (state_ == State::Idle) return false;
            // Another button's release is swallowed during a drag but leaves the drag going.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) state_ = State::Idle;
            return true;
        }
        default:
            break;
    }
    return false;
}
