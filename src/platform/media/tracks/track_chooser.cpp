/*
 * Steps through a channel's programmes, sound tracks and subtitles, and makes the kept choice
 * again when the channel opens. channelChanged sets the address, then tracksKnown loads what was
 * kept and restoreKept polls the engine's track list on a timer until it can be applied. Each step
 * takes a fresh list(), moves a position and goes through choose, which tells the engine and
 * saves. Programme names come by a separate HTTP read of the same address, fed to a ServiceTable
 * by readNames and gathered by namesRead into names_, keyed by stream PID.
 */
#include "platform/media/tracks/track_chooser.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "platform/media/engine/media_engine.h"
#include "platform/media/tracks/service_table.h"
#include "player/rules/track_choice.h"

namespace {

QList<track_choice::Track> described(const QList<MediaTrack>& tracks) {
    QList<track_choice::Track> out;
    for (const MediaTrack& t : tracks) out.append({t.language, t.codec, t.channels});
    return out;
}

// Brings an index into a list's range: held(5, 3) is 2. An empty list counts as one entry and
// gives 0, so callers must check for emptiness before they index with the result.
int held(int index, qsizetype count) {
    return std::clamp(index, 0, int(std::max<qsizetype>(count, 1)) - 1);
}

}  // namespace

TrackChooser::TrackChooser(std::function<MediaEngine*()> engine, QObject* parent)
    : QObject(parent), engine_(std::move(engine)) {
    lookAgain_.setSingleShot(true);
    lookAgain_.setInterval(kLookMs);
    connect(&lookAgain_, &QTimer::timeout, this, &TrackChooser::restoreKept);
    namesTimeout_.setSingleShot(true);
    namesTimeout_.setInterval(kNamesMs);
    connect(&namesTimeout_, &QTimer::timeout, this, &TrackChooser::namesRead);
}

TrackChooser::~TrackChooser() {
    if (namesReply_) namesReply_->abort();
}

void TrackChooser::setMemoryFile(const QString& path) { memoryFile_ = path; }

void TrackChooser::channelChanged(const QString& address) {
    address_ = address;
    chosen_.reset();
    kept_.reset();
    lookAgain_.stop();
    channelsHeard_.clear();
    lastSubtitle_ = 0;
    if (address != namesAskedFor_) {
        // Comes before the clear, because ending a running read still writes the old channel's
        // names into names_.
        namesRead();
        names_.clear();
        namesAskedFor_.clear();
    }
}

void TrackChooser::tracksKnown() {
    // The same address opened again in place (to follow a change of its tables) keeps what
    // was chosen on it, kept in the file or not.
    const std::optional<KeptTracks> before = std::exchange(chosen_, std::nullopt);
    channelsHeard_.clear();
    kept_ = loadKeptTracks(memoryFile_, address_);
    if (!kept_) kept_ = before;
    looks_ = 0;
    // No real count is -1, so the first look reads the whole list even when the engine reports 0
    // tracks.
    listedTracks_ = -1;
    restoreKept();
}

void TrackChooser::restoreKept() {
    lookAgain_.stop();
    // Only looking for more programmes: the whole list is read when it has grown.
    if (!kept_) {
        MediaEngine* engine = engine_ ? engine_() : nullptr;
        const int count =
            engine ? engine->propertyText(QStringLiteral("track-list/count")).toInt() : 0;
        // Nothing new in the list: the look is counted and the full read, several properties per
        // track, is spared.
        if (count == listedTracks_) {
            if (++looks_ < kLooks) lookAgain_.start();
            return;
        }
        listedTracks_ = count;
    }
    const std::optional<Listing> listing = list();
    // Cheap to call on every look: it returns at once with fewer than two programmes or when this
    // address was already asked for.
    if (listing) readNames(*listing);
    // A stream opened without probing lists its programmes as their tables come in: what was
    // kept is looked for again for a while, and so are more programmes, to read their names.
    const bool complete =
        kept_ ? listing && kept_->programme < listing->programmes.size() &&
                    kept_->sound < listing->programmes[kept_->programme].sounds.size() &&
                    kept_->subtitle < listing->subtitles.size()
              : listing && listing->programmes.size() > 1;
    // The first look is immediate and up to 19 more follow at 250 ms, so the search ends after
    // about 4.75 seconds. Kept subtitles of -1 are below any list size, so "off" never holds it
    // up.
    if (!complete && ++looks_ < kLooks) {
        lookAgain_.start();
        return;
    }
    if (!listing || !kept_) return;
    // Where the stream's tables no longer hold what was kept, the engine's own choice stands
    // for that kind.
    KeptTracks choice = listing->playing;
    // A kept sound only counts together with its programme. If programme 2 was kept and the list
    // holds two (0 and 1), the engine's own programme and sound both stay.
    if (kept_->programme < listing->programmes.size()) {
        choice.programme = kept_->programme;
        const Programme& programme = listing->programmes[choice.programme];
        choice.sound = kept_->sound < programme.sounds.size() ? kept_->sound : 0;
    }
    // -1 passes this test too, so a kept "off" turns off subtitles the engine picked itself.
    if (kept_->subtitle < listing->subtitles.size()) choice.subtitle = kept_->subtitle;
    // The restore is made once; from here on chosen_ holds the state.
    kept_.reset();
    choose(*listing, choice, true);
}

std::optional<TrackChooser::Listing> TrackChooser::list() const {
    MediaEngine* engine = engine_ ? engine_() : nullptr;
    if (!engine || !engine->isValid()) return std::nullopt;
    bool ok = false;
    const int count = engine->propertyText(QStringLiteral("track-list/count")).toInt(&ok);
    if (!ok || count <= 0) return std::nullopt;
    Listing listing;
    int selectedPicture = -1, soundProgramme = -1, selectedSound = -1, selectedSubtitle = -1;
    for (int i = 0; i < count; ++i) {
        auto field = [&](const char* name) {
            return engine->propertyText(QStringLiteral("track-list/%1/%2").arg(i).arg(name));
        };
        const QString type = field("type");
        MediaTrack track;
        track.id = field("id").toLongLong();
        track.language = field("lang");
        track.codec = field("codec");
        track.pid = field("src-id").toInt();
        const bool selected = field("selected") == QLatin1String("yes");
        if (type == QLatin1String("video")) {
            // A cover picture is listed as video but is no programme, and counting it would shift
            // the positions.
            if (field("albumart") == QLatin1String("yes")) continue;
            if (selected) selectedPicture = int(listing.programmes.size());
            listing.programmes.append(Programme{track, {}});
        } else if (type == QLatin1String("audio")) {
            track.channels = field("demux-channel-count").toInt();
            // A stream opened without probing tells the channels of a track once it decodes it.
            if (track.channels == 0 && selected)
                track.channels =
                    engine->propertyText(QStringLiteral("audio-params/channel-count")).toInt();
            // audio-params only describes the selected track, so its count is remembered by id and
            // still shown after the viewer has moved on to another sound.
            if (track.channels > 0)
                channelsHeard_[track.id] = track.channels;
            else
                track.channels = channelsHeard_.value(track.id);
            // Sound listed before any picture, as on a radio channel, gets a programme whose
            // picture has id 0.
            if (listing.programmes.isEmpty()) listing.programmes.append(Programme{});
            Programme& programme = listing.programmes.last();
            if (selected) {
                soundProgramme = int(listing.programmes.size()) - 1;
                selectedSound = int(programme.sounds.size());
            }
            programme.sounds.append(track);
        } else if (type == QLatin1String("sub")) {
            if (selected) selectedSubtitle = int(listing.subtitles.size());
            listing.subtitles.append(track);
        }
    }
    if (listing.programmes.isEmpty() && listing.subtitles.isEmpty()) return std::nullopt;
    // The selected picture decides the programme, the selected sound only where no picture is
    // selected, and 0 stands when neither is.
    listing.playing.programme =
        std::max(selectedPicture >= 0 ? selectedPicture : soundProgramme, 0);
    // A selected sound of another programme has no position in this one, so 0 is used. This also
    // keeps the position from ever being -1.
    listing.playing.sound = soundProgramme == listing.playing.programme ? selectedSound : 0;
    listing.playing.subtitle = selectedSubtitle;
    return listing;
}

void TrackChooser::choose(const Listing& listing, const KeptTracks& choice, bool restoring) {
    MediaEngine* engine = engine_ ? engine_() : nullptr;
    if (!engine) return;
    // The viewer's step stands over what was kept.
    if (!restoring) {
        // Otherwise a look still waiting on the timer would later put the kept choice over the
        // step just made.
        kept_.reset();
        lookAgain_.stop();
    }
    KeptTracks now = choice;
    if (!listing.programmes.isEmpty()) {
        now.programme = held(now.programme, listing.programmes.size());
        const Programme& programme = listing.programmes[now.programme];
        // Without a picture track there is nothing to select, and the engine's video is left as it
        // is.
        if (programme.picture.id > 0)
            engine->selectTrack(QStringLiteral("video"), programme.picture.id);
        now.sound = held(now.sound, programme.sounds.size());
        engine->selectTrack(QStringLiteral("audio"),
                            programme.sounds.isEmpty() ? 0 : programme.sounds[now.sound].id);
    }
    // An out-of-range subtitle turns subtitles off, where programme and sound are clamped to the
    // nearest entry.
    if (now.subtitle >= listing.subtitles.size()) now.subtitle = -1;
    engine->selectTrack(QStringLiteral("sub"),
                        now.subtitle < 0 ? 0 : listing.subtitles[now.subtitle].id);
    // Turning subtitles off leaves the last shown position alone, so that toggleSubtitles can go
    // back to it.
    if (now.subtitle >= 0) lastSubtitle_ = now.subtitle;
    // Set for restored choices as well, so that the viewer's next step starts from them, and set
    // whether or not the save succeeds.
    chosen_ = now;
    if (!restoring) saveKeptTracks(memoryFile_, address_, now);
}

std::optional<TrackChooser::Step> TrackChooser::nextSound() {
    const std::optional<Listing> listing = list();
    if (!listing || listing->programmes.isEmpty()) return std::nullopt;
    // Steps go on from the last choice made here; the engine's own selection only serves until
    // there is one.
    KeptTracks choice = chosen_.value_or(listing->playing);
    // The list may have changed since the choice was made, and the index is used on it right
    // below.
    choice.programme = held(choice.programme, listing->programmes.size());
    const QList<MediaTrack>& sounds = listing->programmes[choice.programme].sounds;
    if (sounds.isEmpty()) return std::nullopt;
    choice.sound = track_choice::nextIndex(choice.sound, int(sounds.size()));
    choose(*listing, choice, false);
    return Step{sounds, choice.sound, track_choice::soundReadout(described(sounds), choice.sound)};
}

std::optional<TrackChooser::Step> TrackChooser::nextSubtitle() {
    const std::optional<Listing> listing = list();
    if (!listing || listing->subtitles.isEmpty()) return std::nullopt;
    KeptTracks choice = chosen_.value_or(listing->playing);
    choice.subtitle =
        track_choice::nextSubtitleIndex(choice.subtitle, int(listing->subtitles.size()));
    choose(*listing, choice, false);
    return Step{listing->subtitles, choice.subtitle,
                track_choice::subtitleReadout(described(listing->subtitles), choice.subtitle)};
}

std::optional<TrackChooser::Step> TrackChooser::toggleSubtitles() {
    const std::optional<Listing> listing = list();
    if (!listing || listing->subtitles.isEmpty()) return std::nullopt;
    KeptTracks choice = chosen_.value_or(listing->playing);
    // With position 1 remembered, "on" goes back to 1, or to 0 if only one subtitle track is
    // listed now.
    choice.subtitle = choice.subtitle >= 0 ? -1 : held(lastSubtitle_, listing->subtitles.size());
    choose(*listing, choice, false);
    return Step{listing->subtitles, choice.subtitle,
                track_choice::subtitleReadout(described(listing->subtitles), choice.subtitle)};
}

std::optional<TrackChooser::ProgrammeStep> TrackChooser::nextProgramme() {
    const std::optional<Listing> listing = list();
    if (!listing || listing->programmes.isEmpty()) return std::nullopt;
    KeptTracks choice = chosen_.value_or(listing->playing);
    choice.programme = track_choice::nextIndex(choice.programme, int(listing->programmes.size()));
    // Each programme starts on its first sound track.
    choice.sound = 0;
    choose(*listing, choice, false);
    // The reply comes later, so the readout of this step uses only the names known so far.
    readNames(*listing);
    const QStringList names = namesOf(*listing);
    return ProgrammeStep{names, choice.programme,
                         track_choice::programmeReadout(names, choice.programme)};
}

QStringList TrackChooser::programmeNames() const {
    const std::optional<Listing> listing = list();
    return listing ? namesOf(*listing) : QStringList();
}

QStringList TrackChooser::namesOf(const Listing& listing) const {
    QStringList names;
    for (const Programme& programme : listing.programmes) {
        // Falls back to the first sound's PID where the picture's has no name, as for a programme
        // without a picture.
        QString name = names_.value(programme.picture.pid);
        if (name.isEmpty() && !programme.sounds.isEmpty())
            name = names_.value(programme.sounds.first().pid);
        names << name;
    }
    return names;
}

void TrackChooser::readNames(const Listing& listing) {
    // One read per address: namesAskedFor_ is set before the request goes out, so a failed read is
    // not repeated until another channel has been picked.
    if (listing.programmes.size() < 2 || namesAskedFor_ == address_) return;
    const QUrl url(address_);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return;
    // Such an address gives a playlist text, not transport packets. path() leaves out the query,
    // so "live.m3u8?a=1" is caught as well.
    if (url.path().endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive)) return;
    namesAskedFor_ = address_;
    if (!network_) network_ = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    table_ = std::make_unique<ServiceTable>();
    namesBytes_ = 0;
    QNetworkReply* reply = network_->get(request);
    namesReply_ = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        // Only the current reply may feed table_, which is reset once a read has ended.
        if (reply != namesReply_) return;
        const QByteArray bytes = reply->readAll();
        namesBytes_ += bytes.size();
        table_->feed(bytes);
        // A live stream has no end of its own, so the read stops when the tables are in or more
        // than 4 MiB have come.
        if (table_->complete() || namesBytes_ > kNamesBytes) namesRead();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // An abort from namesRead also lands here, but namesReply_ is null by then, so namesRead
        // is not entered again. The reply is released here in either case.
        if (reply == namesReply_) namesRead();
        reply->deleteLater();
    });
    namesTimeout_.start();
}

void TrackChooser::namesRead() {
    namesTimeout_.stop();
    // Cleared before the abort below, because abort() emits finished and that handler must find
    // the reply no longer current.
    QNetworkReply* reply = std::exchange(namesReply_, nullptr);
    if (table_) {
        // Runs after a timeout or an early end too, so whatever names had come in by then are
        // used.
        for (const ServiceTable::Service& service : table_->services())
            if (!service.name.isEmpty())
                for (int pid : service.pids) names_[pid] = service.name;
        table_.reset();
    }
    if (reply) reply->abort();
}
