#pragma once

#include <QMessageBox>
#include <QString>

// A message box that blocks the whole program and stays above every window,
// with an OK button; returns when it is closed.
void showSystemModalBox(QWidget* owner, QMessageBox::Icon icon, const QString& title,
                        const QString& text);
