/*
 * Works out which track a key press goes to and words the readout for it. The next-index functions
 * deal in positions from 0, with -1 for none; the readout functions take such a position, check it
 * against the list and build the text from the name helpers. An empty string from a helper means
 * "not known" and is left out of the readout. Nothing is kept between calls except the constant
 * name tables.
 */
#include "player/rules/track_choice.h"

#include <QHash>

namespace track_choice {

namespace {

// Empty parts are dropped first, so an unknown language or codec leaves no double space.
QString joined(const QStringList& parts) {
    QStringList said;
    for (const QString& part : parts)
        if (!part.isEmpty()) said << part;
    return said.join(QLatin1Char(' '));
}

// Positions are shown from 1: index 1 of 2 reads "2/2". The details are added after the arg calls,
// so a "%1" inside a programme name is not taken for a placeholder.
QString counted(const QString& what, int index, int count, const QString& details) {
    const QString head = QStringLiteral("%1 %2/%3").arg(what).arg(index + 1).arg(count);
    return details.isEmpty() ? head : head + QStringLiteral("：") + details;
}

}  // namespace

// With 3 entries the order is 0, 1, 2, 0. A list of one gives 0 again, so the caller still gets a
// valid entry.
int nextIndex(int current, int count) {
    if (count <= 0) return -1;
    if (current < 0 || current + 1 >= count) return 0;
    return current + 1;
}

// With 2 subtitles the order is -1, 0, 1, -1. The result -1 thus stands for "off" as well as for
// an empty list.
int nextSubtitleIndex(int current, int count) {
    if (count <= 0) return -1;
    if (current < 0) return 0;
    return current + 1 < count ? current + 1 : -1;
}

QString soundReadout(const QList<Track>& tracks, int index) {
    if (index < 0 || index >= tracks.size()) return {};
    const Track& t = tracks[index];
    return counted(
        QStringLiteral("伴音"), index, int(tracks.size()),
        joined({languageName(t.language, true), codecName(t.codec), channelLayout(t.channels)}));
}

// Any index outside the list reads as "off", unlike the sound and programme readouts, which give
// an empty string.
QString subtitleReadout(const QList<Track>& tracks, int index) {
    if (index < 0 || index >= tracks.size()) return QStringLiteral("字幕：关");
    const Track& t = tracks[index];
    return counted(QStringLiteral("字幕"), index, int(tracks.size()),
                   joined({languageName(t.language, false), codecName(t.codec)}));
}

QString programmeReadout(const QStringList& names, int index) {
    if (index < 0 || index >= names.size()) return {};
    // A name of blanks only becomes empty here, and the readout is then just the position and the
    // count.
    return counted(QStringLiteral("节目"), index, int(names.size()), names[index].trimmed());
}

QString languageName(const QString& code, bool spoken) {
    // ISO 639-2 (both the bibliographic and the terminology code), 639-1 and 639-3 where
    // broadcasters use them.
    static const QHash<QString, QString> names = {
        {"eng", "英语"},    {"en", "英语"},      {"yue", "粤语"},    {"jpn", "日语"},
        {"ja", "日语"},     {"kor", "韩语"},     {"ko", "韩语"},     {"fre", "法语"},
        {"fra", "法语"},    {"fr", "法语"},      {"ger", "德语"},    {"deu", "德语"},
        {"de", "德语"},     {"spa", "西班牙语"}, {"es", "西班牙语"}, {"rus", "俄语"},
        {"ru", "俄语"},     {"por", "葡萄牙语"}, {"pt", "葡萄牙语"}, {"ara", "阿拉伯语"},
        {"ar", "阿拉伯语"}, {"ita", "意大利语"}, {"it", "意大利语"}, {"tha", "泰语"},
        {"vie", "越南语"},  {"nan", "闽南语"},   {"hak", "客家话"},  {"tib", "藏语"},
        {"bod", "藏语"},    {"uig", "维吾尔语"}, {"mon", "蒙古语"},  {"kaz", "哈萨克语"},
        {"mul", "多语种"},
    };
    const QString key = code.trimmed().toLower();
    if (key.isEmpty() || key == QLatin1String("und")) return {};
    // Kept out of the table because the answer depends on spoken; a table entry for these codes
    // would not be reached.
    if (key == QLatin1String("chi") || key == QLatin1String("zho") || key == QLatin1String("zh") ||
        key == QLatin1String("cmn"))
        return spoken ? QStringLiteral("普通话") : QStringLiteral("中文");
    // The lookup ignores case, but an unknown code comes back in the case the stream gave it.
    return names.value(key, code.trimmed());
}

QString codecName(const QString& codec) {
    static const QHash<QString, QString> names = {
        {"aac", "AAC"},
        {"aac_latm", "AAC"},
        {"ac3", "AC-3"},
        {"eac3", "E-AC-3"},
        {"mp2", "MP2"},
        {"mp3", "MP3"},
        {"opus", "Opus"},
        {"vorbis", "Vorbis"},
        {"flac", "FLAC"},
        {"dts", "DTS"},
        {"truehd", "TrueHD"},
        {"dvb_subtitle", "DVB"},
        {"dvb_teletext", "图文电视"},
        {"hdmv_pgs_subtitle", "PGS"},
        {"dvd_subtitle", "DVD"},
        {"webvtt", "WebVTT"},
        {"subrip", "SRT"},
        {"ass", "ASS"},
        {"mov_text", "文本"},
    };
    const QString key = codec.trimmed().toLower();
    if (key.isEmpty()) return {};
    // Raw PCM has many codec names that differ in sample format, such as "pcm_s16le"; the prefix
    // covers them all. It is tested before the table, whose fallback would show the full name in
    // capitals.
    if (key.startsWith(QLatin1String("pcm_"))) return QStringLiteral("PCM");
    return names.value(key, key.toUpper());
}

QString channelLayout(int channels) {
    switch (channels) {
        case 0:
            return {};
        case 1:
            return QStringLiteral("单声道");
        case 2:
            return QStringLiteral("立体声");
        case 6:
            return QStringLiteral("5.1");
        case 8:
            return QStringLiteral("7.1");
        // Other positive counts are given as a number, so 4 reads "4 声道"; a negative count is
        // treated as unknown.
        default:
            return channels > 0 ? QStringLiteral("%1 声道").arg(channels) : QString();
    }
}

}  // namespace track_choice
