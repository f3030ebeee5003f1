#include "catalogue/rules/channel_list.h"

void ChannelList::assign(QStringList items) {
    items_ = std::move(items);
    loaded_ = true;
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
