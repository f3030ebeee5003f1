#pragma once

#include <QString>

// The player's volume and mute, kept between runs in a small settings file of
// the user's own (the one thing the player remembers; tv.dat is not touched).
struct VolumeSetting {
    int volume = 100;
    bool muted = false;

    bool operator==(const VolumeSetting&) const = default;
};

// The file in the user's configuration folder.
QString volumeSettingsPath();

// What the file holds; `fallback` for a missing, unreadable or damaged file,
// value by value (a volume outside 0..100 is held to that range).
VolumeSetting loadVolumeSetting(const QString& path, const VolumeSetting& fallback);

// False when the file could not be written; the folder is made when missing.
bool saveVolumeSetting(const QString& path, const VolumeSetting& setting);
