#pragma once

#include <QMessageBox>
#include <QString>

// A message box that blocks the whole program and stays above every window,
// with an OK button; returns when it is closed.
void showSystemModalBox(QWidget* owner, QMessageBox::Icon icon, const QString& title,
                        const QString& text);

// How a save that failed is told: the critical-error box titled "Error:" and
// the failure's number, with the system's description of it as its text.
void showSaveFailureBox(QWidget* owner, int errorNumber, const QString& description);

// How a site link that opened no browser is told: a warning with the address,
// which can be selected and copied into a browser by hand.
void showLinkFailureBox(QWidget* owner, const QString& address);
