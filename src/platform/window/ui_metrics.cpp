#include "platform/window/ui_metrics.h"

#include <QStringList>

QFont songtiFont(double pointSize, bool bold) {
    static const bool substitutesInstalled = [] {
        QFont::insertSubstitutions(
            QStringLiteral("宋体"),
            {QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
             QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"),
             QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Zen Hei"),
             QStringLiteral("WenQuanYi Micro Hei")});
        return true;
    }();
    (void)substitutesInstalled;
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}
