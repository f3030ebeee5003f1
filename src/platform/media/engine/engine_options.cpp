#include "platform/media/engine/engine_options.h"

#include "platform/media/engine/decoder_threads.h"
#include "platform/media/engine/stream_url_policy.h"

namespace {

// Decoder threads for a live channel of ordinary size: more threads mean
// more frames in flight before the first one is shown (libmpv's default, one
// per core, delays it), each holds a frame back (60 MiB on a 720p channel with
// 16), and such a picture needs little decoding. A big channel gets more as
// it opens (see MpvSession and decoder_threads.h).
const QByteArray kDecoderThreads = QByteArray::number(kQuickStartDecoderThreads);

// libmpv must never run anything a catalogue names: no external downloader
// (ytdl), no scripts, no user config or profiles, no key bindings, no
// playlists that point at local files.
const char* const kNothingRuns = "runs nothing a catalogue names";

// Live television: reconnect after a drop instead of ending the stream, give
// up on a dead address within seconds, keep the cache bounded (a live stream
// never ends, so an unbounded cache only grows), and drop the previous stream
// at once on a channel switch instead of waiting for its demuxer. What was
// played is kept only up to demuxer-max-back-bytes, as otherwise it grows into
// the forward cache's unused room (docs/media-measurements.md); nothing seeks
// back in live television.
const char* const kLiveStream = "live television";

// Joining a live stream: the first frame as soon as its key frame is decoded.
// Probing stops at the first packets (the stream headers tell the rest), few
// decoder threads. Playback never pauses to refill the cache: with these
// settings a pause right after the first frame caught about a third of all
// switches, and a live stream catches up by itself.
const char* const kQuickJoin = "joins a live stream quickly";

}  // namespace

QByteArray liveDemuxerOptions(bool hlsPlaylist) {
    // fpsprobesize=0: opening an MPEG-TS stream no longer waits for twenty
    // frames to guess the frame rate (about 0.8 s of every switch onto one).
    // http_persistent=0: every request of the HLS demuxer has a connection of
    // its own, and so a line in FFmpeg's log, which is how the requests of a
    // channel are counted and bounded (RequestBudget); over one kept-alive
    // connection a playlist that names itself would be loaded again and
    // again unseen. It costs a connection per segment, one or two a second.
    // FFmpeg's parsers stay on for every stream: its MPEG-TS demuxer hands a
    // PES packet without a length (how most muxers write video) to the
    // decoder in pieces of 200 KiB, and only the parsers join a bigger
    // picture again, as they join pictures that a muxer spread over several
    // PES packets. An HD key frame is commonly bigger.
    return "reconnect=1,reconnect_streamed=1,reconnect_delay_max=4,m3u8_hold_counters=10,"
           "http_persistent=0,fpsprobesize=0,protocol_whitelist=[" +
           streamProtocolWhitelist().toLatin1() + "],format_whitelist=[" +
           streamFormatWhitelist(hlsPlaylist) + "]";
}

QByteArray streamFormatWhitelist(bool hlsPlaylist) {
    // What live channels are carried in: MPEG-TS and program streams, HLS and
    // the segments it names (TS, fragmented MP4, packed audio, WebVTT), FLV
    // (RTMP and HTTP-FLV), RTSP and RTP sessions, MMS (ASF), Matroska, raw
    // video, and the formats of radio streams. Not SDP: a channel's answer
    // that is an SDP description would make FFmpeg bind the RTP ports it
    // names on every interface.
    return QByteArray(hlsPlaylist ? "hls," : "") +
           "mpegts,mpeg,mov,aac,loas,mp3,ac3,eac3,webvtt,flv,live_flv,rtsp,rtp,asf,matroska,h264,"
           "hevc,mpegvideo,ogg,flac,wav";
}

bool saysPictureIsTooLarge(const QByteArray& logText) {
    return logText.contains("exceeds specified max pixel count");
}

QByteArray chosenVideoOutputs(const QString& setting) {
    static const QStringList known = {QStringLiteral("gpu"), QStringLiteral("x11"),
                                      QStringLiteral("xv")};
    const QStringList outputs = setting.trimmed().split(QLatin1Char(','));
    for (const QString& output : outputs)
        if (!known.contains(output)) return {};
    return outputs.join(QLatin1Char(',')).toLatin1();
}

QList<EngineOption> engineOptions(const EngineSurroundings& surroundings) {
    QList<EngineOption> options = {
        {"ytdl", "no", kNothingRuns},
        {"load-scripts", "no", kNothingRuns},
        {"config", "no", kNothingRuns},
        {"osc", "no", kNothingRuns},
        {"input-default-bindings", "no", kNothingRuns},
        {"input-vo-keyboard", "no", kNothingRuns},
        {"input-builtin-bindings", "no", kNothingRuns},
        {"load-stats-overlay", "no", kNothingRuns},
        {"load-osd-console", "no", kNothingRuns},
        {"load-auto-profiles", "no", kNothingRuns},
        {"load-unsafe-playlists", "no", kNothingRuns},
        // A channel's answer is read by FFmpeg alone: libmpv's own demuxers
        // follow what an answer lists or names (an EDL's "gopher://" address
        // was opened and sent a line to a local service; playlists, cue
        // sheets and Matroska's linked files open files of their own), and
        // only the address the program gave passes its policy. FFmpeg's
        // opens all go through its protocol and format whitelists.
        {"demuxer", "lavf", "a channel's answer is a stream, never a list of other addresses"},
        {"audio-demuxer", "lavf",
         "a channel's answer is a stream, never a list of other addresses"},
        {"sub-demuxer", "lavf", "a channel's answer is a stream, never a list of other addresses"},
        {"ordered-chapters", "no", "no file opens another"},
        {"access-references", "yes",
         "HLS needs its demuxer to open the segments a playlist names; the protocol whitelist "
         "keeps those opens on the network (no file:, pipe:, ...)"},
        {"rtsp-transport", "tcp",
         "RTSP's pictures come over its own connection: over UDP the player would bind ports "
         "that anyone could send to"},
        {"sub-auto", "no", "no files looked for beside the stream"},
        {"audio-file-auto", "no", "no files looked for beside the stream"},
        {"cover-art-auto", "no", "no files looked for beside the stream"},
        {"tls-verify", "yes", "an https stream is who it says it is"},
    };
    if (surroundings.systemCaFile)
        options.append({"tls-ca-file", kSystemCaFile, "what tls-verify checks against"});
    options.append({"osd-level", "0", "the program shows its own status over the picture"});
    options.append({"terminal", "no", "libmpv's log goes through the program"});

    if (surroundings.nativeWindow) {
        // With hardware GL libmpv's own window draws with the GPU. On a
        // software renderer X11 images are drawn instead: on a 720p channel
        // that took 60 % of the CPU of the engine's own GL window and 160 MiB
        // (drawing through the render API into a GL window of the program's
        // own took 190 MiB). There "gpu" is not even tried. Where it is tried
        // and cannot start (no GL after all: XWayland without GL, VMs,
        // broken drivers), libmpv goes on to the next output in the list.
        const QByteArray outputs = !surroundings.videoOutputs.isEmpty() ? surroundings.videoOutputs
                                   : surroundings.softwareGl            ? QByteArray("x11")
                                                                        : QByteArray("gpu,x11");
        options.append({"vo", outputs, "libmpv's own window inside ours"});
        // Only OpenGL through EGL on X11 (libmpv 0.35 takes one context, and
        // Debian's has no GLX one). Left to probe, libmpv tried contexts of no
        // use inside our window: the DRM one tries to take over the console,
        // and the failing Vulkan display one closed descriptor 0 (see
        // MpvSession), whose number the next socket opened then got.
        options.append({"gpu-context", "x11egl", "libmpv's own window inside ours"});
        options.append({"input-cursor", "no",
                        "the window only shows the picture: clicks fall through to the "
                        "player's window (double click)"});
        options.append({"cursor-autohide", "no", "the pointer never hides"});
    } else if (surroundings.renderApi) {
        options.append(
            {"vo", "libmpv", "the program draws the frames into a GL surface of its own"});
    } else {
        options.append({"vo", "null", "no window to draw into: decoding and events only"});
    }
    // Only outputs the machine has: probing missing ones prints ALSA and
    // PipeWire complaints on standard error. Decoding stays in software, and
    // no hardware decoding interop is loaded (probing CUDA prints too).
    options.append({"ao", surroundings.audioOutput, "only outputs this machine has"});
    options.append({"hwdec", "no", "decoding stays in software"});
    if (surroundings.nativeWindow || surroundings.renderApi)
        options.append({"gpu-hwdec-interop", "no", "probing CUDA prints on standard error"});

    options += QList<EngineOption>{
        {"keep-open", "no", "a stream that ends is over"},
        {"stream-lavf-o",
         "reconnect=1,reconnect_streamed=1,reconnect_delay_max=4,protocol_whitelist=[" +
             streamProtocolWhitelist().toLatin1() + "]",
         kLiveStream},
        // FFmpeg allocates a picture of the size a stream's header claims: a
        // channel of 320x240 slices whose header said 16000x16000 took 12.5 GiB.
        // No television picture is bigger than 8192x4320.
        {"vd-lavc-o", "max_pixels=" + QByteArray::number(kLargestPicturePixels),
         "a forged picture size cannot take the machine's memory"},
        {"demuxer-lavf-o", liveDemuxerOptions(), kLiveStream},
        {"network-timeout", QByteArray::number(kNetworkTimeoutSeconds), kLiveStream},
        {"cache", "yes", kLiveStream},
        {"cache-secs", "30", kLiveStream},
        {"demuxer-max-bytes", "32MiB", kLiveStream},
        {"demuxer-max-back-bytes", "1MiB", kLiveStream},
        {"demuxer-donate-buffer", "no", kLiveStream},
        {"demuxer-readahead-secs", QByteArray::number(kReadAheadSeconds), kLiveStream},
        {"demuxer-termination-timeout", "0", kLiveStream},
        {"demuxer-lavf-probe-info", "nostreams", kQuickJoin},
        {"vd-lavc-threads", kDecoderThreads, kQuickJoin},
        {"video-latency-hacks", "no",
         "the first picture shows as soon as it is decoded and stands until the sound is there: "
         "with the hacks libmpv drew it only once the sound had come, a joined MPEG-TS "
         "channel's muxer sending that up to a second behind the picture"},
        {"initial-audio-sync", "yes",
         "sound starts in step with the picture, cut to the first picture's time: started at "
         "once, a joined MPEG-TS channel's sound began up to half a second behind it and took "
         "five seconds to catch up"},
        {"cache-pause", "no", kQuickJoin},
    };
    return options;
}
