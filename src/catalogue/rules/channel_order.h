#pragma once

#include <QString>
#include <QStringList>

// The order in which every sorted channel list shows its names: Simplified
// Chinese collation (pinyin order, as a Chinese desktop sorts). Names that
// collate equal but differ in their characters are ordered by code points, so
// the order is total and a list reads the same however it was built.
bool channelNameLess(const QString& a, const QString& b);

// Sorts a whole list at once; far cheaper than inserting entry by entry.
void sortChannelNames(QStringList& names);

// Where a name goes in a list sorted by channelNameLess: after any equal
// entries, so an added name lands behind the copies already there.
qsizetype sortedInsertPosition(const QStringList& sorted, const QString& name);
