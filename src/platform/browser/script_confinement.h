#pragma once

// The walls around the script helper process, put up before it reads the
// script: no new privileges, no inherited descriptors, no network where the
// kernel lets it leave the network, and limits on address space, CPU time,
// file size and descriptors. Each wall is best effort on its own; what the
// system refuses is skipped.
namespace script_confinement {

// Address space the script may take beyond what the helper already holds when
// it starts (this program's libraries alone reserve about 300 MiB of it).
constexpr unsigned long kScriptAddressSpaceBytes = 512ul * 1024 * 1024;

// parentPid: the program that started the helper; the helper dies with it.
// False when the parent is already gone.
bool confine(long parentPid, int timeLimitMs);

// No file may grow from now on. Separate from confine(): the engine keeps its
// own stack in a memory file, sized once when the engine is made.
void forbidFileWrites();

}  // namespace script_confinement
