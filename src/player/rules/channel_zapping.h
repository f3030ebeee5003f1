#pragma once

#include <QString>

// What a TV remote does to the channel list, without any window: stepping
// through the entries with wrap-around, and the digits typed for a channel
// number.
namespace channel_zapping {

// The entry `step` places after `current` in a list of `count` entries,
// wrapping at both ends. With nothing selected (current < 0) a step down
// lands on the first entry and a step up on the last. -1 for an empty list.
int steppedIndex(int current, int count, int step);

// The digits of a channel number as they are typed, shown as typed. At most
// kMaxDigits are kept (further digits are ignored), so the number always fits
// an int.
class NumberEntry {
public:
    static constexpr int kMaxDigits = 6;

    // False (and nothing changes) when the key is not a digit 0-9.
    bool append(QChar digit);
    bool isEmpty() const { return digits_.isEmpty(); }
    QString digits() const { return digits_; }
    // True when no number from 1 to `count` is longer than the digits typed
    // and begins with them, so waiting for another digit could change nothing.
    bool isComplete(int count) const;
    // The number typed so far (0 when nothing or only zeros were typed), and
    // the entry is emptied for the next number.
    int take();
    void clear() { digits_.clear(); }

private:
    QString digits_;
};

}  // namespace channel_zapping
