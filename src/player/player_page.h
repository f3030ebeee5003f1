#pragma once

#include <QString>
#include <QStringList>

class BrowserControl;
class MediaPlayer;

// The player page: a body without margins, scroll bars or context menu,
// holding the media player object "player" with its start parameters.
QStringList playerPageTexts();

// Writes the page into the visible browser: silent, about:blank, the three
// texts in order. False at the first step that fails.
bool writePlayerPage(BrowserControl& webBrowser);

// The embedded player of the page, or null when the page holds none.
MediaPlayer* pagePlayer(BrowserControl& webBrowser);

// Plays the channel of that name: the first equal name from index 1 on; its
// address is the one at the same index. Nothing happens for an unknown name,
// a missing player, or an address list too short to hold that index.
bool playByName(BrowserControl& webBrowser, const QString& name);

// Full screen, but only while the stream is playing (state 3).
void fullScreenIfPlaying(BrowserControl& webBrowser);
