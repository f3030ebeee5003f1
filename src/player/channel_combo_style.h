#pragma once

#include <QProxyStyle>

// The style of the channel list: the desktop's own style with a narrower
// drop-down arrow. The list is only 105 pixels wide, and with the usual
// 19-pixel arrow a channel name of five characters and "(TS)" is cut; the
// room the arrow gives up goes to the name.
class ChannelComboStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Width of the arrow part, in pixels at 96 dots per inch.
    static constexpr int kArrowWidth = 11;

    explicit ChannelComboStyle(QObject* parent = nullptr);

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override;
};
