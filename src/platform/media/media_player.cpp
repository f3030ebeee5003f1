/*
 * Remembers the URL it is given and hands it back; nothing plays, so the play state stays 0, full
 * screen stays off and the status text empty.
 */
#include "platform/media/media_player.h"

// Placeholder until the libmpv player lands.
struct MediaPlayer::Private {
    QString url;
};
MediaPlayer::MediaPlayer(const Params&, QWidget* parent) : QWidget(parent), d(new Private) {}
MediaPlayer::~MediaPlayer() = default;
void MediaPlayer::setURL(const QString& url) { d->url = url; }
QString MediaPlayer::URL() const { return d->url; }
int MediaPlayer::playState() const { return 0; }
void MediaPlayer::setFullScreen(bool) {}
bool MediaPlayer::fullScreen() const { return false; }
QString MediaPlayer::statusText() const { return {}; }
