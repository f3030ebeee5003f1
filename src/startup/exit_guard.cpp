#include "startup/exit_guard.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace exit_guard {

void arm(int exitCode) {
    std::thread([exitCode] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTeardownMs));
        // The helpers die with this process (they asked the kernel for that).
        std::fflush(nullptr);
        _exit(exitCode);
    }).detach();
}

}  // namespace exit_guard
