#pragma once

// Once the main window has closed and the event loop has returned, the process
// must end soon whatever is still running: a process that lingers holds the
// single-instance lock, and every later start would exit silently.
namespace exit_guard {

constexpr int kTeardownMs = 2000;

// Ends the process with exitCode if the teardown after this call has not
// ended it within kTeardownMs.
void arm(int exitCode);

}  // namespace exit_guard
