#pragma once

// Milliseconds since the program's first call, for the lines of libmpv's log
// copied to standard error: they tell where the time of a switch goes.
double logClockMs();
