#pragma once

#include <QString>
#include <optional>

// The programme, sound track and subtitles the viewer chose on a channel, kept per channel
// address in the player's settings file, so that the next pick of that address plays them.
struct KeptTracks {
    int programme = 0;  // positions in the stream's lists, from 0
    int sound = 0;      // among the programme's sound tracks
    int subtitle = -1;  // -1: subtitles off

    bool operator==(const KeptTracks&) const = default;
};

// None when nothing is kept for the address, or what is kept is damaged.
std::optional<KeptTracks> loadKeptTracks(const QString& path, const QString& address);
// False when the file could not be written; the folder is made when missing.
bool saveKeptTracks(const QString& path, const QString& address, const KeptTracks& kept);
