/*
 * Turns a channel selection into the rows of the main list, as plain names or as counted entries.
 * Both forms take their range for "every channel" from IndexRules::mainListEveryChannel, so they
 * cover the same channels.
 */
#include "player/rules/main_list.h"

QStringList mainListEntries(const ChannelList& names, const ChannelSelection& selection) {
    QStringList entries;
    if (!names.isLoaded()) return entries;
    if (selection.everyChannel) {
        // Both ends of the range belong to it: 1 to 3 takes 3 - 1 + 1 = 3 names.
        const IndexRange range = IndexRules::mainListEveryChannel(names.upperBound());
        if (!range.isEmpty())
            entries = names.items().mid(range.first, range.last - range.first + 1);
        return entries;
    }
    entries.reserve(qsizetype(selection.indices.size()));
    // An index the catalogue does not hold is skipped without a gap.
    for (int index : selection.indices)
        if (names.contains(index)) entries << names.at(index);
    return entries;
}

std::vector<ChannelEntry> mainListChannelEntries(const ChannelList& names,
                                                 const CountedSelection& selection) {
    if (selection.everyChannel)
        return catalogueEntries(names, IndexRules::mainListEveryChannel(names.upperBound()));
    return countedEntries(names, selection.counts);
}
