#include "catalogue/rules/channel_list.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <atomic>

namespace {
std::atomic<quint64> lastGeneration{0};
}  // namespace

void ChannelList::assign(QStringList items) {
    items_ = std::move(items);
    loaded_ = true;
    generation_ = ++lastGeneration;
    order_.clear();
    rank_.clear();
    ordered_ = false;
    firstIndex_.clear();
    firstIndex_.reserve(items_.size());
    for (int i = 0; i < items_.size(); ++i)
        if (!firstIndex_.contains(items_.at(i))) firstIndex_.insert(items_.at(i), i);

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

void ChannelList::prepareOrder() const {
    if (ordered_) return;
    // The same order as channelNameLess: collation, then code points.
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(items_.size()));
    for (const QString& name : items_) keys.push_back(collator.sortKey(name));
    std::vector<int> order(size_t(items_.size()));
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int byKey = keys[size_t(a)].compare(keys[size_t(b)]);
        return byKey != 0 ? byKey < 0 : items_.at(a).compare(items_.at(b)) < 0;
    });
    std::vector<int> rank(order.size());
    int current = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i == 0 || items_.at(order[i]) != items_.at(order[i - 1])) ++current;
        rank[size_t(order[i])] = current;
    }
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
