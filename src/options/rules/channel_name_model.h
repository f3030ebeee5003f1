#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <utility>
#include <vector>

#include "catalogue/rules/channel_entries.h"

// A list of channel names that keeps itself sorted (channelNameLess): the
// contents of the main window's channel list and of the options window's two
// lists. It holds each distinct name once with the number of rows that show
// it, so a list that shows one channel millions of times costs one entry.
// A list filled in one go takes entries already in order; a single name is
// put in its sorted place by binary search, behind any copies already there.
// Views over it keep their selection across single inserts and removals.
class ChannelNameModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    ~ChannelNameModel() override;
    // Rows first..last, both included.
    using RowRange = std::pair<int, int>;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Every row's name (a name shown n times appears n times).
    QStringList names() const;
    // Rows.
    qsizetype size() const { return ends_.empty() ? 0 : ends_.back(); }
    bool isEmpty() const { return entries_.empty(); }
    QString at(qsizetype row) const;
    // The distinct entries, in order, each with its number of rows.
    const std::vector<ChannelEntry>& entries() const { return entries_; }

    void clear();
    // Replaces the contents with these names, in any order.
    void fill(QStringList names);
    // Replaces the contents with names already in sorted order.
    void fillSorted(QStringList sortedNames);
    // Replaces the contents with entries in sorted order.
    void fillEntries(std::vector<ChannelEntry> sortedEntries);
    // Adds one name at its sorted place; returns its row.
    qsizetype insert(const QString& name);
    // Adds several names, in any order.
    void insertAll(QStringList names);
    // Adds entries, in any order.
    void insertEntries(std::vector<ChannelEntry> entries);
    // Adds, once each, the names of these entries (any order, any counts)
    // that the list does not show yet; the others change nothing.
    void insertAbsent(std::vector<ChannelEntry> entries);
    // Removes the given rows (any order, duplicates ignored) and returns their
    // names in row order.
    QStringList takeRows(std::vector<int> rows);
    // Removes the rows of these ranges (any order, overlaps ignored) and
    // returns what they showed, in row order.
    std::vector<ChannelEntry> takeRanges(std::vector<RowRange> ranges);

private:
    void resetTo(std::vector<ChannelEntry> sortedEntries);
    void insertOne(ChannelEntry entry);
    size_t entryOfRow(qint64 row) const;
    void recount(size_t from);

    std::vector<ChannelEntry> entries_;
    std::vector<qint64> ends_;  // rows up to and including each entry
};
