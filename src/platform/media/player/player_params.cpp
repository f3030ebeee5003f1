/*
 * Turns the page's name and value pairs into a PlayerParams that starts from the defaults. The
 * list is read once in order, so a name given twice takes its last readable value, and unknown
 * names are skipped. Switches go through readBool with the value held so far as fallback.
 */
#include "platform/media/player/player_params.h"

#include "platform/media/player/volume.h"

namespace {

// The page writes its switches as numbers, -1 for on and 0 for off; any other
// number counts as on, and the words true/yes and false/no are taken too.
bool readBool(const QString& text, bool fallback) {
    const QString value = text.trimmed().toLower();
    if (value == QLatin1String("true") || value == QLatin1String("yes")) return true;
    if (value == QLatin1String("false") || value == QLatin1String("no")) return false;
    bool ok = false;
    const int number = value.toInt(&ok);
    // Text that is no whole number keeps the fallback: "2" gives true, "0" false, "on" whatever
    // was set before.
    return ok ? number != 0 : fallback;
}

}  // namespace

PlayerParams PlayerParams::parse(const List& params) {
    PlayerParams p;
    for (const auto& [rawName, value] : params) {
        const QString name = rawName.trimmed().toLower();
        if (name == QLatin1String("url") || name == QLatin1String("filename")) {
            p.url = value.trimmed();
        } else if (name == QLatin1String("autostart")) {
            p.autoStart = readBool(value, p.autoStart);
        } else if (name == QLatin1String("volume")) {
            bool ok = false;
            const int volume = value.trimmed().toInt(&ok);
            // "150" becomes 100 and "-5" becomes 0, while "loud" leaves the volume as it was.
            if (ok) p.volume = player_volume::held(volume);
        } else if (name == QLatin1String("mute")) {
            p.mute = readBool(value, p.mute);
        } else if (name == QLatin1String("uimode")) {
            p.uiMode = value.trimmed().toLower();
        } else if (name == QLatin1String("stretchtofit")) {
            p.stretchToFit = readBool(value, p.stretchToFit);
        } else if (name == QLatin1String("enablecontextmenu")) {
            p.enableContextMenu = readBool(value, p.enableContextMenu);
        }
    }
    return p;
}

// Any other uiMode, an empty one included, shows the bar.
bool PlayerParams::showsControlBar() const {
    return uiMode != QLatin1String("none") && uiMode != QLatin1String("invisible");
}
