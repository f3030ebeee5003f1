#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What the station was asked to do on its command line.
struct StationOptions {
    enum class Catalogue { Demo, None, File };

    QString workDir;
    quint16 port = 0;
    Catalogue catalogue = Catalogue::Demo;
    QString catalogueFile;  // with Catalogue::File: served byte for byte
    int hlsChannels = 2;
    int tsChannels = 1;
    QString pictureSize = QStringLiteral("320x240");  // WxH of every channel's picture
    QString displayAspect;  // "W:H" written into the streams, empty for none (square pixels)
    QString loopFile;       // a recording every channel plays in a loop, as it is; empty: generated
};

// Returns the options, or nothing with a message in *error.
std::optional<StationOptions> parseStationOptions(const QStringList& arguments, QString* error);
