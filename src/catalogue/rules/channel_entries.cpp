/*
 * Turns catalogue indices or plain names into ChannelEntry lists in display order, with equal
 * names folded into one counted entry. Entries of one catalogue share its ListTexts and compare by
 * rank; other pairs fall back to the names themselves. Order has to come before joining, because
 * joining looks only at neighbours.
 */
#include "catalogue/rules/channel_entries.h"

#include <algorithm>

#include "catalogue/rules/channel_order.h"
#include "subscriptions/tv_dat.h"

namespace {
// A rank has meaning only within one ListTexts object, hence the pointer comparison; a plainEntry
// has rank -1 and is compared by name.
bool ranksCompare(const ChannelEntry& a, const ChannelEntry& b) {
    return a.texts == b.texts && a.rank >= 0 && b.rank >= 0;
}
}  // namespace

ChannelEntry plainEntry(const QString& name, qint64 count) {
    return {ListTexts::fromElements({name}), count, 0, -1};
}

bool entryLess(const ChannelEntry& a, const ChannelEntry& b) {
    if (ranksCompare(a, b)) return a.rank < b.rank;
    return channelNameLess(a.name(), b.name());
}

bool sameName(const ChannelEntry& a, const ChannelEntry& b) {
    if (ranksCompare(a, b)) return a.rank == b.rank;
    if (a.texts == b.texts && a.index == b.index) return true;
    return a.texts->bytesAt(a.index) == b.texts->bytesAt(b.index);
}

void joinEqualNeighbours(std::vector<ChannelEntry>& entries) {
    // Without this return, the resize to kept + 1 would add an entry to an empty list.
    if (entries.empty()) return;
    // kept is the last entry of the joined front part: counts A1 A2 B1 become A3 B1, and the
    // leftover tail is cut off.
    size_t kept = 0;
    for (size_t i = 1; i < entries.size(); ++i) {
        if (sameName(entries[kept], entries[i]))
            entries[kept].count += entries[i].count;
        else if (++kept != i)
            entries[kept] = std::move(entries[i]);
    }
    entries.resize(kept + 1);
}

std::vector<ChannelEntry> catalogueEntries(const ChannelList& names, IndexRange range) {
    std::vector<ChannelEntry> entries;
    if (!names.isLoaded() || range.isEmpty()) return entries;
    entries.reserve(size_t(range.last - range.first + 1));
    const std::shared_ptr<const ListTexts>& texts = names.texts();
    // Walking the full order costs the whole list even for a narrow range, but the result needs no
    // sort and equal names arrive side by side.
    for (int index : names.sortedOrder()) {
        if (index < range.first || index > range.last) continue;
        const int rank = names.rankOf(index);
        if (!entries.empty() && entries.back().rank == rank) {
            ++entries.back().count;
            continue;
        }
        entries.push_back({texts, 1, index, rank});
    }
    return entries;
}

std::vector<ChannelEntry> countedEntries(const ChannelList& names,
                                         const std::vector<IndexCount>& counts) {
    std::vector<ChannelEntry> entries;
    if (!names.isLoaded()) return entries;
    entries.reserve(counts.size());
    for (const IndexCount& c : counts)
        if (names.contains(c.index) && c.count > 0)
            entries.push_back({names.texts(), c.count, c.index, names.rankOf(c.index)});
    // An index counted twice is fine: counts 2 and 3 for one index end as a single entry of 5.
    std::sort(entries.begin(), entries.end(),
              [](const ChannelEntry& a, const ChannelEntry& b) { return a.rank < b.rank; });
    joinEqualNeighbours(entries);
    return entries;
}

std::vector<ChannelEntry> entriesOfSortedNames(const QStringList& sortedNames) {
    // The names' own texts, ranked by their place: equal neighbours share a rank.
    const std::shared_ptr<const ListTexts> texts = ListTexts::fromElements(sortedNames);
    std::vector<ChannelEntry> entries;
    for (qsizetype i = 0; i < sortedNames.size(); ++i) {
        if (!entries.empty() && sortedNames.at(i) == sortedNames.at(entries.back().index)) {
            ++entries.back().count;
            continue;
        }
        // The rank is the number of distinct names before this one: A, A, B gives A index 0, rank
        // 0 and B index 2, rank 1.
        entries.push_back({texts, 1, int(i), int(entries.size())});
    }
    return entries;
}

std::vector<ChannelEntry> entriesOfNames(const QStringList& names) {
    QStringList sorted = names;
    sortChannelNames(sorted);
    return entriesOfSortedNames(sorted);
}
