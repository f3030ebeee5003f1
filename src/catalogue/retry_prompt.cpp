/*
 * Runs a modal question box over the owner and reduces the button that ended it to a RetryChoice.
 */
#include "catalogue/retry_prompt.h"

#include <QMessageBox>
#include <QPushButton>

#include "platform/window/message_box_look.h"

RetryChoice showRetryPrompt(QWidget* owner, bool systemModal) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("网络故障"),
                    QStringLiteral("网络不稳定,请您稍后重试刷新。"),
                    QMessageBox::Retry | QMessageBox::Cancel, owner);
    box.setDefaultButton(QMessageBox::Retry);
    dressMessageBox(box);
    box.setWindowModality(Qt::ApplicationModal);
    // A system-modal prompt blocks the whole program and stays above every window.
    if (systemModal) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Dismissing the box with Escape or its close button counts as Cancel, so only Retry itself
    // gives RetryChoice::Retry.
    return box.exec() == QMessageBox::Retry ? RetryChoice::Retry : RetryChoice::Cancel;
}
