#include "catalogue/rules/channel_list.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <atomic>

namespace {
std::atomic<quint64> lastGeneration{0};
}  // namespace

void ChannelList::assign(const QStringList& items, Lookup lookup) {
    assignTexts(ListTexts::fromElements(items), lookup);
}

void ChannelList::assignText(QByteArray utf8Text, Lookup lookup) {
    assignTexts(ListTexts::fromCatalogueText(std::move(utf8Text)), lookup);
}

void ChannelList::assignTexts(std::shared_ptr<const ListTexts> texts, Lookup lookup) {
    texts_ = std::move(texts);
    loaded_ = true;
    generation_ = ++lastGeneration;
    order_.clear();
    rank_.clear();
    ordered_ = false;
    byName_ = lookup == Lookup::ByName;
    firstIndex_ = byName_ ? FirstIndexTable(*texts_) : FirstIndexTable();

    // Only element 0 can make the 1..U lookup differ from the 0..U one.
    firstFromOneOfElementZero_ = -1;
    const qsizetype count = texts_->size();
    for (qsizetype i = 1; i < count; ++i) {
        if (texts_->bytesAt(i) == texts_->bytesAt(0)) {
            firstFromOneOfElementZero_ = int(i);
            break;
        }
    }
}

QStringList ChannelList::items() const {
    QStringList all;
    if (!texts_) return all;
    all.reserve(texts_->size());
    for (qsizetype i = 0; i < texts_->size(); ++i) all.append(texts_->at(i));
    return all;
}

int ChannelList::firstIndexOf(QByteArrayView bytes) const {
    if (byName_) return firstIndex_.find(*texts_, bytes);
    for (qsizetype i = 0; i < texts_->size(); ++i)
        if (texts_->bytesAt(i) == bytes) return int(i);
    return -1;
}

int ChannelList::indexOf(const QString& name) const {
    if (!loaded_) return -1;
    // The elements are whole Unicode text; a name with half a surrogate pair
    // equals none of them (its UTF-8 would stand for some other text).
    if (!name.isValidUtf16()) return -1;
    return firstIndexOf(name.toUtf8());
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

qsizetype catalogueElementCount(QByteArrayView utf8Text) {
    return utf8Text.isEmpty() ? 0 : utf8Text.count(',') + 1;
}

void ChannelList::prepareOrder() const {
    if (ordered_) return;
    // Each distinct name is collated once (a sort key costs about a hundred
    // bytes, and a catalogue may repeat one name millions of times); the
    // indices are then put in the names' order by a counting sort, which
    // keeps equal names in index order.
    const size_t count = texts_ ? size_t(texts_->size()) : 0;
    const FirstIndexTable looked =
        byName_ || !texts_ ? FirstIndexTable() : FirstIndexTable(*texts_);
    const FirstIndexTable& firstIndex = byName_ ? firstIndex_ : looked;
    std::vector<int> distinctOf(count);  // index -> its name among the distinct ones
    std::vector<int> firstOfDistinct;    // distinct name -> the index where it first occurs
    for (size_t i = 0; i < count; ++i) {
        const int first = firstIndex.find(*texts_, texts_->bytesAt(qsizetype(i)));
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
        for (int first : firstOfDistinct) keys.push_back(collator.sortKey(texts_->at(first)));
        std::vector<int> byName(firstOfDistinct.size());
        for (size_t d = 0; d < byName.size(); ++d) byName[d] = int(d);
        std::sort(byName.begin(), byName.end(), [&](int a, int b) {
            const int byKey = keys[size_t(a)].compare(keys[size_t(b)]);
            if (byKey != 0) return byKey < 0;
            // Distinct names that collate alike: rare, so decoded only here.
            return texts_->at(firstOfDistinct[size_t(a)])
                       .compare(texts_->at(firstOfDistinct[size_t(b)])) < 0;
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
