#pragma once

#include "fixtures/live_station.h"
#include "weston_session.h"

// The session the test executable runs in.
extern WestonSession* westonSession;

// The live station, started on first use and shared by the tests of the run.
LiveStation& liveStation();
void stopLiveStation();
