#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "options/rules/channel_name_model.h"
#include "subscriptions/tv_dat.h"

class ChannelList;

// Finds the channel index of a name, -1 when the catalogue has none; the
// options window passes its GetIndexFromArray, so Save looks names up the way
// every other part of that window does.
using ChannelIndexOfName = std::function<int(const QString& name)>;

// What Save does with the two lists.
struct SaveDecision {
    enum class Kind {
        CloseWithoutWriting,  // both lists empty: nothing is written, nothing rebuilt
        EveryChannel,         // tv.dat gets the single value 0
        ChosenSet,            // tv.dat gets -1 and then each of `counts`
    };
    Kind kind = Kind::CloseWithoutWriting;
    // The index of each right-hand name in list order, once each.
    std::vector<IndexCount> counts;
};

// What both lists show after a refresh, worked out without touching them (so
// it can be done away from the window's thread).
struct EditorContents {
    std::vector<ChannelEntry> offered;
    std::vector<ChannelEntry> chosen;
};

// The channel page of the options window without its widgets: the offered
// list (left), the subscribed list (right), the enabled state of the two
// single-move arrows, and what Save writes. The right list holds each channel
// once, however it got there; the left list starts with every offered
// channel, subscribed ones included.
class SubscriptionEditor {
public:
    ChannelNameModel& offered() { return offered_; }
    ChannelNameModel& chosen() { return chosen_; }
    const ChannelNameModel& offered() const { return offered_; }
    const ChannelNameModel& chosen() const { return chosen_; }

    // "->" and "<-": disabled until a selection in a list enables one of them.
    bool addEnabled() const { return addEnabled_; }
    bool removeEnabled() const { return removeEnabled_; }

    // Both lists from the catalogue and the subscription file. The left list
    // offers channels 1..U; the right one holds the same range when the file
    // says every channel, else each accepted index (1..U), a channel the file
    // names several times once. With no catalogue both stay empty and the file
    // is not read.
    void refresh(const ChannelList& names, const QString& subscriptionFile);
    // The same in two halves: what the lists will hold, and putting it in.
    static EditorContents contentsFor(const ChannelList& names, const QString& subscriptionFile);
    void show(EditorContents contents);

    // "->" / "<-": the selected rows leave their list; the other list puts
    // each name it does not show yet in its sorted place (a name it already
    // shows is not listed again).
    void moveToChosen(const std::vector<int>& selectedOfferedRows);
    void moveToOffered(const std::vector<int>& selectedChosenRows);
    // The same for selections given as row ranges.
    void moveRangesToChosen(const std::vector<ChannelNameModel::RowRange>& selectedOffered);
    void moveRangesToOffered(const std::vector<ChannelNameModel::RowRange>& selectedChosen);

    // ">>": every name of the left list joins the right one (those already
    // there stay, once each), the left one empties, and "->" is disabled.
    void addAll();
    // "<<": the right list empties and "<-" is disabled; with a catalogue the
    // left list starts again from every offered channel.
    void removeAll(const ChannelList& names);

    // A press of any mouse button on a list, or a selection made in it by
    // the keyboard: the arrow towards the other list can be used.
    void pressOnOffered();
    void pressOnChosen();

    // Every channel when the right list holds every channel the catalogue
    // offers (1..U); otherwise the index of each right-hand name, in its
    // sorted order, as `indexOfName` finds it; names it does not find are
    // dropped. Both lists empty: nothing to write.
    SaveDecision saveDecision(const ChannelList& names,
                              const ChannelIndexOfName& indexOfName) const;
    // The same, finding names with the catalogue's own lookup.
    SaveDecision saveDecision(const ChannelList& names) const;

    // Whether the right list holds every channel that the catalogue offers.
    bool holdsEveryOffered(const ChannelList& names) const;

private:
    ChannelNameModel offered_;
    ChannelNameModel chosen_;
    bool addEnabled_ = false;
    bool removeEnabled_ = false;
};

// The names that the options window offers: 1..U, unsorted.
QStringList offeredChannelNames(const ChannelList& names);

// Writes the decision's file; CloseWithoutWriting writes nothing and succeeds.
WriteResult writeSaveDecision(const QString& subscriptionFile, const SaveDecision& decision);
