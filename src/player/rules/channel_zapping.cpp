#include "player/rules/channel_zapping.h"

#include <QtGlobal>

namespace channel_zapping {

int steppedIndex(int current, int count, int step) {
    if (count <= 0) return -1;
    if (current < 0 || current >= count) return step >= 0 ? 0 : count - 1;
    const int moved = (current + step) % count;
    return moved < 0 ? moved + count : moved;
}

bool NumberEntry::append(QChar digit) {
    if (digit < QLatin1Char('0') || digit > QLatin1Char('9')) return false;
    if (digits_.size() < kMaxDigits) digits_.append(digit);
    return true;
}

bool NumberEntry::isComplete(int count) const {
    if (digits_.isEmpty()) return false;
    if (digits_.size() >= kMaxDigits) return true;
    // The smallest longer number is the digits followed by a 0, or 1 when
    // only zeros were typed so far ("0" can still become "01").
    const qint64 typed = digits_.toLongLong();
    const qint64 smallestLonger = typed == 0 ? 1 : typed * 10;
    return smallestLonger > count;
}

int NumberEntry::take() {
    const int number = digits_.isEmpty() ? 0 : digits_.toInt();
    digits_.clear();
    return number;
}

}  // namespace channel_zapping
