#pragma once

#include <QString>

// Cuts what comes before the picture's first key frame from an MPEG-TS file, keeping the
// stream's tables (PAT, PMT) at its head, so that the file plays from its first picture.
// libmpv's dump of its cache starts at the position asked for, which is seldom a key frame.
// Returns whether the file was cut.
bool trimTsToFirstKeyFrame(const QString& path);

// Cuts the file's last picture, and what follows it: a dump that ends with its core (the
// program closed while recording) may stop inside it. Returns whether the file was cut.
bool trimTsLastPicture(const QString& path);
