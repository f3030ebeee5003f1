// The catalogue lists on arbitrary text: the split loses and invents nothing
// (every character of a part is kept, a leading U+FEFF included), lookups find
// the first equal name, the index ranges every window takes stay inside the
// list, and the channel order is a total order that sorting and sorted
// insertion agree on. The names the catalogue read keeps are the parts
// without their layout characters, and nothing else of them.
#include <QSet>
#include <algorithm>
#include <cstring>

#include "catalogue/rules/channel_list.h"
#include "catalogue/rules/channel_name_text.h"
#include "catalogue/rules/channel_order.h"
#include "fuzz_check.h"

namespace {

// Collation costs microseconds per pair; this many names keep a run fast and
// still give the sort plenty of equal and near-equal keys to get wrong.
constexpr qsizetype kMostNamesToOrder = 200;

void checkSplit(const QString& text, const QStringList& parts) {
    if (text.isEmpty()) {
        FUZZ_CHECK(parts.isEmpty(), "the empty text gives no parts, not" << parts.size());
        return;
    }
    FUZZ_CHECK(parts.size() == text.count(QLatin1Char(',')) + 1,
               parts.size() << "parts for" << text.count(QLatin1Char(',')) << "commas");
    FUZZ_CHECK(parts.join(QLatin1Char(',')) == text, "split then join changes the text");
    for (const QString& part : parts)
        FUZZ_CHECK(!part.contains(QLatin1Char(',')), "a part keeps a comma:" << part);
}

void checkAbsentList() {
    const ChannelList absent;
    FUZZ_CHECK(!absent.isLoaded(), "a new list is absent");
    FUZZ_CHECK(absent.boundForSubscriptions() == 0, "an absent list bounds tv.dat at 0");
    FUZZ_CHECK(absent.indexOf(QString()) == -1, "an absent list finds nothing");
    FUZZ_CHECK(absent.indexOfFromOne(QString()) == -1, "an absent list plays nothing");
}

void checkLookups(const ChannelList& list) {
    const QStringList& items = list.items();
    QSet<QString> seen;
    for (int i = 0; i < items.size(); ++i) {
        const QString& name = items.at(i);
        const int found = list.indexOf(name);
        if (!seen.contains(name)) {
            FUZZ_CHECK(found == i, "first" << name << "is at" << i << "but found at" << found);
            seen.insert(name);
        } else {
            FUZZ_CHECK(found >= 0 && found < i && items.at(found) == name,
                       "repeated" << name << "at" << i << "found at" << found);
        }
        if (name != items.at(0))
            FUZZ_CHECK(list.indexOfFromOne(name) == found,
                       "playback of" << name << "takes" << list.indexOfFromOne(name));
    }
    if (!items.isEmpty()) {
        int firstFromOne = -1;
        for (int i = 1; i < items.size() && firstFromOne < 0; ++i)
            if (items.at(i) == items.at(0)) firstFromOne = i;
        FUZZ_CHECK(list.indexOfFromOne(items.at(0)) == firstFromOne,
                   "element 0's name plays index" << list.indexOfFromOne(items.at(0))
                                                  << "instead of" << firstFromOne);
        // No part holds a comma, so this name is in no list.
        const QString absent = items.at(0) + QLatin1Char(',');
        FUZZ_CHECK(list.indexOf(absent) == -1 && list.indexOfFromOne(absent) == -1,
                   "found a name the list does not hold");
    }
}

void checkRange(const ChannelList& list, IndexRange range, int expectedLast, const char* user) {
    FUZZ_CHECK(range.first == 1 && range.last == expectedLast,
               user << "takes" << range.first << ".." << range.last);
    if (range.isEmpty()) return;
    FUZZ_CHECK(list.contains(range.first) && list.contains(range.last),
               user << "reaches outside the list of" << list.items().size());
}

void checkIndexRules(const ChannelList& list) {
    const int upper = list.upperBound();
    FUZZ_CHECK(upper == list.items().size() - 1, "upper bound" << upper);
    FUZZ_CHECK(list.boundForSubscriptions() == upper, "a loaded list bounds tv.dat at U");
    checkRange(list, IndexRules::mainListEveryChannel(upper), upper, "the main list");
    checkRange(list, IndexRules::optionsOffered(upper), upper, "the options window");
    for (int index : {-1, 0, 1, upper - 1, upper, upper + 1}) {
        const bool accepted = IndexRules::acceptedSubscription(index, upper);
        FUZZ_CHECK(accepted == (index >= 1 && index <= upper),
                   "tv.dat index" << index << "accepted:" << accepted << "with U" << upper);
        FUZZ_CHECK(!accepted || list.contains(index), "an accepted index is not in the list");
    }
}

void checkOrder(QStringList names) {
    if (names.size() > kMostNamesToOrder) names.resize(kMostNamesToOrder);
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        const QString& a = names.at(i);
        const QString& b = names.at(i + 1);
        const bool ab = channelNameLess(a, b);
        const bool ba = channelNameLess(b, a);
        if (a == b)
            FUZZ_CHECK(!ab && !ba, "a name sorts before itself:" << a);
        else
            FUZZ_CHECK(ab != ba, "two different names are not ordered:" << a << b << ab << ba);
    }

    QStringList sorted = names;
    sortChannelNames(sorted);
    QStringList byCodePoint = names;
    QStringList sortedByCodePoint = sorted;
    std::sort(byCodePoint.begin(), byCodePoint.end());
    std::sort(sortedByCodePoint.begin(), sortedByCodePoint.end());
    FUZZ_CHECK(byCodePoint == sortedByCodePoint, "sorting lost or invented names");
    for (qsizetype i = 0; i + 1 < sorted.size(); ++i)
        FUZZ_CHECK(!channelNameLess(sorted.at(i + 1), sorted.at(i)),
                   "sorted out of order:" << sorted.at(i) << "before" << sorted.at(i + 1));

    for (const QString& name : names) {
        const qsizetype at = sortedInsertPosition(sorted, name);
        FUZZ_CHECK(at > 0 && at <= sorted.size(), "an existing name goes to" << at);
        FUZZ_CHECK(!channelNameLess(name, sorted.at(at - 1)), "inserted before a greater name");
        FUZZ_CHECK(at == sorted.size() || channelNameLess(name, sorted.at(at)),
                   "inserted in front of an equal or smaller name:" << name);
    }
}

// The order worked out once per catalogue: every index once, names in the
// order channelNameLess gives, equal names in index order and sharing a rank.
void checkListOrder(const ChannelList& list) {
    const QStringList& items = list.items();
    if (items.size() > kMostNamesToOrder) return;
    const std::vector<int>& order = list.sortedOrder();
    FUZZ_CHECK(qsizetype(order.size()) == items.size(), order.size() << "indices ordered");
    std::vector<bool> seen(order.size(), false);
    for (size_t k = 0; k < order.size(); ++k) {
        const int i = order[k];
        FUZZ_CHECK(i >= 0 && i < items.size() && !seen[size_t(i)], "index" << i << "ordered twice");
        seen[size_t(i)] = true;
        if (k == 0) continue;
        const int before = order[k - 1];
        const QString &a = items.at(before), &b = items.at(i);
        FUZZ_CHECK(!channelNameLess(b, a), "ordered out of place:" << a << "before" << b);
        if (a == b) {
            FUZZ_CHECK(before < i, "equal names out of index order:" << a);
            FUZZ_CHECK(list.rankOf(before) == list.rankOf(i), "equal names of other ranks");
        } else {
            FUZZ_CHECK(list.rankOf(before) < list.rankOf(i),
                       "ranks" << list.rankOf(before) << list.rankOf(i) << "of" << a << b);
        }
    }
}

bool holdsLayoutCharacters(const QString& text) {
    for (const char32_t c : text.toUcs4())
        if (isLayoutCharacter(c)) return true;
    return false;
}

// The names as the catalogue read keeps them, worked out on the page's UTF-8
// and on the text alike.
void checkNames(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const QByteArray cleaned = withoutLayoutCharacters(utf8);
    const QString expected = withoutLayoutCharacters(QStringView(text));
    FUZZ_CHECK(textOfUtf8(cleaned) == expected,
               "the UTF-8 kept" << textOfUtf8(cleaned) << "where the text kept" << expected);
    FUZZ_CHECK(!holdsLayoutCharacters(expected), "a layout character is left in" << expected);
    FUZZ_CHECK(withoutLayoutCharacters(QStringView(expected)) == expected,
               "cleaning a clean name changes it");
    const bool held = holdsLayoutCharacters(text);
    FUZZ_CHECK(held == (expected != text), "held layout characters:" << held << "but" << expected);
    FUZZ_CHECK(held || cleaned.constData() == utf8.constData(), "a clean text was copied");
    QStringList parts = splitCatalogueText(text);
    for (QString& part : parts) part = withoutLayoutCharacters(QStringView(part));
    FUZZ_CHECK(channelNamesOf(utf8).items() == parts,
               "the names list holds other names than the cleaned parts");
}

void checkText(const QString& text) {
    const QStringList parts = splitCatalogueText(text);
    checkSplit(text, parts);
    FUZZ_CHECK(catalogueElementCount(text) == parts.size(),
               catalogueElementCount(text) << "counted for" << parts.size() << "parts");
    ChannelList list;
    list.assign(parts);
    FUZZ_CHECK(list.isLoaded(), "an assigned list is loaded, even when empty");
    FUZZ_CHECK(list.items() == parts, "the list holds other items than it was given");
    // The page's own text, cut in place, gives the same list.
    ChannelList cut;
    cut.assignText(text.toUtf8());
    FUZZ_CHECK(cut.items() == parts, "the text cut in place gives other items");
    checkLookups(cut);
    checkLookups(list);
    checkIndexRules(list);
    checkOrder(parts);
    checkListOrder(list);
    checkNames(text);
    // The addresses keep no index of their texts; they find the same.
    ChannelList addresses;
    addresses.assign(parts, ChannelList::Lookup::IndexOnly);
    checkLookups(addresses);
    checkListOrder(addresses);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    checkAbsentList();
    const QByteArray bytes = fuzzBytes(data, size);
    // The engine's UTF-16 text reaches the program as UTF-8: read the bytes
    // once as UTF-8 (the starting corpus is written that way) and once as raw
    // UTF-16 code units put through the same conversion, which reaches what
    // unpaired surrogates become.
    checkText(textOfUtf8(bytes));
    // Malformed UTF-8 is cleaned as the lists read it: removing a character
    // never joins two bad sequences into a new one.
    FUZZ_CHECK(textOfUtf8(withoutLayoutCharacters(bytes)) ==
                   withoutLayoutCharacters(QStringView(textOfUtf8(bytes))),
               "malformed text cleaned unlike its reading");
    QString units(bytes.size() / 2, Qt::Uninitialized);
    std::memcpy(units.data(), bytes.constData(), size_t(units.size()) * sizeof(QChar));
    checkText(textOfUtf8(units.toUtf8()));
    return 0;
}
