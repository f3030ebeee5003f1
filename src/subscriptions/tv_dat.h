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

// One chosen channel and how many lines of the file name it.
struct IndexCount {
    int index = 0;
    qint64 count = 0;
    bool operator==(const IndexCount&) const = default;
};

// The same selection as ChannelSelection, held in proportion to the distinct
// channels the file names rather than to its lines: a file that lists one
// channel millions of times is one entry with its count. Both readers show
// each channel as many times as the file lists it, sorted by name, so the
// order of the lines themselves is not needed.
struct CountedSelection {
    bool everyChannel = true;
    std::vector<IndexCount> counts;  // distinct accepted indices, in order of first appearance
    qint64 total() const;
};

// Reads like readChannelSelection, streaming the file instead of holding it.
CountedSelection readCountedSelection(const QString& path, int upperBound);
CountedSelection parseCountedSelection(const QByteArray& content, int upperBound);

// Outcome of a write; on failure the previous file is left whole. A result
// that no writer filled in is a failure: only success() says the file is
// written.
struct WriteResult {
    bool ok = false;
    int errorNumber = 0;  // errno of the failing step
    QString description;  // the system's description of it

    static WriteResult success() { return {true, 0, {}}; }
};

// Every writer replaces the file through a temporary file renamed over it.
// Only a regular file is replaced, and one is made where nothing is: a folder
// is refused with EISDIR, a device, FIFO or socket with EPERM, and either is
// left as it is (also behind a symbolic link). A file the user may not write (no write permission,
// or a read-only file even for the superuser) is refused with EACCES and left alone; the
// replacement keeps the old file's permissions and owner; a symbolic link is
// written through to the file it names and stays a link.
WriteResult writeEveryChannel(const QString& path);
WriteResult writeChosenSet(const QString& path, const std::vector<int>& indices);
// Writes -1 and then each index as many times as counted, in the order given.
WriteResult writeChosenCounts(const QString& path, const std::vector<IndexCount>& counts);

// One value as the writers lay it out: a blank or "-", the digits, a blank, CR LF.
QByteArray formatSubscriptionValue(int value);
