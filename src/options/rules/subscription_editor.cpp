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

EditorContents SubscriptionEditor::contentsFor(const ChannelList& names,
                                               const QString& subscriptionFile) {
    EditorContents contents;
    if (!names.isLoaded()) return contents;
    const IndexRange offered = IndexRules::optionsOffered(names.upperBound());
    contents.offered = catalogueEntries(names, offered);
    const CountedSelection selection =
        readCountedSelection(subscriptionFile, names.boundForSubscriptions());
    // Both lists hold the same names, so the right one is the left one's copy.
    contents.chosen =
        selection.everyChannel ? contents.offered : countedEntries(names, selection.counts);
    return contents;
}

void SubscriptionEditor::show(EditorContents contents) {
    offered_.fillEntries(std::move(contents.offered));
    chosen_.fillEntries(std::move(contents.chosen));
}

void SubscriptionEditor::refresh(const ChannelList& names, const QString& subscriptionFile) {
    show(contentsFor(names, subscriptionFile));
}

void SubscriptionEditor::moveToChosen(const std::vector<int>& selectedOfferedRows) {
    chosen_.insertAll(offered_.takeRows(selectedOfferedRows));
}

void SubscriptionEditor::moveToOffered(const std::vector<int>& selectedChosenRows) {
    offered_.insertAll(chosen_.takeRows(selectedChosenRows));
}

void SubscriptionEditor::moveRangesToChosen(
    const std::vector<ChannelNameModel::RowRange>& selectedOffered) {
    chosen_.insertEntries(offered_.takeRanges(selectedOffered));
}

void SubscriptionEditor::moveRangesToOffered(
    const std::vector<ChannelNameModel::RowRange>& selectedChosen) {
    offered_.insertEntries(chosen_.takeRanges(selectedChosen));
}

void SubscriptionEditor::addAll() {
    addEnabled_ = false;
    chosen_.fillEntries(offered_.entries());
    offered_.clear();
}

void SubscriptionEditor::removeAll(const ChannelList& names) {
    removeEnabled_ = false;
    chosen_.clear();
    if (!names.isLoaded()) return;
    offered_.fillEntries(catalogueEntries(names, IndexRules::optionsOffered(names.upperBound())));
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
    return saveDecision([&names](const QString& name) { return names.indexOf(name); });
}

SaveDecision SubscriptionEditor::saveDecision(const ChannelIndexOfName& indexOfName) const {
    SaveDecision decision;
    if (offered_.isEmpty() && chosen_.isEmpty()) return decision;
    if (offered_.size() == chosen_.size() && offered_.at(0) == chosen_.at(0)) {
        decision.kind = SaveDecision::Kind::EveryChannel;
        return decision;
    }
    decision.kind = SaveDecision::Kind::ChosenSet;
    decision.counts.reserve(chosen_.entries().size());
    for (const ChannelEntry& entry : chosen_.entries()) {
        // Index 0 is kept: it is a lookup that succeeded, and reading skips it.
        const int index = indexOfName(entry.name());
        if (index >= 0) decision.counts.push_back({index, entry.count});
    }
    return decision;
}

WriteResult writeSaveDecision(const QString& subscriptionFile, const SaveDecision& decision) {
    switch (decision.kind) {
        case SaveDecision::Kind::CloseWithoutWriting:
            return WriteResult::success();
        case SaveDecision::Kind::EveryChannel:
            return writeEveryChannel(subscriptionFile);
        case SaveDecision::Kind::ChosenSet:
            return writeChosenCounts(subscriptionFile, decision.counts);
    }
    return {};  // not reached; a default result is a failure
}
