#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the viewer is told of a stream's sound tracks, subtitles and programmes, and which one a
// key press goes to next, without any engine or window: the readouts of the track keys.
namespace track_choice {

struct Track {
    QString language;  // as the stream tags it (ISO 639: "chi", "yue", "eng"), or ""
    QString codec;     // FFmpeg's codec name ("ac3", "aac_latm", "dvb_subtitle")
    int channels = 0;  // sound only; 0 when not known
};

// The entry after `current` in a list of `count`, wrapping; with nothing chosen yet (current
// out of range) the first. -1 for an empty list.
int nextIndex(int current, int count);
// Subtitles go round through "off" (-1): off, the first, ..., the last, off.
int nextSubtitleIndex(int current, int count);

// "伴音 2/2：粤语 AC-3 5.1"; what the track does not say is left out.
QString soundReadout(const QList<Track>& tracks, int index);
// "字幕：关" for index -1, else "字幕 1/2：中文 DVB".
QString subtitleReadout(const QList<Track>& tracks, int index);
// "节目 2/3：体育赛事", the name as the service table gives it.
QString programmeReadout(const QStringList& names, int index);

// A language as a Chinese viewer names it: spoken (the sound: "普通话") or written (subtitles:
// "中文"). A code not known here is shown as it is; "" and "und" give "".
QString languageName(const QString& code, bool spoken);
// "AC-3", "E-AC-3", "AAC", "DVB", ...; a codec not known here in capitals.
QString codecName(const QString& codec);
// "单声道", "立体声", "5.1", "7.1", or "N 声道"; "" when not known.
QString channelLayout(int channels);

}  // namespace track_choice
