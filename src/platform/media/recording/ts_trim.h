#pragma once

#include <QString>

// Cuts what comes before the picture's first key frame from an MPEG-TS file, keeping the
// stream's tables (PAT, PMT) at its head, so that the file plays from its first picture.
// libmpv's dump of its cache starts at the position asked for, which is seldom a key frame.
// Returns whether the file was cut.
bool trimTsToFirstKeyFrame(const QString& path);
