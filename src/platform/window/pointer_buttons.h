#pragma once

// Whether the left mouse button is down at this moment, as the display server
// has it, rather than when the event being handled was sent. A busy window
// handles a press late, after a short click is long over; a window manager
// asked to move the window then would wait for a release that has already
// happened. True where the display server cannot be asked (not X11).
bool leftButtonHeldNow();
