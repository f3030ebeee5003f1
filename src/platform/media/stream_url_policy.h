#pragma once

#include <QString>

// Catalogue addresses come from a remote script, so the player only opens
// addresses that name a network stream. Local files, libmpv's own protocols
// (av://, lavfi://, memory://, ...) and relative paths would let a catalogue
// read the user's disk or drive FFmpeg's filter graph.
bool isNetworkStreamUrl(const QString& url);
