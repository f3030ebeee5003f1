#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "catalogue/rules/channel_list.h"

struct IndexCount;

// One name of a sorted channel list and how many times the list shows it:
// a list that shows a channel millions of times holds it once. The name is
// the catalogue's own string (shared, not copied). Entries taken from a
// catalogue carry its generation and the name's rank, so that sorting and
// merging them compares two integers instead of collating two texts.
struct ChannelEntry {
    QString name;
    qint64 count = 1;
    quint64 generation = 0;  // 0: not from a catalogue, compare by name
    int rank = 0;
};

// The display order of entries (that of channelNameLess).
bool entryLess(const ChannelEntry& a, const ChannelEntry& b);
// Entries that show the same text.
bool sameName(const ChannelEntry& a, const ChannelEntry& b);

// The names of indices range.first..range.last, in display order, equal
// names joined into one entry.
std::vector<ChannelEntry> catalogueEntries(const ChannelList& names, IndexRange range);

// The names of counted indices (indices the catalogue has), in display
// order, each as many times as counted, equal names joined.
std::vector<ChannelEntry> countedEntries(const ChannelList& names,
                                         const std::vector<IndexCount>& counts);

// Plain names in any order, sorted and joined.
std::vector<ChannelEntry> entriesOfNames(const QStringList& names);

// Joins neighbours that show the same text; the entries must be sorted.
void joinEqualNeighbours(std::vector<ChannelEntry>& entries);
