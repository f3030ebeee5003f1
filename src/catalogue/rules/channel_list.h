#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "catalogue/rules/list_texts.h"

// One of the two parallel catalogue lists (names or stream addresses).
// A list is absent until the first successful read; an absent list lists
// nothing and finds nothing. Indices are zero-based and element 0 is never
// offered to the user.
class ChannelList {
public:
    bool isLoaded() const { return loaded_; }

    // The highest index: the number of elements minus one (-1 when empty).
    // An absent list has no bound of its own; callers that need one use
    // boundForSubscriptions().
    int upperBound() const { return texts_ ? int(texts_->size()) - 1 : -1; }

    // The bound that tv.dat indices are checked against: 0 while absent.
    int boundForSubscriptions() const { return loaded_ ? upperBound() : 0; }

    bool contains(int index) const { return texts_ && index >= 0 && index < texts_->size(); }
    // The element at a contained index.
    QString at(int index) const { return texts_->at(index); }
    // Every element (a copy of each: for small lists).
    QStringList items() const;
    // The elements' texts, shared with whatever shows them; null while absent.
    const std::shared_ptr<const ListTexts>& texts() const { return texts_; }

    // How the list is searched by text. The names are looked up all the
    // time and keep an index of their texts (each lookup O(1) even with
    // 100 000 channels); the stream addresses are only read at an index, and
    // a million of them need not cost a hash table.
    enum class Lookup { ByName, IndexOnly };

    // Replaces the whole list and rebuilds what its lookups need.
    void assign(const QStringList& items, Lookup lookup = Lookup::ByName);
    // The same from catalogue text in UTF-8, cut as splitCatalogueText cuts.
    void assignText(QByteArray utf8Text, Lookup lookup = Lookup::ByName);

    // Exact lookup over 0..U, first equal wins; -1 when absent or not found.
    // A list of Lookup::IndexOnly searches from the start.
    int indexOf(const QString& name) const;

    // Exact lookup over 1..U, first equal wins (the index that playback takes).
    int indexOfFromOne(const QString& name) const;

    // The order every sorted list shows names in (channelNameLess), worked
    // out once per catalogue: sort keys for a million names take a second,
    // so the reader prepares it away from the window's thread; a list used
    // without that preparation works it out on first use.
    void prepareOrder() const;
    // Indices 0..U in display order.
    const std::vector<int>& sortedOrder() const;
    // The place of an index's name among the distinct names in display
    // order; equal texts share a rank, so ranks compare as the names do.
    int rankOf(int index) const;
    // Tells apart the catalogues read during a run (ranks of two catalogues
    // do not compare); never 0 for a loaded list.
    quint64 generation() const { return generation_; }

private:
    void assignTexts(std::shared_ptr<const ListTexts> texts, Lookup lookup);
    int firstIndexOf(QByteArrayView bytes) const;

    bool loaded_ = false;
    std::shared_ptr<const ListTexts> texts_;
    bool byName_ = true;
    FirstIndexTable firstIndex_;          // only when looked up by name
    int firstFromOneOfElementZero_ = -1;  // where names[0]'s text next occurs
    quint64 generation_ = 0;
    mutable std::vector<int> order_;
    mutable std::vector<int> rank_;
    mutable bool ordered_ = false;
};

// Cuts catalogue text at every ",": empty parts are kept (",a," gives three
// parts), and the empty text gives no parts at all.
QStringList splitCatalogueText(const QString& text);

// How many parts splitCatalogueText gives, counted without splitting.
qsizetype catalogueElementCount(QStringView text);
qsizetype catalogueElementCount(QByteArrayView utf8Text);

// The most elements either catalogue list may have. A channel costs the
// program about 150 bytes once it is read, ordered and listed, and a
// script of a few bytes can make a text of tens of millions of commas (2.6 GB
// for 16.5 million empty names): a catalogue over this is not read (a failed
// load). Real catalogues have hundreds to thousands of channels; a million
// still loads, in well under 500 MiB.
constexpr qsizetype kMaxCatalogueElements = qsizetype(1) << 20;

// An inclusive range of channel indices; empty when first > last.
struct IndexRange {
    int first;
    int last;
    bool isEmpty() const { return first > last; }
};

// Which indices each user of the lists takes, given U.
namespace IndexRules {
// The main window in every-channel mode lists 1..U.
inline IndexRange mainListEveryChannel(int upper) { return {1, upper}; }
// The options window offers 1..U as the main list does (and takes the same range
// for "every channel"): a window that stopped at U-1 could never subscribe to
// the last channel, which tv.dat has always accepted.
inline IndexRange optionsOffered(int upper) { return {1, upper}; }
// An index read from tv.dat is accepted when it lies in 1..U.
inline bool acceptedSubscription(int index, int upper) { return index >= 1 && index <= upper; }
}  // namespace IndexRules
