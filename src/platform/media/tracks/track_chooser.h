#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "platform/media/tracks/kept_tracks.h"

class MediaEngine;
class QNetworkAccessManager;
class QNetworkReply;
class ServiceTable;

// One track of a stream, as the engine lists it.
struct MediaTrack {
    qint64 id = 0;     // the engine's, within its kind
    QString language;  // as the stream tags it ("chi", "yue"), or ""
    QString codec;     // FFmpeg's name ("aac", "dvb_subtitle")
    int channels = 0;  // sound only; 0 when not known
    int pid = 0;       // the MPEG-TS stream's, 0 where there is none
};

// The viewer's steps through what the channel carries: the next programme of a mux that holds
// several, the next sound track of the programme, subtitles on, off and the next. The engine
// that plays the channel is told, and the choice is kept for the channel's address and made
// again whenever that address opens (a new pick, or the stream opened again in place).
//
// A programme is a picture track with the sound tracks listed after it: FFmpeg lists a mux's
// streams programme by programme, each with its picture first. The programmes' names are in the
// mux's service table, which the engine does not pass on: where a stream carries more than one
// programme, its first seconds are read once more to find them.
class TrackChooser : public QObject {
    Q_OBJECT
public:
    // What a step chose: the list it went round and where it is now (-1: subtitles off).
    struct Step {
        QList<MediaTrack> tracks;
        int index = -1;
        QString readout;  // what the viewer is told ("伴音 2/2：粤语 AAC 立体声")
    };
    struct ProgrammeStep {
        QStringList names;  // "" where the stream names none
        int index = -1;
        QString readout;  // "节目 2/3：体育赛事"
    };

    // engine: the core that plays the channel now (null: none).
    TrackChooser(std::function<MediaEngine*()> engine, QObject* parent);
    ~TrackChooser() override;

    // Where the choices are kept; "" keeps none.
    void setMemoryFile(const QString& path);
    // A channel was picked (or none, with "").
    void channelChanged(const QString& address);
    // The engine that plays the channel knows the stream's tracks: the kept choice is made.
    void tracksKnown();

    // Each none when nothing plays or the stream has none of that kind.
    std::optional<Step> nextSound();
    std::optional<Step> nextSubtitle();  // round through "off"
    std::optional<Step> toggleSubtitles();
    std::optional<ProgrammeStep> nextProgramme();
    // The programmes' names as far as they are known now ("" for one not known).
    QStringList programmeNames() const;

private:
    struct Programme {
        MediaTrack picture;  // id 0 for a stream without one
        QList<MediaTrack> sounds;
    };
    struct Listing {
        QList<Programme> programmes;
        QList<MediaTrack> subtitles;
        KeptTracks playing;  // what the engine has chosen itself
    };

    static constexpr int kLookMs = 250;
    static constexpr int kLooks = 20;
    // A mux repeats its service table every few hundred milliseconds; this is more than enough.
    static constexpr int kNamesMs = 5000;
    static constexpr qint64 kNamesBytes = 4 * 1024 * 1024;

    void restoreKept();
    void readNames(const Listing& listing);
    void namesRead();
    QStringList namesOf(const Listing& listing) const;
    std::optional<Listing> list() const;
    // Tells the engine, keeps it for the address; `restoring` keeps nothing.
    void choose(const Listing& listing, const KeptTracks& choice, bool restoring);

    std::function<MediaEngine*()> engine_;
    QString memoryFile_;
    QString address_;
    std::optional<KeptTracks> chosen_;  // this file's, once stepped or restored
    int lastSubtitle_ = 0;              // what "on" goes back to
    std::optional<KeptTracks> kept_;    // to be made, while the stream lists its tracks
    int looks_ = 0;
    int listedTracks_ = -1;  // how many tracks the engine listed when last read
    QTimer lookAgain_;
    mutable QHash<qint64, int> channelsHeard_;  // sound tracks' channels, by id, this stream
    QNetworkAccessManager* network_ = nullptr;  // made when first needed
    QNetworkReply* namesReply_ = nullptr;
    std::unique_ptr<ServiceTable> table_;
    QTimer namesTimeout_;
    qint64 namesBytes_ = 0;
    QString namesAskedFor_;      // the address whose names were read, or are being read
    QHash<int, QString> names_;  // service names by the PIDs of their streams
};
