#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <vector>

// A list of channel names that keeps itself sorted (channelNameLess), the
// contents of one of the options window's two lists. A list filled in one go
// is sorted once; a single name is put in its sorted place by binary search.
// Views over it keep their selection across single inserts and removals.
class ChannelNameModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const QStringList& names() const { return names_; }
    qsizetype size() const { return names_.size(); }
    bool isEmpty() const { return names_.isEmpty(); }
    const QString& at(qsizetype row) const { return names_.at(row); }

    void clear();
    // Replaces the contents with these names, in any order.
    void fill(QStringList names);
    // Replaces the contents with names already in sorted order.
    void fillSorted(QStringList sortedNames);
    // Adds one name at its sorted place; returns its row.
    qsizetype insert(const QString& name);
    // Adds several names, in any order.
    void insertAll(QStringList names);
    // Removes the given rows (any order, duplicates ignored) and returns their
    // names in row order.
    QStringList takeRows(std::vector<int> rows);

private:
    void resetTo(QStringList sortedNames);

    QStringList names_;
};
