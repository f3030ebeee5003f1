#pragma once

#include <QStringList>

// The catalogue script runs in a process of its own, a copy of this same
// program started in a helper mode: a script that catches every interrupt or
// fills memory can then be killed outright, and takes nothing of the program
// with it. The helper has no network, no files, bounded memory and CPU, and
// only the system calls an engine needs (script_confinement.h).
namespace script_host {

// Every program that uses BrowserControl calls this first thing in main().
// When the process was started as the script helper it does the helper's whole
// work and ends the process; otherwise it returns at once and marks the
// program as able to start helpers. underFilter, when given, runs in the
// helper once every wall stands, just before the scripts: what it does is
// held to the same rules as the engine (the program passes nothing; its tests
// make forbidden calls there).
void runIfRequested(int argc, char** argv, void (*underFilter)() = nullptr);

// True once runIfRequested() has run in this process (as the program).
bool helperAvailable();

// The arguments that start this program as the helper for a run of this length.
QStringList helperArguments(int timeLimitMs);

}  // namespace script_host
