#pragma once

#include <QImage>

class MpvSession;

// The decoded picture a core shows now, at its own size, before scaling and
// without anything drawn over it; null when there is none. Waits for the
// core: for diagnostics and tests.
QImage shownPicture(MpvSession& session);
// The same of any libmpv core (a benchmark's own, beside the program's).
QImage shownPicture(struct mpv_handle* core);
