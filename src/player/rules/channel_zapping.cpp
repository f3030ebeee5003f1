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

int NumberEntry::take() {
    const int number = digits_.isEmpty() ? 0 : digits_.toInt();
    digits_.clear();
    return number;
}

}  // namespace channel_zapping
