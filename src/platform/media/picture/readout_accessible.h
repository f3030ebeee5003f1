#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QString>
#include <QTimer>

// The readouts over the picture (the status line, the short notices) as a
// screen reader meets them. The labels that show them are read as plain text
// and say nothing by themselves: a line that flashes by, or comes back with
// every stutter of a stream, would flood the reader. What is spoken goes
// through the picture's announcer, which decides what is worth saying once.
namespace readout_accessible {

// The label is read as its text from now on, and its changes are not sent.
void install(QLabel* readout);

}  // namespace readout_accessible

// A notification that nobody sees, one per picture: each time it says
// something, a screen reader such as Orca speaks that text once.
class ReadoutAnnouncer : public QWidget {
    Q_OBJECT
public:
    // The picture's announcer, made when first asked for.
    static ReadoutAnnouncer* of(QWidget* picture);

    // Says the text now, unless the same text was said less than quietMs
    // ago (with numbers aside: the same words).
    enum class Same { Text, Words };
    void say(const QString& text, int quietMs, Same same = Same::Text);
    // Says it once it has stood for settleMs, unless another text or
    // withdraw() comes first: a line shown and emptied at once says nothing.
    void sayWhenSettled(const QString& text, int settleMs, int quietMs);
    void withdraw();

    // What it said last.
    QString text() const { return text_; }

private:
    explicit ReadoutAnnouncer(QWidget* picture);

    QString text_;
    QTimer settle_;
    QString pending_;
    int pendingQuietMs_ = 0;
    QHash<QString, QElapsedTimer> said_;  // by words: when last said
};
