/*
 * Turns the command line into a StationOptions, or into a message for the caller to show. Options
 * are checked one after another and the first bad one ends the parse, so a returned value has
 * passed every check here. Numeric fields go through one range check, and sizes and ratios are
 * rebuilt from the parsed numbers rather than copied from the text.
 */
#include "station_options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

// Both bounds are inclusive. Empty text, trailing letters and numbers too large for an int make
// toInt fail, and *out is then left untouched.
bool parseCount(const QString& text, int low, int high, int* out) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high) return false;
    *out = value;
    return true;
}

}  // namespace

// The error pointer must be valid, as it is written without a check on each failing path; on
// success it is not touched.
std::optional<StationOptions> parseStationOptions(const QStringList& arguments, QString* error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "A local live TV station: ffmpeg channels over HLS and MPEG-TS, and a channel catalogue.");
    parser.addHelpOption();
    const QCommandLineOption dir("dir", "Folder for the stream files (required).", "workdir");
    const QCommandLineOption port("port", "TCP port, 0 for any free one.", "n", "0");
    const QCommandLineOption bind("bind", "Address to listen on; only 127.0.0.1.", "address",
                                  "127.0.0.1");
    const QCommandLineOption catalogue("catalogue", "demo (default), none (404) or file:<path>.",
                                       "mode", "demo");
    const QCommandLineOption channels("channels", "Number of HLS channels (1-8).", "n", "2");
    const QCommandLineOption tsChannels("ts-channels", "Number of MPEG-TS channels (0-4).", "n",
                                        "1");
    // The tests keep the default, small and light; a benchmark of the picture path asks for
    // the size of a real channel.
    const QCommandLineOption size("size", "Picture size of every channel, WxH.", "WxH", "320x240");
    // A picture whose pixels are not square (720x576 shown as 16:9), as broadcast channels send.
    const QCommandLineOption aspect("aspect", "Display aspect written into every stream, W:H.",
                                    "W:H");
    // Channels too big to encode in real time (2160p50 HEVC) are recorded first and then sent
    // as they are, in a loop.
    const QCommandLineOption loop("loop", "A recording every channel sends in a loop, unchanged.",
                                  "file");
    parser.addOptions({dir, port, bind, catalogue, channels, tsChannels, size, aspect, loop});

    // parse() only records what went wrong, whereas process() would print and exit by itself, so
    // the caller keeps control of both.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    // Help is tested before the required --dir, so --help works alone. It comes back the same way
    // as an error, with the help text as the message.
    if (parser.isSet("help")) {
        *error = parser.helpText();
        return std::nullopt;
    }

    StationOptions options;
    if (!parser.isSet(dir)) {
        *error = "--dir is required";
        return std::nullopt;
    }
    // Made absolute so that later use does not depend on the current directory.
    options.workDir = QDir(parser.value(dir)).absolutePath();

    int portValue = 0;
    if (!parseCount(parser.value(port), 0, 65535, &portValue)) {
        *error = "--port must be 0..65535";
        return std::nullopt;
    }
    // The cast loses nothing, because the range check has already limited the value to 65535.
    options.port = static_cast<quint16>(portValue);

    // The station serves test streams to this machine only.
    if (parser.value(bind) != QLatin1String("127.0.0.1")) {
        *error = "--bind: only 127.0.0.1 is allowed";
        return std::nullopt;
    }

    // value() gives the declared default when an option is absent, so an omitted --catalogue
    // arrives here as "demo".
    const QString mode = parser.value(catalogue);
    if (mode == QLatin1String("demo")) {
        options.catalogue = StationOptions::Catalogue::Demo;
    } else if (mode == QLatin1String("none")) {
        options.catalogue = StationOptions::Catalogue::None;
    } else if (mode.startsWith(QLatin1String("file:")) && mode.size() > 5) {
        // The prefix "file:" has five characters, so "file:/tmp/list.js" yields "/tmp/list.js",
        // while a bare "file:" falls through to the error. Whether the file can be read is found
        // out only when the station starts.
        options.catalogue = StationOptions::Catalogue::File;
        options.catalogueFile = mode.mid(5);
    } else {
        *error = "--catalogue must be demo, none or file:<path>";
        return std::nullopt;
    }

    if (!parseCount(parser.value(channels), 1, 8, &options.hlsChannels)) {
        *error = "--channels must be 1..8";
        return std::nullopt;
    }
    if (!parseCount(parser.value(tsChannels), 0, 4, &options.tsChannels)) {
        *error = "--ts-channels must be 0..4";
        return std::nullopt;
    }
    const QStringList sides = parser.value(size).split(QLatin1Char('x'));
    int width = 0;
    int height = 0;
    // The part count is tested first, so sides[0] and sides[1] exist when they are read. "720x576"
    // passes; "720" and "720x576x2" have the wrong number of parts, and "321x240" fails because
    // 321 is odd. Each side must be at least 16.
    if (sides.size() != 2 || !parseCount(sides[0], 16, 3840, &width) ||
        !parseCount(sides[1], 16, 2160, &height) || width % 2 || height % 2) {
        *error = "--size must be WxH with even sides up to 3840x2160";
        return std::nullopt;
    }
    options.pictureSize = QStringLiteral("%1x%2").arg(width).arg(height);
    // Without --aspect the field stays empty, which stands for square pixels.
    if (parser.isSet(aspect)) {
        const QStringList parts = parser.value(aspect).split(QLatin1Char(':'));
        int w = 0;
        int h = 0;
        if (parts.size() != 2 || !parseCount(parts[0], 1, 100, &w) ||
            !parseCount(parts[1], 1, 100, &h)) {
            *error = "--aspect must be W:H with whole numbers up to 100";
            return std::nullopt;
        }
        // The ratio is not reduced: "32:18" stays "32:18". A decimal such as "1.85:1" has already
        // been refused, because toInt accepts whole numbers only.
        options.displayAspect = QStringLiteral("%1:%2").arg(w).arg(h);
    }
    if (parser.isSet(loop)) {
        options.loopFile = QDir(parser.value(loop)).absolutePath();
        // isFile() is also false for a folder, so that is refused with the same message.
        if (!QFileInfo(options.loopFile).isFile()) {
            *error = "--loop: no such file";
            return std::nullopt;
        }
    }
    return options;
}
