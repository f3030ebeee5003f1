/*
 * Builds the page that carries the embedded media player and gives the rest of the program its way
 * to that player. writePlayerPage has to run first, because pagePlayer finds the player by looking
 * up the id "player" in the written document. playByName and fullScreenIfPlaying go through that
 * lookup on each call and keep no pointer of their own.
 */
#include "player/player_page.h"

#include "platform/browser/browser_control.h"
#include "platform/media/player/media_player.h"
#include "startup/module1.h"

QStringList playerPageTexts() {
    return {
        QStringLiteral("<body onContextMenu='event.returnValue=false' leftmargin='0' "
                       "topmargin='0'scroll='no'>"),
        QStringLiteral(
            "<OBJECT id=player height=420 width=420 "
            "classid=CLSID:6BF52A52-394A-11d3-B153-00C04F79FAA6><PARAM NAME='URL' VALUE=''><PARAM "
            "NAME='rate' VALUE='1'><PARAM NAME='balance' VALUE='0'><PARAM NAME='currentPosition' "
            "VALUE='67.993375'><PARAM NAME='defaultFrame' VALUE=''><PARAM NAME='playCount' "
            "VALUE='1'><PARAM NAME='autoStart' VALUE='-1'><PARAM NAME='currentMarker' "
            "VALUE='0'><PARAM NAME='invokeURLs' VALUE='0'><PARAM NAME='baseURL' VALUE=''><PARAM "
            "NAME='volume' VALUE='100'><PARAM NAME='mute' VALUE='0'><PARAM NAME='uiMode' "
            "VALUE='mini'><PARAM NAME='stretchToFit' VALUE='-1'><PARAM NAME='windowlessVideo' "
            "VALUE='0'><PARAM NAME='enabled' VALUE='-1'><PARAM NAME='enableContextMenu' "
            "VALUE='0'><PARAM NAME='fullScreen' VALUE='0'><PARAM NAME='SAMIStyle' "
            "VALUE=''><PARAM NAME='SAMILang' VALUE=''><PARAM NAME='SAMIFilename' "
            "VALUE=''><PARAM NAME='captioningID' VALUE=''><PARAM NAME='enableErrorDialogs' "
            "VALUE='0'><PARAM NAME='_cx' VALUE='12515'><PARAM NAME='_cy' "
            "VALUE='11113'></OBJECT>"),
        QStringLiteral("</body>"),
    };
}

bool writePlayerPage(BrowserControl& webBrowser) {
    webBrowser.setSilent(true);
    if (!webBrowser.Navigate(QStringLiteral("about:blank"))) return false;
    // The document is asked for again before each text, so one that is gone midway ends the
    // writing with false. Texts already written are not taken back, so a false result can leave
    // part of the page behind.
    for (const QString& text : playerPageTexts()) {
        BrowserDocument* document = webBrowser.Document();
        if (!document || !document->Write(text)) return false;
    }
    return true;
}

MediaPlayer* pagePlayer(BrowserControl& webBrowser) {
    BrowserDocument* document = webBrowser.Document();
    PageElement* element = document ? document->All(QStringLiteral("player")) : nullptr;
    return element ? element->player() : nullptr;
}

bool playByName(BrowserControl& webBrowser, const QString& name) {
    // Names and addresses are two lists tied by index alone. With a name found at index 7, the
    // address list must also hold index 7; an index below 1 means the name was not found. Both
    // checks come before the lookup of the player, so a bad name leaves the current stream alone.
    const int index = Module1::ChannelNames.indexOfFromOne(name);
    if (index < 1 || !Module1::ChannelUrls.contains(index)) return false;
    MediaPlayer* player = pagePlayer(webBrowser);
    if (!player) return false;
    player->setURL(Module1::ChannelUrls.at(index));
    return true;
}

void fullScreenIfPlaying(BrowserControl& webBrowser) {
    MediaPlayer* player = pagePlayer(webBrowser);
    if (player && player->playState() == PlayState::Playing) player->setFullScreen(true);
}
