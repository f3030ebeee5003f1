#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The channel catalogue a station offers: element 0 of each list is a placeholder, as in the
// catalogues the program reads; the rest are the channels in order.
struct Catalogue {
    QStringList names;
    QStringList urls;
};

// The demo catalogue for a station on 127.0.0.1:<port>: the HLS channels, the MPEG-TS channels
// and, last, one listed channel whose stream is missing.
Catalogue demoCatalogue(quint16 port, int hlsChannels, int tsChannels);

// The names the demo gives its channels, shared by the station and the tests that check it.
QString hlsChannelName(int index);
QString tsChannelName(int index);
QString deadChannelName();
QString placeholderName();
QString deadChannelPath();

// data.js as the program expects it: two var declarations, encoded in GB2312.
QByteArray catalogueScript(const Catalogue& catalogue);
