#pragma once

#include <QObject>
#include <QTimer>

class MediaEngine;
class QVariant;

// Deinterlaces what is interlaced, and only that. Every stream a core opens starts without a
// filter; once its first picture shows and the decoder flagged that frame interlaced, the core
// deinterlaces the frames so flagged, one picture a field, until its next stream. A progressive
// stream never passes a filter: its pictures, its CPU and its first picture stay as they were
// (a deinterlacer that lets progressive frames through still holds each back by one).
class Deinterlacing : public QObject {
    Q_OBJECT
public:
    // Lives as long as the engine, whose child it is.
    explicit Deinterlacing(MediaEngine& engine);

    bool active() const { return active_; }

signals:
    void activeChanged(bool active);

private:
    void set(bool on);
    void ask();
    void frameRead(quint64 request, const QVariant& interlaced);

    MediaEngine& engine_;
    quint64 asked_ = 0;  // the read of the first picture's flag, while it is out
    int asks_ = 0;       // of the current picture's flag
    QTimer askAgain_;
    bool active_ = false;
};
