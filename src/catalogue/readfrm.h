#pragma once

#include <QDialog>

class BrowserControl;
class QLabel;
class QTimer;

// The loading window: shown modally over the window that asked for a load,
// it refreshes the hidden catalogue page, reads the two catalogue variables
// into the shared lists when that refresh has finished, and closes itself on
// the 34th tick of its progress bar whatever happened. The outcome is what
// load() returns.
class Readfrm : public QDialog {
    Q_OBJECT
public:
    Readfrm(BrowserControl& webData, QWidget* owner);

    // Shows the window modally and returns when it has closed: true when the
    // catalogue was read, false when the read failed.
    static bool load(BrowserControl& webData, QWidget* owner);

    // True once the read has failed (it may still be running otherwise).
    bool readFailed() const { return failed_; }

    QLabel* Label1 = nullptr;
    QWidget* Picture1 = nullptr;
    QLabel* ProcessNum = nullptr;
    QLabel* Image1 = nullptr;
    QTimer* begindo = nullptr;
    QTimer* Timer1 = nullptr;

    // Width of the bar in twips (grows by 150 a tick).
    int processWidthTwips() const { return processWidth_; }
    int ticks() const { return ticks_; }

    // Tests only: once the read has settled (read or failed), the rest of the 34 ticks come
    // every `ms` instead of every 80 ms, so that a test does not sit out a bar whose outcome is
    // already known. 0, the default, keeps the program's pace.
    static void setSettledTickIntervalForTests(int ms);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Form_Load();
    QRect labelLimit() const;
    void begindo_Timer();
    void Timer1_Timer();
    void refreshFinished(bool ok);
    void readSettled();

    BrowserControl& webData_;
    bool failed_ = false;
    int processWidth_ = 0;
    int ticks_ = 0;
    bool waitingForRefresh_ = false;
    bool timersStarted_ = false;
    bool closing_ = false;
};
