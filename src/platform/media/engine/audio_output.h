#pragma once

#include <QString>

// The libmpv audio output list for this machine: a sound server or device
// that is there, or "null" when there is none. Asking libmpv to probe outputs
// that are missing fills standard error with ALSA and PipeWire complaints;
// choosing here keeps a machine without sound quiet, and the picture plays on.
QString audioOutputForThisMachine();
