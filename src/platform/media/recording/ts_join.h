#pragma once

#include <QString>

// Appends the MPEG-TS file at from to the one at to, so that the result plays on at the join:
// from's first key frame comes a picture after to's last, all of from's timestamps moved with
// it, and a stream's packets wait for the first newer than what to holds of it, so that none
// runs back. Each core writes its part of a recording on a clock of its own (libmpv counts a
// channel's time from where it opened it), so the parts are put end to end. False, with to as
// it was, when either is not MPEG-TS with a picture or a write fails.
bool appendTsRunningOn(const QString& to, const QString& from);
