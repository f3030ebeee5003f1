#pragma once

// How the memory libmpv's threads free goes back to the system. The player
// switches channels between two cores (see MediaPlayer); a core that lets go
// of a stream frees its decoder's frames and its demuxer's packets while the
// other core's threads allocate theirs.

// Called once before the first core: blocks of 128 KiB and more always get
// pages of their own, which go back to the system when freed. By default
// glibc raises that bound to the largest block freed so far (a frame of the
// channel before), after which such blocks come from the threads' heaps and
// stayed resident: a player that had switched channels once kept about
// 10 MiB more than one that had not.
void useReturnableLargeBlocks();

// Hands back, on a worker thread, what a core that let go of its stream
// freed in its threads' heaps.
void returnFreedMemoryToTheSystem();
