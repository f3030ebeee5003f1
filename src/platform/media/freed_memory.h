#pragma once

// Hands back to the system, on a worker thread, what libmpv's threads freed
// and glibc still keeps in their heaps. The player switches channels between
// two cores (see MediaPlayer); a core that has let go of a stream leaves its
// decoder's frames and its demuxer's packets freed in its threads' heaps,
// where the other core's threads do not reuse them: about 12 MiB of a 720p
// channel stayed resident for as long as the program ran. Reading a big
// catalogue leaves the same kind of freed blocks behind.
//
// Fixing glibc's thresholds instead (large blocks always mapped on their own)
// also lowered the peak during a switch, but made every switch about 12 ms
// slower, for the peer engine in the same process too.
void returnFreedMemoryToTheSystem();

// Before the first thread that allocates (the program calls it first thing
// in main; the media layer again before libmpv's first thread, for other
// users of it): one heap for every thread. glibc gives each new thread a
// heap of its own, up to eight a core, and memory freed in one is never
// reused by another; libmpv starts and ends a demuxer, decoder and worker
// threads for every channel opened, in each of its cores, so a player that
// had switched 100 times held far more than the one stream it played needed
// (172 MiB with glibc's default, 133 with two heaps, against 137 for the mpv
// program after as many switches). And glibc never gives back the free top
// of a thread's heap below a threshold that big blocks freed earlier raise:
// reading a catalogue of 100 000 channels on worker threads left 7 to 27 MiB
// resident that way, where the main heap's top goes back with malloc_trim.
void limitThreadHeaps();
