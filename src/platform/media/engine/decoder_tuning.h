#pragma once

#include <QObject>
#include <QTimer>

class MpvSession;

// The decoder threads of one core's stream, as the stream turns out to need
// them (the rules are in decoder_threads.h). A stream opens with few threads,
// for a quick first picture; where the demuxer already knows the picture's
// size, or once the first frame tells it, a decoder far short of what the
// stream needs starts again with more, and one a little short only if it
// drops frames in the next seconds.
class DecoderTuning : public QObject {
    Q_OBJECT
public:
    explicit DecoderTuning(MpvSession& session);

    // A new file is being loaded.
    void fileLoading();
    // The stream is open and its decoders are about to start.
    void streamOpened();
    // Playback (re)starts: true when the viewer is to wait for a decoder
    // restarted just now with more threads instead.
    bool holdsPlayback();
    // The video output has a picture: true when it is the first of a decoder
    // that holdsPlayback restarted (playback starts now).
    bool restartedDecoderShows();

private:
    void setThreads(int threads);
    bool giveTheDecoderTheThreadsItNeeds();
    bool restartDecoder();
    int droppedFrames() const;

    MpvSession& session_;
    int threads_ = 0;          // as the next (or current) video decoder takes them
    bool checked_ = false;     // the threads of this file's decoder are settled
    bool restarting_ = false;  // restarted with more threads; its first frame is awaited
    int wanted_ = 0;
    int dropsAtFirstFrame_ = 0;
    QTimer dropWatch_;  // a decoder a little short of threads, watched after its first frame
};
