#pragma once

#include <QDateTime>
#include <QString>

// A channel's name as a file name: the characters no file system of ours takes (/ \ : * ? " < >
// |, control characters) become "_", leading and trailing blanks and dots go, and an empty
// result or a name Windows keeps for devices (CON, NUL, COM1, ...) gets a "_" so that it is
// still a plain file; at most 100 characters.
QString safeChannelFileName(const QString& channel);

// "<channel> <yyyy-mm-dd hh-mm-ss>.<extension>".
QString recordingFileName(const QString& channel, const QDateTime& start, const QString& extension);

// The container a channel is recorded in without re-encoding: MPEG-TS for channels that
// come as MPEG-TS or HLS (the engine's file format "mpegts" or "hls"), Matroska otherwise.
QString recordingExtension(const QString& engineFileFormat);

// The red readout while recording: "● 录制 00:01:23".
QString recordingReadout(qint64 seconds);

// What a stop says.
QString savedNotice(const QString& path);
QString folderUnwritableNotice(const QString& folder);
QString diskFullNotice(const QString& path);
