#pragma once

// The walls around the script helper process, put up before it reads the
// script: no new privileges, no inherited descriptors, no network where the
// kernel lets it leave the network, and limits on address space, CPU time,
// file size and descriptors; once the engine is made, a filter of the system
// calls the helper may make. Each wall is best effort on its own; what the
// system refuses is skipped.
namespace script_confinement {

// Address space the script may take beyond what the helper already holds when
// it starts (this program's libraries alone reserve about 300 MiB of it).
constexpr unsigned long kScriptAddressSpaceBytes = 512ul * 1024 * 1024;

// The helper's processor time, in whole seconds, for a script of this length.
constexpr unsigned long cpuLimitSeconds(int timeLimitMs) {
    return (timeLimitMs > 0 ? unsigned(timeLimitMs) : 0u) / 1000 + 2;
}

struct Walls {
    bool parentAlive = false;
    // The helper left the system's network for an empty one of its own.
    // Without user namespaces (a kernel or container that forbids them to
    // the user) it stays in the system's: the engine still has no network
    // API, and the call filter still refuses sockets.
    bool ownNetwork = false;
};

// parentPid: the program that started the helper; the helper dies with it.
Walls confine(long parentPid, int timeLimitMs);

// No file may grow from now on. Separate from confine(): the engine keeps its
// own stack in a memory file, sized once when the engine is made.
void forbidFileWrites();

// From now on the helper may compute, map memory, start threads, read, write
// its standard output and error, and open files for reading: what the engine
// needs. A call that would reach the network, start a program, trace or
// signal another process, or open or change a file for writing ends the
// helper at once (SIGSYS); any other call fails with EPERM. False when the
// kernel has no such filter.
bool restrictSystemCalls();

}  // namespace script_confinement
