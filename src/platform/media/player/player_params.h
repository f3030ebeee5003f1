#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The start parameters of the player object, read from the PARAM elements of
// the page. Names are matched without regard to case: markup attribute names
// carry no case, and the page writes "URL" beside "autoStart".
//
// Without effect here, and why:
// - rate, balance, currentPosition, playCount, currentMarker: live streams play
//   once at normal speed from "now"; there is no position to seek to, no marker,
//   no repeat, and libmpv's stereo balance has no counterpart worth wiring.
// - invokeURLs, baseURL: would let the stream open web addresses; never wanted.
// - enableErrorDialogs: the player shows no dialogs; its status shows over the
//   picture.
// - defaultFrame, windowlessVideo, enabled: the picture is always drawn in a
//   native child window of its own, in no frame of the page, and always enabled.
// - SAMIStyle, SAMILang, SAMIFilename, captioningID: name caption files and
//   tracks that come beside a stream; live streams here carry none.
// - _cx, _cy: the object's extent in hundredths of a millimetre; the element's
//   width and height (420 x 420 px) size the widget instead.
// - fullScreen: the page writes 0; the picture starts in place and only a later
//   write of FullScreen changes that.
struct PlayerParams {
    using List = QList<QPair<QString, QString>>;

    QString url;
    bool autoStart = true;  // -1: starts as soon as a URL is set; 0: loads paused
    int volume = 100;       // 0..100
    bool mute = false;
    QString uiMode = QStringLiteral("mini");  // "mini": control bar; "none"/"invisible": none
    bool stretchToFit = false;                // true: the picture grows to fit the area
    bool enableContextMenu = true;

    static PlayerParams parse(const List& params);
    bool showsControlBar() const;
};
