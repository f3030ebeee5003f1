#include "platform/media/recording/channel_recording.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/media/recording/recorder.h"
#include "platform/media/recording/recording_rules.h"
#include "platform/media/recording/ts_join.h"
#include "platform/media/recording/ts_trim.h"

namespace {
constexpr qint64 kCopyChunk = 1 << 20;

// Appends the file at from to the one at to as it is, and removes it; false leaves both as
// they are (to may then have part of from at its end).
bool appendAsItIs(const QString& to, const QString& from) {
    QFile source(from), target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::Append)) return false;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kCopyChunk);
        if (chunk.isEmpty() || target.write(chunk) != chunk.size()) return false;
    }
    return target.flush();
}

// A part is joined with its timestamps run on from the part before; one that cannot be is
// kept all the same.
bool appendAndRemove(const QString& to, const QString& from) {
    return (appendTsRunningOn(to, from) || appendAsItIs(to, from)) && QFile::remove(from);
}
}  // namespace

ChannelRecording::ChannelRecording(const QString& folder, const QString& channelName,
                                   QObject* parent)
    : QObject(parent), folder_(folder), channel_(channelName) {}

ChannelRecording::~ChannelRecording() {
    if (finished_ || parts_.empty()) return;
    // The program ends while it records. The player ends its cores first, which closes the
    // files; a file a core may still write is left as it is.
    bool closedByTheirCores = true;
    for (Part& part : parts_) {
        if (part.closed) continue;
        part.file = part.recorder->file();
        MpvSession* core = part.recorder->session();
        closedByTheirCores = closedByTheirCores && (!core || !core->handle());
        part.recorder.reset();
        if (closedByTheirCores && part.file.endsWith(QLatin1String(".ts"))) {
            trimTsToFirstKeyFrame(part.file);
            trimTsLastPicture(part.file);
        }
    }
    if (closedByTheirCores) join();
}

bool ChannelRecording::needsProbedOpen(MpvSession& session) {
    return Recorder(session, QString()).needsProbedOpen();
}

Recorder* ChannelRecording::addPart(MpvSession& session) {
    parts_.push_back({std::make_unique<Recorder>(session, folder_), QString(), false});
    Recorder* part = parts_.back().recorder.get();
    connect(part, &Recorder::readoutChanged, this, &ChannelRecording::readoutChanged);
    connect(part, &Recorder::stopped, this,
            [this, part](const QString& notice, const QString& path) {
                partStopped(part, notice, path);
            });
    return part;
}

void ChannelRecording::startFailed() {
    ended_ = true;
    if (!parts_.back().closed) {
        parts_.back().closed = true;
        if (allClosed()) finish();
    }
}

bool ChannelRecording::start(MpvSession& session) {
    if (!addPart(session)->start(channel_)) {
        startFailed();
        return false;
    }
    path_ = parts_.back().recorder->path();
    clock_.start();
    return true;
}

void ChannelRecording::moveTo(MpvSession& core) {
    if (!isRecording() || &core == session()) return;
    if (!path_.endsWith(QLatin1String(".ts")) || needsProbedOpen(core)) {
        stop();
        return;
    }
    parts_.back().recorder->stop();
    // Hidden until it is joined, and named .ts: the core picks its muxer by the name.
    const QFileInfo first(path_);
    const QString file = first.dir().filePath(
        QStringLiteral(".%1.%2.ts").arg(first.completeBaseName()).arg(parts_.size() + 1));
    if (!addPart(core)->startInto(file)) startFailed();
}

void ChannelRecording::stop() {
    if (!isRecording()) return;
    ended_ = true;
    notice_ = savedNotice(path_);
    parts_.back().recorder->stop();
}

void ChannelRecording::partStopped(Recorder* part, const QString& notice, const QString& path) {
    auto it = std::find_if(parts_.begin(), parts_.end(),
                           [part](const Part& p) { return p.recorder.get() == part; });
    if (it == parts_.end() || it->closed) return;
    it->closed = true;
    it->file = path;
    // The last part ending by itself (a full disk, a folder gone) ends the recording and says
    // why, of the recording's file; one ended by a move says nothing.
    if (&*it == &parts_.back() && (!ended_ || notice_.isEmpty())) {
        ended_ = true;
        notice_ = path.isEmpty() || path_.isEmpty() ? notice : QString(notice).replace(path, path_);
    }
    emit readoutChanged();
    if (ended_ && allClosed()) finish();
}

bool ChannelRecording::allClosed() const {
    return std::all_of(parts_.begin(), parts_.end(), [](const Part& p) { return p.closed; });
}

void ChannelRecording::join() {
    for (size_t i = 1; i < parts_.size(); ++i)
        if (!parts_[i].file.isEmpty() && !appendAndRemove(path_, parts_[i].file))
            qWarning("quorvane: a part of the recording stays in %s", qPrintable(parts_[i].file));
}

void ChannelRecording::finish() {
    finished_ = true;
    join();
    emit stopped(notice_, path_);
}

bool ChannelRecording::isRecording() const {
    return !ended_ && !parts_.empty() && parts_.back().recorder->isRecording();
}

bool ChannelRecording::isFinishing() const { return ended_ && !allClosed(); }

MpvSession* ChannelRecording::session() const {
    return parts_.empty() ? nullptr : parts_.back().recorder->session();
}

QString ChannelRecording::readout() const {
    return isRecording() ? recordingReadout(clock_.elapsed() / 1000) : QString();
}
