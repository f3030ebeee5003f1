/*
 * Narrows the combo box's arrow, gives the freed width to the text field and cuts the label to
 * fit. Both parts are shifted by the same amount, so they still meet, and drawControl takes the
 * field from subControlRect so that the cut falls at the widened edge.
 */
#include "player/channel_combo_style.h"

#include <QStyleOptionComboBox>
#include <QStyleOptionComplex>

#include "platform/window/uniform_list_view.h"

// QProxyStyle's constructor takes a base style, not a parent.
ChannelComboStyle::ChannelComboStyle(QObject* parent) { setParent(parent); }

QRect ChannelComboStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                        SubControl part, const QWidget* widget) const {
    QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
    if (control != CC_ComboBox || (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField))
        return rect;
    // Asked of the base class even when the field is wanted: the override would return the
    // narrowed arrow and leave nothing to spare.
    const QRect arrow = QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget);
    const int spare = arrow.width() - kArrowWidth;
    // An arrow of 19 pixels spares 8, so both edges move by 8; one of 11 or less stays as it is.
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

int ChannelComboStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                 QStyleHintReturn* returnData) const {
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void ChannelComboStyle::drawControl(ControlElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (element != CE_ComboBoxLabel || !box) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The option is const, so the shortened text goes into a copy.
    QStyleOptionComboBox cut = *box;
    const QRect field = subControlRect(CC_ComboBox, box, SC_ComboBoxEditField, widget);
    // shownText is applied before measuring, so the cut is made on the text that is drawn; a name
    // that fits stays whole.
    cut.currentText = box->fontMetrics.elidedText(ChannelNameDelegate::shownText(box->currentText),
                                                  Qt::ElideRight, field.width() - 2);
    QProxyStyle::drawControl(element, &cut, painter, widget);
}
