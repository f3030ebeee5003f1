#include "catalogue/rules/channel_entries.h"

#include <algorithm>

#include "catalogue/rules/channel_order.h"
#include "subscriptions/tv_dat.h"

bool entryLess(const ChannelEntry& a, const ChannelEntry& b) {
    if (a.generation != 0 && a.generation == b.generation) return a.rank < b.rank;
    return channelNameLess(a.name, b.name);
}

bool sameName(const ChannelEntry& a, const ChannelEntry& b) {
    if (a.generation != 0 && a.generation == b.generation) return a.rank == b.rank;
    return a.name == b.name;
}

void joinEqualNeighbours(std::vector<ChannelEntry>& entries) {
    if (entries.empty()) return;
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
    const quint64 generation = names.generation();
    for (int index : names.sortedOrder()) {
        if (index < range.first || index > range.last) continue;
        const int rank = names.rankOf(index);
        if (!entries.empty() && entries.back().rank == rank) {
            ++entries.back().count;
            continue;
        }
        entries.push_back({names.at(index), 1, generation, rank});
    }
    return entries;
}

std::vector<ChannelEntry> countedEntries(const ChannelList& names,
                                         const std::vector<IndexCount>& counts) {
    std::vector<ChannelEntry> entries;
    if (!names.isLoaded()) return entries;
    entries.reserve(counts.size());
    const quint64 generation = names.generation();
    for (const IndexCount& c : counts)
        if (names.contains(c.index) && c.count > 0)
            entries.push_back({names.at(c.index), c.count, generation, names.rankOf(c.index)});
    std::sort(entries.begin(), entries.end(),
              [](const ChannelEntry& a, const ChannelEntry& b) { return a.rank < b.rank; });
    joinEqualNeighbours(entries);
    return entries;
}

std::vector<ChannelEntry> entriesOfNames(const QStringList& names) {
    QStringList sorted = names;
    sortChannelNames(sorted);
    std::vector<ChannelEntry> entries;
    entries.reserve(size_t(sorted.size()));
    for (const QString& name : sorted) entries.push_back({name, 1, 0, 0});
    joinEqualNeighbours(entries);
    return entries;
}
