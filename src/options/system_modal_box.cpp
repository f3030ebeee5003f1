#include "options/system_modal_box.h"

#include "platform/window/message_box_look.h"

void showSystemModalBox(QWidget* owner, QMessageBox::Icon icon, const QString& title,
                        const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    dressMessageBox(box);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

void showSaveFailureBox(QWidget* owner, int errorNumber, const QString& description) {
    showSystemModalBox(owner, QMessageBox::Critical,
                       QStringLiteral("Error:") + QString::number(errorNumber), description);
}
