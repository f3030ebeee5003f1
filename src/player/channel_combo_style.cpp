#include "player/channel_combo_style.h"

#include <QStyleOptionComplex>

ChannelComboStyle::ChannelComboStyle(QObject* parent) { setParent(parent); }

QRect ChannelComboStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                        SubControl part, const QWidget* widget) const {
    QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
    if (control != CC_ComboBox || (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField))
        return rect;
    const QRect arrow = QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget);
    const int spare = arrow.width() - kArrowWidth;
    if (spare <= 0) return rect;
    // The arrow sits at the trailing edge; the text field ends where it begins.
    const bool rightToLeft = option->direction == Qt::RightToLeft;
    if (part == SC_ComboBoxArrow) {
        if (rightToLeft)
            rect.setRight(rect.right() - spare);
        else
            rect.setLeft(rect.left() + spare);
    } else {
        if (rightToLeft)
            rect.setLeft(rect.left() - spare);
        else
            rect.setRight(rect.right() + spare);
    }
    return rect;
}
