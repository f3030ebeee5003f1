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
// users of it): one heap for every thread, since memory freed in one thread's
// heap is never reused by another's and libmpv's threads come and go with
// every channel (figures in docs/media-measurements.md).
void limitThreadHeaps();
