/*
 * Holds the list as sorted entries with row counts and a parallel array, ends_, of running row
 * totals, so a row is turned into its entry by binary search. Changes take one of two paths: a few
 * small ones go step by step, with Qt's insert or remove signals, and larger batches are rebuilt
 * beside the list and swapped in by resetTo under one model reset. After either path ends_ is
 * recounted before the closing signal, because views ask for rows as soon as they receive it. The
 * searches and merges depend on entries_ staying in entryLess order with equal names joined.
 */
#include "options/rules/channel_name_model.h"

#include <QThreadPool>
#include <algorithm>
#include <climits>
#include <iterator>

#include "catalogue/rules/channel_order.h"

namespace {
// Beyond this much work in separate changes (changes times entries to
// renumber), one reset is cheaper for the views than a signal per change.
constexpr qint64 kMaxStepwiseWork = 1 << 22;
// This caps the number of signals however short the list is: 300 names added to an empty list are
// little work, yet they go in as one reset.
constexpr size_t kMaxStepwiseChanges = 256;

// Freeing a million entries takes tens of milliseconds; the window's thread
// hands big lists to a pool thread instead (the names' texts are shared with
// atomic counts, safe to release anywhere).
void disposeAway(std::vector<ChannelEntry>&& entries) {
    // Small lists are freed here, where a pool task would cost more than it saves.
    if (entries.size() < 20000) {
        entries.clear();
        return;
    }
    // The move hands over the vector's buffer without copying entries. The task owns it through a
    // plain pointer and deletes it once, in the pool thread.
    auto* held = new std::vector<ChannelEntry>(std::move(entries));
    QThreadPool::globalInstance()->start([held] { delete held; });
}
}  // namespace

ChannelNameModel::~ChannelNameModel() { disposeAway(std::move(entries_)); }

int ChannelNameModel::rowCount(const QModelIndex& parent) const {
    // A flat list has children only under the invalid root index. Qt counts rows in int, so a
    // larger total is cut to INT_MAX.
    return parent.isValid() ? 0 : int(std::min<qint64>(size(), INT_MAX));
}

QVariant ChannelNameModel::data(const QModelIndex& index, int role) const {
    // A row past the end gives an empty value here; passed on to at(), it would make entries_.at
    // throw.
    if (!index.isValid() || index.row() >= size()) return {};
    if (role == Qt::DisplayRole) return at(index.row());
    return {};
}

Qt::ItemFlags ChannelNameModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QStringList ChannelNameModel::names() const {
    QStringList all;
    all.reserve(size());
    // The text is fetched once for an entry, and its repeated rows share that one QString.
    for (const ChannelEntry& entry : entries_) {
        const QString name = entry.name();
        for (qint64 i = 0; i < entry.count; ++i) all.append(name);
    }
    return all;
}

size_t ChannelNameModel::entryOfRow(qint64 row) const {
    // Finds the first entry whose end lies beyond the row. With counts 2, 1, 3 the ends are 2, 3,
    // 6: row 1 belongs to entry 0, row 2 to entry 1, and row 6 gives 3, one past the last entry.
    return size_t(std::upper_bound(ends_.begin(), ends_.end(), row) - ends_.begin());
}

QString ChannelNameModel::at(qsizetype row) const { return entries_.at(entryOfRow(row)).name(); }

// Rebuilds the totals from one entry onwards. The totals before it must still be right, so callers
// pass the first entry they changed.
void ChannelNameModel::recount(size_t from) {
    ends_.resize(entries_.size());
    qint64 rows = from == 0 ? 0 : ends_[from - 1];
    for (size_t i = from; i < entries_.size(); ++i) {
        rows += entries_[i].count;
        ends_[i] = rows;
    }
}

void ChannelNameModel::resetTo(std::vector<ChannelEntry> sortedEntries) {
    beginResetModel();
    // The old entries are kept until the reset has ended, so freeing them does not prolong the
    // time in which views wait for it.
    std::vector<ChannelEntry> old = std::exchange(entries_, std::move(sortedEntries));
    recount(0);
    endResetModel();
    disposeAway(std::move(old));
}

void ChannelNameModel::clear() {
    // An empty list sends no reset, which would make views drop their state for nothing.
    if (!entries_.empty()) resetTo({});
}

void ChannelNameModel::fill(QStringList names) { resetTo(entriesOfNames(names)); }

void ChannelNameModel::fillSorted(QStringList sortedNames) {
    resetTo(entriesOfSortedNames(sortedNames));
}

void ChannelNameModel::fillEntries(std::vector<ChannelEntry> sortedEntries) {
    // The order is not checked here; on unsorted entries the binary search in insertOne would pick
    // wrong places.
    resetTo(std::move(sortedEntries));
}

void ChannelNameModel::insertOne(ChannelEntry entry) {
    if (entry.count <= 0) return;
    // upper_bound lands behind an equal name, so a match can only be the entry just before the
    // place.
    const auto place = std::upper_bound(entries_.begin(), entries_.end(), entry, entryLess);
    const size_t at = size_t(place - entries_.begin());
    const qint64 firstRow = at == 0 ? 0 : ends_[at - 1];
    const qint64 lastRow = firstRow + entry.count - 1;
    // Qt must hear of the new rows before the data changes. If the counts are 2, 1 and three more
    // rows of the first name arrive, rows 2 to 4 are announced and the first count becomes 5.
    beginInsertRows(QModelIndex(), int(std::min<qint64>(firstRow, INT_MAX)),
                    int(std::min<qint64>(lastRow, INT_MAX)));
    if (at > 0 && sameName(entries_[at - 1], entry)) {
        entries_[at - 1].count += entry.count;
        recount(at - 1);
    } else {
        entries_.insert(place, std::move(entry));
        recount(at);
    }
    endInsertRows();
}

qsizetype ChannelNameModel::insert(const QString& name) {
    ChannelEntry entry = plainEntry(name);
    const auto place = std::upper_bound(entries_.begin(), entries_.end(), entry, entryLess);
    const size_t at = size_t(place - entries_.begin());
    // The row is read before insertOne changes the totals; insertOne repeats the same search and
    // lands on the same place.
    const qsizetype row = at == 0 ? 0 : ends_[at - 1];
    insertOne(std::move(entry));
    return row;
}

void ChannelNameModel::insertAll(QStringList names) {
    // One text for all of them; their ranks say nothing before they are sorted.
    const std::shared_ptr<const ListTexts> texts = ListTexts::fromElements(names);
    std::vector<ChannelEntry> entries;
    entries.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) entries.push_back({texts, 1, int(i), -1});
    insertEntries(std::move(entries));
}

void ChannelNameModel::insertEntries(std::vector<ChannelEntry> entries) {
    // For 256 new entries the stepwise path is taken while the list holds up to 16383 entries (256
    // * 16384 = 1 << 22). An empty batch also comes this way and sends no signal.
    if (entries.size() <= kMaxStepwiseChanges &&
        qint64(entries.size()) * qint64(entries_.size() + 1) <= kMaxStepwiseWork) {
        for (ChannelEntry& entry : entries) insertOne(std::move(entry));
        return;
    }
    std::stable_sort(entries.begin(), entries.end(), entryLess);
    std::vector<ChannelEntry> merged;
    merged.reserve(entries_.size() + entries.size());
    // std::merge takes equal names from the first range first, which is where
    // a one-by-one insert would have put the new ones: behind the old copies.
    std::merge(std::make_move_iterator(entries_.begin()), std::make_move_iterator(entries_.end()),
               std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()),
               std::back_inserter(merged), entryLess);
    // The merge leaves equal names side by side as separate entries; insertAbsent needs them as
    // one.
    joinEqualNeighbours(merged);
    resetTo(std::move(merged));
}

void ChannelNameModel::insertAbsent(std::vector<ChannelEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(), entryLess);
    joinEqualNeighbours(entries);
    std::vector<ChannelEntry> absent;
    absent.reserve(entries.size());
    // Both sides are sorted and hold each name once: a name is absent when
    // no entry of the list is equivalent to it.
    std::set_difference(std::make_move_iterator(entries.begin()),
                        std::make_move_iterator(entries.end()), entries_.begin(), entries_.end(),
                        std::back_inserter(absent), entryLess);
    // However many rows a name had where it came from, it gets one row here.
    for (ChannelEntry& entry : absent) entry.count = 1;
    insertEntries(std::move(absent));
}

namespace {

using RowRange = ChannelNameModel::RowRange;

// The ranges held to the rows there are, in order, overlapping or touching ones made one.
std::vector<RowRange> mergedRuns(std::vector<RowRange> ranges, qint64 rows) {
    // With 6 rows, 5..7 is cut to 5..5, while 8..9 becomes 8..5 and is dropped as reversed. An
    // empty list drops every range this way.
    for (RowRange& r : ranges) {
        r.first = int(std::max<qint64>(r.first, 0));
        r.second = int(std::min<qint64>(r.second, rows - 1));
    }
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(),
                                [](const RowRange& r) { return r.first > r.second; }),
                 ranges.end());
    std::sort(ranges.begin(), ranges.end());
    std::vector<RowRange> runs;
    for (const RowRange& r : ranges) {
        // Touching runs join too: 2..3, 4..4 and 5..5 become 2..5. The sum is done in 64 bits, so
        // a run ending at INT_MAX does not overflow.
        if (!runs.empty() && qint64(r.first) <= qint64(runs.back().second) + 1)
            runs.back().second = std::max(runs.back().second, r.second);
        else
            runs.push_back(r);
    }
    return runs;
}

// The entries with the rows of the runs (in order, apart) taken out, in one pass; the kept ones
// are moved out of entries.
std::vector<ChannelEntry> keptOutside(std::vector<ChannelEntry>& entries,
                                      const std::vector<RowRange>& runs) {
    std::vector<ChannelEntry> kept;
    kept.reserve(entries.size());
    size_t next = 0;
    qint64 start = 0;
    for (ChannelEntry& entry : entries) {
        // The end is taken before the count shrinks, so row numbers stay those of the untouched
        // list, which the runs refer to.
        const qint64 end = start + entry.count;
        qint64 removed = 0;
        // A run reaching past this entry stays current for the next one. With counts 2, 3 and the
        // run 1..3, the first entry loses row 1, the second loses rows 2 and 3, and one row of
        // each is kept.
        while (next < runs.size() && runs[next].first < end) {
            const qint64 from = std::max<qint64>(runs[next].first, start);
            const qint64 to = std::min<qint64>(qint64(runs[next].second) + 1, end);
            removed += std::max<qint64>(0, to - from);
            if (runs[next].second + 1 <= end)
                ++next;
            else
                break;
        }
        entry.count -= removed;
        start = end;
        if (entry.count > 0) kept.push_back(std::move(entry));
    }
    return kept;
}

}  // namespace

std::vector<ChannelEntry> ChannelNameModel::takeRanges(std::vector<RowRange> ranges) {
    const std::vector<RowRange> runs = mergedRuns(std::move(ranges), size());
    std::vector<ChannelEntry> taken;
    if (runs.empty()) return taken;
    // What is taken is copied out before anything is removed, while the row numbers still fit
    // ends_.
    for (const RowRange& run : runs) {
        qint64 row = run.first;
        size_t e = entryOfRow(row);
        while (row <= run.second) {
            const qint64 entryEnd = ends_[e];  // one past its last row
            const qint64 part = std::min<qint64>(entryEnd, qint64(run.second) + 1) - row;
            ChannelEntry piece = entries_[e];
            piece.count = part;
            // Runs can cut one entry twice: rows 0 and 2 of a name shown three times come back as
            // one entry with count 2.
            if (!taken.empty() && sameName(taken.back(), piece))
                taken.back().count += part;
            else
                taken.push_back(std::move(piece));
            row += part;
            ++e;
        }
    }

    if (runs.size() > kMaxStepwiseChanges ||
        qint64(runs.size()) * qint64(entries_.size()) > kMaxStepwiseWork) {
        resetTo(keptOutside(entries_, runs));
        return taken;
    }

    // From the last run down to the first, so that the rows of the runs still
    // to remove stay valid.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        beginRemoveRows(QModelIndex(), run->first, run->second);
        qint64 row = run->first;
        size_t e = entryOfRow(row);
        const size_t firstTouched = e;
        while (row <= run->second) {
            const qint64 entryEnd = ends_[e];
            const qint64 part = std::min<qint64>(entryEnd, qint64(run->second) + 1) - row;
            entries_[e].count -= part;
            row += part;
            ++e;
        }
        // Only entries left without rows go; one that was partly taken stays with its smaller
        // count.
        entries_.erase(std::remove_if(entries_.begin() + qsizetype(firstTouched),
                                      entries_.begin() + qsizetype(e),
                                      [](const ChannelEntry& x) { return x.count <= 0; }),
                       entries_.begin() + qsizetype(e));
        // Entries before the first touched one kept their totals. The next run, which lies further
        // up, looks itself up in these totals.
        recount(firstTouched);
        endRemoveRows();
    }
    return taken;
}

QStringList ChannelNameModel::takeRows(std::vector<int> rows) {
    std::vector<RowRange> ranges;
    ranges.reserve(rows.size());
    // A row given twice becomes two equal ranges, which takeRanges merges into one.
    for (int row : rows) ranges.emplace_back(row, row);
    QStringList names;
    for (const ChannelEntry& entry : takeRanges(std::move(ranges))) {
        const QString name = entry.name();
        for (qint64 i = 0; i < entry.count; ++i) names.append(name);
    }
    return names;
}
