#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "catalogue/rules/channel_list.h"

struct IndexCount;

// One name of a sorted channel list and how many times the list shows it:
// a list that shows a channel millions of times holds it once. The name is
// an element of the catalogue's own texts (shared, not copied: an entry costs
// 32 bytes, whatever its name). Entries taken from a catalogue carry the
// name's rank, so that sorting and merging entries of one catalogue compares
// two integers instead of collating two texts.
struct ChannelEntry {
    std::shared_ptr<const ListTexts> texts;
    qint64 count = 1;
    int index = 0;  // of the name in texts
    int rank = -1;  // among the names of texts; -1: none, compare by name

    QString name() const { return texts->at(index); }
};

// An entry for a name of no catalogue, shown count times.
ChannelEntry plainEntry(const QString& name, qint64 count = 1);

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
// Plain names already in display order, joined.
std::vector<ChannelEntry> entriesOfSortedNames(const QStringList& sortedNames);

// Joins neighbours that show the same text; the entries must be sorted.
void joinEqualNeighbours(std::vector<ChannelEntry>& entries);
