#include "platform/window/message_box_look.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "platform/window/ui_metrics.h"

void dressMessageBox(QMessageBox& box) {
    box.setFont(songtiFont());
    // Title bars use a bold face and often a larger size than the box's text:
    // measure with whichever of the candidates is widest.
    const QFont bold = songtiFont(10.5, true);
    int titleWidth = 0;
    for (const QFont& font : {box.font(), bold, QApplication::font("QMdiSubWindowTitleBar")})
        titleWidth = qMax(titleWidth, QFontMetrics(font).horizontalAdvance(box.windowTitle()));
    // A message box fixes its own size from its layout every time it is shown,
    // so a minimum width set on the box is lost; a spacer in the layout stays.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    const QMargins margins = grid->contentsMargins();
    const int needed = titleWidth + kTitleBarRoom - margins.left() - margins.right();
    grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}
