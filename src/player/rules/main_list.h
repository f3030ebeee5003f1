#pragma once

#include <QStringList>

#include "catalogue/rules/channel_entries.h"
#include "catalogue/rules/channel_list.h"
#include "subscriptions/tv_dat.h"

// The entries of the main channel list, unsorted: names 1..U for every
// channel, or the name of each accepted index of a chosen set (file order,
// duplicates kept). An absent catalogue lists nothing.
QStringList mainListEntries(const ChannelList& names, const ChannelSelection& selection);

// The same entries in display order, each distinct name once with the number
// of times the list shows it.
std::vector<ChannelEntry> mainListChannelEntries(const ChannelList& names,
                                                 const CountedSelection& selection);
