#pragma once

#include <QString>

// Catalogue addresses come from a remote script, so the player only opens
// addresses that name a network stream it connects to. Local files, libmpv's
// own protocols (av://, lavfi://, memory://, ...) and relative paths would let
// a catalogue read the user's disk or drive FFmpeg's filter graph; a listening
// mode (SRT listener or rendezvous, a TCP, HTTP, RTSP or RTMP listen option,
// UDP or RTP from anything but a multicast group) would turn the player into
// a server anyone can feed.
bool isNetworkStreamUrl(const QString& url);

// The address as the engine is to get it: the scheme in lower case (FFmpeg
// matches protocol names case-sensitively, so "HTTP://" would open nothing),
// the rest untouched. Empty when the address is not played.
QString playableStreamUrl(const QString& url);

// An http or https address the player may open: where the program itself
// downloads part of a channel (its playlists, a timed segment).
bool isPlayableHttpUrl(const QString& url);

// The FFmpeg protocols a stream may use once opened: the schemes above and the
// transports under them. Nested opens (an HLS playlist's segments, an RTSP
// session's RTP) are held to this list, so a remote playlist cannot name a
// local file either. Comma-separated, as FFmpeg's protocol_whitelist takes it.
QString streamProtocolWhitelist();
