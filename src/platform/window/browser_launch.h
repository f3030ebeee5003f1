#pragma once

#include <QString>
#include <functional>

class QObject;

// Opens a web address (http or https) in the desktop's browser, and calls
// `failed` when no browser could be opened: the address is not one, there is
// no way to start a browser, or the desktop's opener (xdg-open) gave up, for
// instance because no browser is installed. Qt's own opener only tells
// whether xdg-open started, and xdg-open that finds no browser says so on
// standard error only; so xdg-open is run here and its exit watched. That
// comes a moment later: `failed` then runs from the event loop, and not at
// all once `context` is gone. An opener still running after a few seconds
// is taken to have opened the browser (xdg-open may wait for the browser
// itself).
void openInBrowser(const QString& address, QObject* context, std::function<void()> failed);
