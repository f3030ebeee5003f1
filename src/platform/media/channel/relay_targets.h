#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

// The value of an HTTP header among a head's lines (its name in lower case).
QByteArray httpHeaderValue(const QList<QByteArray>& lines, const QByteArray& name);

// The servers a relay may forward to: those the channel's own playlists name.
// The program gives it the master playlist's address and its variants'; the
// media playlists and redirects that pass through it in the clear add the
// hosts of their segments as they go by (an https answer cannot be read, so
// there only what the program itself named passes).
class RelayTargets {
public:
    void clear() { allowed_.clear(); }
    // An http or https address; anything else names no target.
    void allow(const QUrl& address);
    bool allows(const QString& host, int port) const;

    // One line of a playlist that came from `base`: a segment, a playlist or
    // a key it names (a plain line, or a URI="..." attribute).
    void learnFromPlaylistLine(const QByteArray& line, const QUrl& base);

private:
    static QString key(const QString& host, int port);
    QSet<QString> allowed_;
};

// Reads an answer to a plain http request as it passes on to the engine, and
// teaches the targets what it names: a redirect's Location, and the lines of
// an HLS playlist. It looks no further than a playlist's size, and gives up
// on an answer whose body is not a playlist at its first bytes.
class AnswerWatch {
public:
    AnswerWatch(RelayTargets& targets, QUrl request)
        : targets_(targets), base_(std::move(request)) {}

    // Every byte of the answer, in order, before it goes on.
    void feed(const QByteArray& bytes);
    // The answer ended (the server closed): its last line counts too.
    void finish();

    static constexpr qsizetype kMostPlaylistBytes = qsizetype(1) << 20;

private:
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Done };
    void readHead();
    void body(const QByteArray& bytes);
    void line(const QByteArray& text);

    RelayTargets& targets_;
    QUrl base_;
    Stage stage_ = Stage::Head;
    QByteArray buffer_;  // the head, then a chunk size line
    QByteArray line_;
    bool chunked_ = false;
    qint64 left_ = -1;  // of the body or the current chunk; -1: until the end
    qsizetype seen_ = 0;
    bool checkedStart_ = false;
};
