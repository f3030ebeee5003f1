#include "player/channel_combo.h"

#include <QComboBox>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionComboBox>

#include "options/rules/channel_name_model.h"
#include "platform/window/uniform_list_view.h"

namespace {

class ChannelComboStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // The menu-like popup asks for the height of every row before it
        // opens; the plain drop-down asks for as many rows as it shows.
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (element != CE_ComboBoxLabel || !box) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionComboBox cut = *box;
        const QRect field = subControlRect(CC_ComboBox, box, SC_ComboBoxEditField, widget);
        cut.currentText = box->fontMetrics.elidedText(
            ChannelNameDelegate::shownText(box->currentText), Qt::ElideRight, field.width() - 2);
        QProxyStyle::drawControl(element, &cut, painter, widget);
    }
};

}  // namespace

ChannelNameModel* makeChannelCombo(QComboBox* combo) {
    auto* style = new ChannelComboStyle;
    style->setParent(combo);
    combo->setStyle(style);
    auto* model = new ChannelNameModel(combo);
    combo->setModel(model);
    combo->setView(new UniformListView);
    combo->setItemDelegate(new ChannelNameDelegate(combo));
    return model;
}
