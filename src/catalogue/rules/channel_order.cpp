#include "catalogue/rules/channel_order.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <vector>

namespace {

// QCollator is not safe to share between threads; one per thread keeps the
// lists usable from tests and tools that sort off the UI thread.
QCollator& chineseCollator() {
    thread_local QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    return collator;
}

int compareNames(const QString& a, const QString& b) {
    int order = chineseCollator().compare(a, b);
    return order != 0 ? order : a.compare(b);
}

}  // namespace

bool channelNameLess(const QString& a, const QString& b) { return compareNames(a, b) < 0; }

void sortChannelNames(QStringList& names) {
    // Sort keys are computed once per name; comparing them is a byte compare,
    // which keeps a catalogue of 100 000 channels well under a second.
    QCollator& collator = chineseCollator();
    struct Keyed {
        QCollatorSortKey key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        keyed.push_back({collator.sortKey(names.at(i)), i});
    std::sort(keyed.begin(), keyed.end(), [&names](const Keyed& a, const Keyed& b) {
        int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : names.at(a.index).compare(names.at(b.index)) < 0;
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const Keyed& k : keyed) sorted.append(names.at(k.index));
    names = std::move(sorted);
}

qsizetype sortedInsertPosition(const QStringList& sorted, const QString& name) {
    auto it = std::upper_bound(sorted.cbegin(), sorted.cend(), name, channelNameLess);
    return it - sorted.cbegin();
}
