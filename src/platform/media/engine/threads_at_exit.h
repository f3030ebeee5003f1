#pragma once

#include <mutex>

// exit() called from inside the event loop (Qt does so when the display goes
// away) runs the static destructors of Qt and of this program while relay and
// engine threads still run and use what they destroy. The hook kept here ends
// such an exit before those destructors: it stops the relays, flushes the
// standard streams and ends the process with the status exit() was given. An
// exit after a normal teardown, with nothing left running, goes on as usual.
namespace threads_at_exit {

// Counts an object whose threads run while it lives (a relay, an engine core).
void started();
void ended();

// Exit handlers run in the reverse order of their registration, and a static
// object's destructor is registered when it is first used: so the hook is
// registered again, once per place, after the first use of what the threads
// there touch (Qt Network's tables, FFmpeg's log).
void hookAfter(std::once_flag& place);

// Run by the hook before the process ends, for threads that can be stopped.
void onExit(void (*stop)());

}  // namespace threads_at_exit
