#include "options/rules/channel_name_model.h"

#include <algorithm>

#include "catalogue/rules/channel_order.h"

namespace {
// Beyond this many separate changes, one reset is cheaper for the views than
// a signal per change (each insert or removal also shifts the list).
constexpr qsizetype kMaxStepwiseChanges = 256;
}  // namespace

int ChannelNameModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(names_.size());
}

QVariant ChannelNameModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= names_.size()) return {};
    if (role == Qt::DisplayRole) return names_.at(index.row());
    return {};
}

Qt::ItemFlags ChannelNameModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void ChannelNameModel::resetTo(QStringList sortedNames) {
    beginResetModel();
    names_ = std::move(sortedNames);
    endResetModel();
}

void ChannelNameModel::clear() {
    if (!names_.isEmpty()) resetTo({});
}

void ChannelNameModel::fill(QStringList names) {
    sortChannelNames(names);
    resetTo(std::move(names));
}

void ChannelNameModel::fillSorted(QStringList sortedNames) { resetTo(std::move(sortedNames)); }

qsizetype ChannelNameModel::insert(const QString& name) {
    const qsizetype row = sortedInsertPosition(names_, name);
    beginInsertRows(QModelIndex(), int(row), int(row));
    names_.insert(row, name);
    endInsertRows();
    return row;
}

void ChannelNameModel::insertAll(QStringList names) {
    if (names.size() <= kMaxStepwiseChanges) {
        for (const QString& name : names) insert(name);
        return;
    }
    sortChannelNames(names);
    QStringList merged;
    merged.reserve(names_.size() + names.size());
    // std::merge takes equal names from the first range first, which is where
    // a one-by-one insert would have put the new ones: behind the old copies.
    std::merge(names_.cbegin(), names_.cend(), names.cbegin(), names.cend(),
               std::back_inserter(merged), channelNameLess);
    resetTo(std::move(merged));
}

QStringList ChannelNameModel::takeRows(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [this](int row) { return row < 0 || row >= names_.size(); }),
               rows.end());

    QStringList taken;
    taken.reserve(qsizetype(rows.size()));
    for (int row : rows) taken.append(names_.at(row));
    if (rows.empty()) return taken;

    // Contiguous runs of rows, removed from the last run down to the first so
    // that the rows of the runs still to remove stay valid.
    std::vector<std::pair<int, int>> runs;
    for (int row : rows) {
        if (!runs.empty() && runs.back().second + 1 == row)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    if (qsizetype(runs.size()) > kMaxStepwiseChanges) {
        QStringList kept;
        kept.reserve(names_.size() - qsizetype(rows.size()));
        size_t next = 0;
        for (int row = 0; row < names_.size(); ++row) {
            if (next < rows.size() && rows[next] == row)
                ++next;
            else
                kept.append(names_.at(row));
        }
        resetTo(std::move(kept));
        return taken;
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        beginRemoveRows(QModelIndex(), run->first, run->second);
        names_.remove(run->first, run->second - run->first + 1);
        endRemoveRows();
    }
    return taken;
}
