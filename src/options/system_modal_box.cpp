/*
 * Builds each message box on the stack and runs it through one shared helper, which sets text
 * format, look, modality and window flags before the box appears, so the pointers and strings
 * passed in need to last only for the call.
 */
#include "options/system_modal_box.h"

#include "platform/window/message_box_look.h"

namespace {
void showOnTop(QMessageBox& box) {
    // Plain text, so that markup characters in a system description or an address show as written
    // instead of being read as rich text.
    box.setTextFormat(Qt::PlainText);
    dressMessageBox(box);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}
}  // namespace

void showSystemModalBox(QWidget* owner, QMessageBox::Icon icon, const QString& title,
                        const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
    showOnTop(box);
}

void showSaveFailureBox(QWidget* owner, int errorNumber, const QString& description) {
    showSystemModalBox(owner, QMessageBox::Critical,
                       QStringLiteral("Error:") + QString::number(errorNumber), description);
}

void showLinkFailureBox(QWidget* owner, const QString& address) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("无法打开网站"),
                    QStringLiteral("没有能打开网页的浏览器。请在浏览器中访问：\n") + address,
                    QMessageBox::Ok, owner);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    showOnTop(box);
}
