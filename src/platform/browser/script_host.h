#pragma once

#include <QStringList>

// The catalogue script runs in a process of its own (the small helper
// program built from these sources, or where it is missing a copy of the
// program itself, each started in the helper mode): a script that catches
// every interrupt or fills memory can then be killed outright, and takes
// nothing of the program with it. The helper has no network, no files, bounded memory and CPU, and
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

// The program to start as the helper. The small helper program, built from
// the same sources, when it is installed with the program or lies beside it:
// its start takes a fifth of the processor time of this whole program's
// (25 ms against 110 ms here, most of it spent linking the libraries the
// player needs), and on a busy machine that start is what made a catalogue
// load miss its loading window. Otherwise this program itself, once
// runIfRequested() has run; empty when neither can be had.
QString helperProgram();

// The helper's exit status when the script took all the memory it may: the
// engine answers a failed allocation with a crash or an uncaught
// std::bad_alloc, which the helper turns into this.
inline constexpr int kOutOfMemoryExit = 4;

// The small helper program's file name.
inline constexpr const char* kHelperProgramName = "quorvane-script-host";

// The arguments that start this program as the helper for a run of this length.
QStringList helperArguments(int timeLimitMs);

}  // namespace script_host
