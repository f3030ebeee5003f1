#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// The subscription file tv.dat: plain text, one value per line, each line
// ending in CR LF. The first value is the mode: 0 or more means every channel;
// a negative value means the chosen channel indices follow, one per line.

struct ChannelSelection {
    bool everyChannel = true;
    std::vector<int> indices;  // accepted indices in file order, duplicates kept
};

// Reads the selection; never fails. An unreadable or missing file means every
// channel; bad lines of a chosen set are skipped one by one. Only indices in
// 1..upperBound are accepted.
ChannelSelection readChannelSelection(const QString& path, int upperBound);

// The same rules on the file's bytes.
ChannelSelection parseChannelSelection(const QByteArray& content, int upperBound);

// Outcome of a write; on failure the previous file is left whole.
struct WriteResult {
    bool ok = true;
    int errorNumber = 0;  // errno of the failing step
    QString description;  // the system's description of it
};

WriteResult writeEveryChannel(const QString& path);
WriteResult writeChosenSet(const QString& path, const std::vector<int>& indices);

// One value as the writers lay it out: a blank or "-", the digits, a blank, CR LF.
QByteArray formatSubscriptionValue(int value);
