#include "platform/media/tracks/kept_tracks.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "player/rules/volume_memory.h"

namespace {

// Addresses that differ only in what a settings file reads as its own syntax: each keeps its
// own choice, and the volume beside them stays as it was.
TEST(KeptTracks, EachAddressKeepsItsOwnBesideTheVolume) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath("sub/player.ini");  // the folder is made
    ASSERT_TRUE(saveVolumeSetting(file, {35, true}));
    const QList<QPair<QString, KeptTracks>> kept{
        {"http://tv.example/live/1.ts", {1, 0, -1}},
        {"http://tv.example/live/1.ts?x=1", {2, 1, 0}},
        {"http://tv.example/live\\1.ts", {0, 2, 3}},
        {"http://tv.example/live/1.ts#a;b,c", {0, 0, 0}},
        {"http://tv.example/直播/一.ts", {2, 0, 1}},
    };
    for (const auto& [address, choice] : kept) ASSERT_TRUE(saveKeptTracks(file, address, choice));
    for (const auto& [address, choice] : kept) {
        const std::optional<KeptTracks> read = loadKeptTracks(file, address);
        ASSERT_TRUE(read.has_value()) << address.toStdString();
        EXPECT_EQ(*read, choice) << address.toStdString();
    }
    EXPECT_FALSE(loadKeptTracks(file, "http://tv.example/live/2.ts").has_value());
    EXPECT_EQ(loadVolumeSetting(file, {}), (VolumeSetting{35, true}));
    // Saved again, an address's choice is replaced, not added to.
    ASSERT_TRUE(saveKeptTracks(file, kept[0].first, {0, 1, 2}));
    EXPECT_EQ(loadKeptTracks(file, kept[0].first), (KeptTracks{0, 1, 2}));
    EXPECT_EQ(loadKeptTracks(file, kept[1].first), kept[1].second);
}

// A file edited by hand or damaged: what cannot be read keeps nothing for the address.
struct Damage {
    const char* programme;
    const char* sound;
    const char* subtitle;
    std::optional<KeptTracks> read;
};

class DamagedChoice : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedChoice, IsReadOnlyWhenWhole) {
    const Damage& d = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath("player.ini");
    const QString address = "http://tv.example/mux.ts";
    ASSERT_TRUE(saveKeptTracks(file, address, {}));
    {
        // The group the choice went into, found as the file holds it.
        QSettings settings(file, QSettings::IniFormat);
        settings.beginGroup("tracks");
        const QStringList groups = settings.childGroups();
        ASSERT_EQ(groups.size(), 1);
        settings.beginGroup(groups.front());
        for (const auto& [key, value] :
             {std::pair{"programme", d.programme}, {"sound", d.sound}, {"subtitle", d.subtitle}}) {
            if (value)
                settings.setValue(key, QString::fromUtf8(value));
            else
                settings.remove(key);
        }
    }
    EXPECT_EQ(loadKeptTracks(file, address), d.read);
}

INSTANTIATE_TEST_SUITE_P(
    File, DamagedChoice,
    ::testing::Values(Damage{"2", "1", "off", KeptTracks{1, 0, -1}},
                      Damage{" 3 ", "2", "1", KeptTracks{2, 1, 0}},
                      Damage{"0", "1", "off", std::nullopt}, Damage{"2", "-1", "off", std::nullopt},
                      Damage{"二", "1", "off", std::nullopt}, Damage{"2", "1", "关", std::nullopt},
                      Damage{"2", "1", "0", std::nullopt},
                      Damage{nullptr, "1", "off", std::nullopt},
                      Damage{"2", "1", nullptr, std::nullopt}, Damage{"", "", "", std::nullopt}));

}  // namespace
