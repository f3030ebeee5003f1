#include "options/rules/subscription_editor.h"

#include "catalogue/rules/channel_list.h"

QStringList offeredChannelNames(const ChannelList& names) {
    QStringList offered;
    if (!names.isLoaded()) return offered;
    const IndexRange range = IndexRules::optionsOffered(names.upperBound());
    if (range.isEmpty()) return offered;
    offered.reserve(range.last - range.first + 1);
    for (int i = range.first; i <= range.last; ++i) offered.append(names.at(i));
    return offered;
}

void SubscriptionEditor::refresh(const ChannelList& names, const QString& subscriptionFile) {
    offered_.clear();
    chosen_.clear();
    if (!names.isLoaded()) return;

    QStringList offered = offeredChannelNames(names);
    const ChannelSelection selection =
        readChannelSelection(subscriptionFile, names.boundForSubscriptions());
    if (selection.everyChannel) {
        offered_.fill(offered);
        // Both lists hold the same names, so the right one is the left one's copy.
        chosen_.fillSorted(offered_.names());
        return;
    }
    offered_.fill(std::move(offered));
    QStringList chosen;
    chosen.reserve(qsizetype(selection.indices.size()));
    for (int index : selection.indices) chosen.append(names.at(index));
    chosen_.fill(std::move(chosen));
}

void SubscriptionEditor::moveToChosen(const std::vector<int>& selectedOfferedRows) {
    chosen_.insertAll(offered_.takeRows(selectedOfferedRows));
}

void SubscriptionEditor::moveToOffered(const std::vector<int>& selectedChosenRows) {
    offered_.insertAll(chosen_.takeRows(selectedChosenRows));
}

void SubscriptionEditor::addAll() {
    addEnabled_ = false;
    chosen_.fillSorted(offered_.names());
    offered_.clear();
}

void SubscriptionEditor::removeAll(const ChannelList& names) {
    removeEnabled_ = false;
    chosen_.clear();
    if (!names.isLoaded()) return;
    offered_.fill(offeredChannelNames(names));
}

void SubscriptionEditor::pressOnOffered() {
    if (!offered_.isEmpty()) addEnabled_ = true;
    removeEnabled_ = false;
}

void SubscriptionEditor::pressOnChosen() {
    if (!chosen_.isEmpty()) removeEnabled_ = true;
    addEnabled_ = false;
}

SaveDecision SubscriptionEditor::saveDecision(const ChannelList& names) const {
    SaveDecision decision;
    if (offered_.isEmpty() && chosen_.isEmpty()) return decision;
    if (offered_.size() == chosen_.size() && offered_.at(0) == chosen_.at(0)) {
        decision.kind = SaveDecision::Kind::EveryChannel;
        return decision;
    }
    decision.kind = SaveDecision::Kind::ChosenSet;
    decision.indices.reserve(size_t(chosen_.size()));
    for (const QString& name : chosen_.names()) {
        // Index 0 is kept: it is a lookup that succeeded, and reading skips it.
        const int index = names.indexOf(name);
        if (index >= 0) decision.indices.push_back(index);
    }
    return decision;
}

WriteResult writeSaveDecision(const QString& subscriptionFile, const SaveDecision& decision) {
    switch (decision.kind) {
        case SaveDecision::Kind::CloseWithoutWriting:
            return {};
        case SaveDecision::Kind::EveryChannel:
            return writeEveryChannel(subscriptionFile);
        case SaveDecision::Kind::ChosenSet:
            return writeChosenSet(subscriptionFile, decision.indices);
    }
    return {};
}
