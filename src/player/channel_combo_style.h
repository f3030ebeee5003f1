#pragma once

#include <QProxyStyle>

// The style of the channel list: the desktop's own style with a narrower
// drop-down arrow (the list is only 105 pixels wide, and with the usual
// 19-pixel arrow a channel name of five characters and "(TS)" is cut; the
// room the arrow gives up goes to the name), the plain drop-down popup (the
// menu-like popup asks for the height of every row before it opens) and a
// long name cut at the box's edge.
class ChannelComboStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Width of the arrow part, in pixels at 96 dots per inch.
    static constexpr int kArrowWidth = 11;

    explicit ChannelComboStyle(QObject* parent = nullptr);

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};
