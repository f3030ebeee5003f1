#include "platform/media/engine/threads_at_exit.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace threads_at_exit {
namespace {

std::atomic<int> running{0};
std::atomic<bool> ending{false};
std::atomic<void (*)()> stopper{nullptr};

// Registered several times; the first run decides, later runs find it done.
void hook(int status, void*) {
    if (ending.exchange(true) || running.load() == 0) return;
    if (void (*stop)() = stopper.load()) stop();
    std::fflush(nullptr);
    _exit(status);
}

}  // namespace

void started() { running.fetch_add(1); }
void ended() { running.fetch_sub(1); }

void hookAfter(std::once_flag& place) {
    std::call_once(place, [] { on_exit(&hook, nullptr); });
}

void onExit(void (*stop)()) { stopper.store(stop); }

}  // namespace threads_at_exit
