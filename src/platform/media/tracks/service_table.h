#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// The programmes of an MPEG-TS mux as its own tables give them: the programme association
// table, each programme's map (which streams, by PID) and the service description table (the
// service's name), read from the bytes of the stream as they come, in pieces of any size.
class ServiceTable {
public:
    struct Service {
        int number = 0;   // the programme number
        QString name;     // "" where the stream names none
        QList<int> pids;  // of its streams, in the map's order
    };

    void feed(QByteArrayView bytes);
    // Every programme's map and the service names are in (a mux without a service table is
    // complete once it is the only table missing and kLongestWait bytes came without it).
    bool complete() const;
    QList<Service> services() const;
    // The programme whose map names this stream; null when none does.
    const Service* serviceOf(int pid) const;

    static constexpr qint64 kLongestWait = 2 * 1024 * 1024;

private:
    struct Section {
        QByteArray bytes;
        bool started = false;
    };
    void packet(const uchar* p);
    void payload(int pid, bool unitStart, const uchar* data, int size);
    void sections(Section& s);
    void table(const QByteArray& section);

    QByteArray pending_;  // a packet not yet whole
    QHash<int, Section> sections_;
    bool patSeen_ = false;
    bool sdtSeen_ = false;
    QHash<int, int> mapPids_;  // programme number -> the PID of its map
    QHash<int, Service> services_;
    QSet<int> mapsSeen_;
    qint64 bytesAfterMaps_ = 0;
};
