#include "catalogue/rules/channel_list.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <atomic>

namespace {
std::atomic<quint64> lastGeneration{0};
}  // namespace

namespace {

QHash<QString, int> firstIndices(const QStringList& items) {
    QHash<QString, int> first;
    for (int i = 0; i < items.size(); ++i)
        if (!first.contains(items.at(i))) first.insert(items.at(i), i);
    return first;
}

}  // namespace

void ChannelList::assign(QStringList items, Lookup lookup) {
    items_ = std::move(items);
    loaded_ = true;
    generation_ = ++lastGeneration;
    order_.clear();
    rank_.clear();
    ordered_ = false;
    byName_ = lookup == Lookup::ByName;
    firstIndex_ = byName_ ? firstIndices(items_) : QHash<QString, int>();

    // Only element 0 can make the 1..U lookup differ from the 0..U one.
    firstFromOneOfElementZero_ = -1;
    for (int i = 1; i < items_.size() && !items_.isEmpty(); ++i) {
        if (items_.at(i) == items_.at(0)) {
            firstFromOneOfElementZero_ = i;
            break;
        }
    }
}

int ChannelList::indexOf(const QString& name) const {
    if (!loaded_) return -1;
    if (!byName_) return int(items_.indexOf(name));
    auto it = firstIndex_.constFind(name);
    return it == firstIndex_.constEnd() ? -1 : it.value();
}

int ChannelList::indexOfFromOne(const QString& name) const {
    int index = indexOf(name);
    return index == 0 ? firstFromOneOfElementZero_ : index;
}

QStringList splitCatalogueText(const QString& text) {
    if (text.isEmpty()) return {};
    return text.split(QLatin1Char(','), Qt::KeepEmptyParts);
}

qsizetype catalogueElementCount(QStringView text) {
    return text.isEmpty() ? 0 : text.count(QLatin1Char(',')) + 1;
}

void ChannelList::prepareOrder() const {
    if (ordered_) return;
    // Each distinct name is collated once (a sort key costs about a hundred
    // bytes, and a catalogue may repeat one name millions of times); the
    // indices are then put in the names' order by a counting sort, which
    // keeps equal names in index order.
    const size_t count = size_t(items_.size());
    const QHash<QString, int> looked = byName_ ? QHash<QString, int>() : firstIndices(items_);
    const QHash<QString, int>& firstIndex = byName_ ? firstIndex_ : looked;
    std::vector<int> distinctOf(count);  // index -> its name among the distinct ones
    std::vector<int> firstOfDistinct;    // distinct name -> the index where it first occurs
    for (size_t i = 0; i < count; ++i) {
        const int first = firstIndex.value(items_.at(qsizetype(i)));
        if (first == int(i)) {
            distinctOf[i] = int(firstOfDistinct.size());
            firstOfDistinct.push_back(first);
        } else {
            distinctOf[i] = distinctOf[size_t(first)];
        }
    }
    std::vector<int> rankOfDistinct(firstOfDistinct.size());
    {
        // The same order as channelNameLess: collation, then code points.
        QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        std::vector<QCollatorSortKey> keys;
        keys.reserve(firstOfDistinct.size());
        for (int first : firstOfDistinct) keys.push_back(collator.sortKey(items_.at(first)));
        std::vector<int> byName(firstOfDistinct.size());
        for (size_t d = 0; d < byName.size(); ++d) byName[d] = int(d);
        std::sort(byName.begin(), byName.end(), [&](int a, int b) {
            const int byKey = keys[size_t(a)].compare(keys[size_t(b)]);
            if (byKey != 0) return byKey < 0;
            return items_.at(firstOfDistinct[size_t(a)])
                       .compare(items_.at(firstOfDistinct[size_t(b)])) < 0;
        });
        for (size_t r = 0; r < byName.size(); ++r) rankOfDistinct[size_t(byName[r])] = int(r);
    }
    std::vector<int> rank(count);
    std::vector<int> start(rankOfDistinct.size() + 1, 0);
    for (size_t i = 0; i < count; ++i) {
        rank[i] = rankOfDistinct[size_t(distinctOf[i])];
        ++start[size_t(rank[i]) + 1];
    }
    for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    std::vector<int> order(count);
    for (size_t i = 0; i < count; ++i) order[size_t(start[size_t(rank[i])]++)] = int(i);
    order_ = std::move(order);
    rank_ = std::move(rank);
    ordered_ = true;
}

const std::vector<int>& ChannelList::sortedOrder() const {
    prepareOrder();
    return order_;
}

int ChannelList::rankOf(int index) const {
    prepareOrder();
    return rank_.at(size_t(index));
}
