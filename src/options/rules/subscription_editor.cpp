/*
 * Fills the offered and the chosen list from a catalogue and a subscription file, moves names
 * between them, and turns the result into a decision that is then written to the file. Reading and
 * showing are separate steps, as are deciding and writing, so the lists are touched only in
 * between. Moves take rows out of one model and pass the entries to the other's insertAbsent,
 * which keeps a name from being listed there twice. The save decision compares the chosen list
 * with the catalogue, not with what is left in the offered list.
 */
#include "options/rules/subscription_editor.h"

#include "catalogue/rules/channel_list.h"

namespace {
// The parameter is a copy when the caller passes a named list, so the offered list keeps its
// repeated rows.
std::vector<ChannelEntry> onceEach(std::vector<ChannelEntry> joined) {
    for (ChannelEntry& entry : joined) entry.count = 1;
    return joined;
}

std::vector<ChannelNameModel::RowRange> singleRows(const std::vector<int>& rows) {
    std::vector<ChannelNameModel::RowRange> ranges;
    ranges.reserve(rows.size());
    for (int row : rows) ranges.emplace_back(row, row);
    return ranges;
}
}  // namespace

QStringList offeredChannelNames(const ChannelList& names) {
    QStringList offered;
    if (!names.isLoaded()) return offered;
    const IndexRange range = IndexRules::optionsOffered(names.upperBound());
    if (range.isEmpty()) return offered;
    // Both ends of the range belong to it: 1..5 makes room for 5 names.
    offered.reserve(range.last - range.first + 1);
    for (int i = range.first; i <= range.last; ++i) offered.append(names.at(i));
    return offered;
}

EditorContents SubscriptionEditor::contentsFor(const ChannelList& names,
                                               const QString& subscriptionFile) {
    EditorContents contents;
    if (!names.isLoaded()) return contents;
    const IndexRange offered = IndexRules::optionsOffered(names.upperBound());
    // This comes first because the every-channel case below copies it.
    contents.offered = catalogueEntries(names, offered);
    const CountedSelection selection =
        readCountedSelection(subscriptionFile, names.boundForSubscriptions());
    // Both lists hold the same names, so the right one is the left one's copy;
    // a name shown twice on the left (two channels of one name) is one
    // channel on the right.
    contents.chosen = onceEach(selection.everyChannel ? contents.offered
                                                      : countedEntries(names, selection.counts));
    return contents;
}

void SubscriptionEditor::show(EditorContents contents) {
    // Only the lists are replaced; the enabled state of the arrows carries over.
    offered_.fillEntries(std::move(contents.offered));
    chosen_.fillEntries(std::move(contents.chosen));
}

void SubscriptionEditor::refresh(const ChannelList& names, const QString& subscriptionFile) {
    show(contentsFor(names, subscriptionFile));
}

void SubscriptionEditor::moveToChosen(const std::vector<int>& selectedOfferedRows) {
    moveRangesToChosen(singleRows(selectedOfferedRows));
}

void SubscriptionEditor::moveToOffered(const std::vector<int>& selectedChosenRows) {
    moveRangesToOffered(singleRows(selectedChosenRows));
}

void SubscriptionEditor::moveRangesToChosen(
    const std::vector<ChannelNameModel::RowRange>& selectedOffered) {
    // The rows have left the offered list before the chosen one changes. If one of two rows of a
    // name is selected, the other stays on the left.
    chosen_.insertAbsent(offered_.takeRanges(selectedOffered));
}

void SubscriptionEditor::moveRangesToOffered(
    const std::vector<ChannelNameModel::RowRange>& selectedChosen) {
    offered_.insertAbsent(chosen_.takeRanges(selectedChosen));
}

void SubscriptionEditor::addAll() {
    addEnabled_ = false;
    // insertAbsent works on its own copy of the entries, which has to be made before the left list
    // is cleared.
    chosen_.insertAbsent(offered_.entries());
    offered_.clear();
}

void SubscriptionEditor::removeAll(const ChannelList& names) {
    removeEnabled_ = false;
    chosen_.clear();
    // Without a catalogue the left list stays as it was.
    if (!names.isLoaded()) return;
    offered_.fillEntries(catalogueEntries(names, IndexRules::optionsOffered(names.upperBound())));
}

void SubscriptionEditor::pressOnOffered() {
    // An empty list leaves its own arrow as it is, but the opposite arrow goes off regardless.
    // Together with addAll and removeAll this keeps at most one arrow enabled.
    if (!offered_.isEmpty()) addEnabled_ = true;
    removeEnabled_ = false;
}

void SubscriptionEditor::pressOnChosen() {
    if (!chosen_.isEmpty()) removeEnabled_ = true;
    addEnabled_ = false;
}

SaveDecision SubscriptionEditor::saveDecision(const ChannelList& names) const {
    return saveDecision(names, [&names](const QString& name) { return names.indexOf(name); });
}

bool SubscriptionEditor::holdsEveryOffered(const ChannelList& names) const {
    // No catalogue offers nothing, and nothing is missing from the right list.
    if (!names.isLoaded()) return true;
    const IndexRange range = IndexRules::optionsOffered(names.upperBound());
    const std::vector<ChannelEntry>& chosen = chosen_.entries();
    auto next = chosen.begin();
    // Both in display order: one walk over the catalogue's order finds each
    // offered name in the right list or shows that one is missing.
    for (int index : names.sortedOrder()) {
        if (index < range.first || index > range.last) continue;
        const ChannelEntry offered{names.texts(), 1, index, names.rankOf(index)};
        while (next != chosen.end() && entryLess(*next, offered)) ++next;
        if (next == chosen.end() || !sameName(*next, offered)) return false;
    }
    return true;
}

SaveDecision SubscriptionEditor::saveDecision(const ChannelList& names,
                                              const ChannelIndexOfName& indexOfName) const {
    SaveDecision decision;
    // This has to be tested first: without a catalogue holdsEveryOffered is true, and two empty
    // lists would be saved as every channel.
    if (offered_.isEmpty() && chosen_.isEmpty()) return decision;
    if (holdsEveryOffered(names)) {
        decision.kind = SaveDecision::Kind::EveryChannel;
        return decision;
    }
    // An empty right list beside offered channels also ends here, as a chosen set without any
    // counts.
    decision.kind = SaveDecision::Kind::ChosenSet;
    decision.counts.reserve(chosen_.entries().size());
    for (const ChannelEntry& entry : chosen_.entries()) {
        // Index 0 is kept: it is a lookup that succeeded, and reading skips it.
        const int index = indexOfName(entry.name());
        if (index >= 0) decision.counts.push_back({index, 1});
    }
    return decision;
}

WriteResult writeSaveDecision(const QString& subscriptionFile, const SaveDecision& decision) {
    // There is no default label, so a compiler can warn when a new kind is not handled here.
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
