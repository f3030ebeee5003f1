#pragma once

#include <functional>

// Runs work on a thread of its own and waits for it while the window's
// thread keeps painting and answering the window system. The user's input
// waits meanwhile (it is handled afterwards), so no command of a window can
// start in the middle of the one that asked for the work. The work must not
// touch widgets. Without an application object, or off the window's thread,
// the work simply runs here. Work done within a few tens of milliseconds
// returns before any event is handled.
void runAwayFromTheWindows(const std::function<void()>& work);
