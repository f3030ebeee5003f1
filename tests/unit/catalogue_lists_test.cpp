#include <gtest/gtest.h>

#include <optional>

#include "catalogue/rules/channel_entries.h"
#include "catalogue/rules/channel_list.h"
#include "options/rules/subscription_editor.h"
#include "player/rules/main_list.h"
#include "subscriptions/tv_dat.h"

namespace {

struct SplitCase {
    const char* text;
    QStringList parts;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, CutsAtEveryCommaKeepingEmptyParts) {
    const SplitCase& c = GetParam();
    const QStringList parts = splitCatalogueText(textOfUtf8(c.text));
    EXPECT_EQ(parts, c.parts);
    EXPECT_EQ(catalogueElementCount(textOfUtf8(c.text)), c.parts.size());
    // The page's text itself, cut in place, gives the same list.
    EXPECT_EQ(catalogueElementCount(QByteArrayView(c.text)), c.parts.size());
    ChannelList cut;
    cut.assignText(QByteArray(c.text));
    EXPECT_TRUE(cut.isLoaded());
    EXPECT_EQ(cut.items(), c.parts);
    for (qsizetype i = 0; i < c.parts.size(); ++i)
        EXPECT_EQ(cut.indexOf(c.parts.at(i)), c.parts.indexOf(c.parts.at(i))) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, SplitTest,
    ::testing::Values(SplitCase{"", {}}, SplitCase{"只有一台", {"只有一台"}},
                      SplitCase{"标题,央视一套,央视二套", {"标题", "央视一套", "央视二套"}},
                      SplitCase{"a,,b", {"a", "", "b"}}, SplitCase{",a", {"", "a"}},
                      SplitCase{"a,", {"a", ""}}, SplitCase{",", {"", ""}},
                      SplitCase{" a , b ", {" a ", " b "}},
                      // Only the ASCII comma separates; the full-width one is text.
                      SplitCase{"甲，乙,丙", {"甲，乙", "丙"}},
                      // A part keeps every character, a leading U+FEFF too
                      // (QString::fromUtf8 drops one at the start of a text).
                      SplitCase{"a,\xef\xbb\xbf"
                                "b,c",
                                {"a", QStringLiteral("\uFEFFb"), "c"}},
                      SplitCase{"\xef\xbb\xbf\xef\xbb\xbf,",
                                {QStringLiteral("\uFEFF\uFEFF"), ""}}));

ChannelList listOf(const QStringList& items) {
    ChannelList list;
    list.assign(items);
    return list;
}

// The display order of a catalogue's indices, worked out once: names in
// collation order, equal names side by side in index order, sharing a rank.
// Names repeated by the million are collated once, so both shapes count.
TEST(ChannelList, OrderKeepsEqualNamesTogetherInIndexOrder) {
    const ChannelList list = listOf({"北京", "安徽", "北京", "", "安徽", "北京"});
    EXPECT_EQ(list.sortedOrder(), (std::vector<int>{3, 1, 4, 0, 2, 5}));
    EXPECT_EQ(list.rankOf(0), list.rankOf(5));
    EXPECT_LT(list.rankOf(3), list.rankOf(1));
    EXPECT_LT(list.rankOf(4), list.rankOf(2));

    QStringList repeated(300000, QString());
    repeated[7] = QStringLiteral("z");
    const ChannelList flood = listOf(repeated);
    const std::vector<int>& order = flood.sortedOrder();
    ASSERT_EQ(order.size(), 300000u);
    EXPECT_EQ(order.back(), 7);
    EXPECT_EQ(order[6], 6);
    EXPECT_EQ(order[7], 8);
}

TEST(ChannelList, AddressesAreFoundWithoutAnIndexOfTheirTexts) {
    ChannelList addresses;
    addresses.assign({"-", "http://a/1", "http://a/2", "http://a/1"},
                     ChannelList::Lookup::IndexOnly);
    EXPECT_EQ(addresses.at(2), "http://a/2");
    EXPECT_EQ(addresses.indexOf("http://a/1"), 1);
    EXPECT_EQ(addresses.indexOf("http://a/3"), -1);
}

TEST(ChannelList, AbsentListsNothingAndFindsNothing) {
    ChannelList absent;
    EXPECT_FALSE(absent.isLoaded());
    EXPECT_EQ(absent.indexOf(QString()), -1);
    EXPECT_EQ(absent.indexOfFromOne(QStringLiteral("x")), -1);
    EXPECT_EQ(absent.boundForSubscriptions(), 0);
    EXPECT_TRUE(IndexRules::mainListEveryChannel(absent.upperBound()).isEmpty());
}

TEST(ChannelList, EmptyTextIsLoadedWithNoElements) {
    ChannelList list = listOf(splitCatalogueText(QString()));
    EXPECT_TRUE(list.isLoaded());
    EXPECT_EQ(list.upperBound(), -1);
    EXPECT_EQ(list.boundForSubscriptions(), -1);
}

TEST(ChannelList, LookupsAreExactAndFirstEqualWins) {
    ChannelList list = listOf({"标题", "CCTV", "cctv", "新闻", "CCTV", "标题", " 新闻"});
    EXPECT_EQ(list.indexOf("CCTV"), 1);
    EXPECT_EQ(list.indexOf("cctv"), 2);
    EXPECT_EQ(list.indexOf("新闻"), 3);
    EXPECT_EQ(list.indexOf(" 新闻"), 6);
    EXPECT_EQ(list.indexOf("新闻 "), -1);
    // The editor's lookup covers element 0; playback starts at 1.
    EXPECT_EQ(list.indexOf("标题"), 0);
    EXPECT_EQ(list.indexOfFromOne("标题"), 5);
    EXPECT_EQ(list.indexOfFromOne("CCTV"), 1);
    EXPECT_EQ(listOf({"only"}).indexOfFromOne("only"), -1);
}

TEST(ChannelList, HalfASurrogatePairNamesNoElement) {
    // Its UTF-8 would stand for U+FFFD, which the list does hold.
    ChannelList list;
    list.assignText(QString::fromUtf8("甲,\uFFFD").toUtf8());
    EXPECT_EQ(list.indexOf(QString(QChar(0xD800))), -1);
    EXPECT_EQ(list.indexOf(QString::fromUtf8("\uFFFD")), 1);
}

// Entries refer to the catalogue's texts: they stay readable after the
// catalogue that made them was replaced and freed.
TEST(ChannelList, EntriesOutliveTheListTheyCameFrom) {
    std::vector<ChannelEntry> entries;
    {
        ChannelList list;
        list.assignText(QByteArray("标题,乙台,甲台,乙台"));
        entries = catalogueEntries(list, {1, 3});
        list.assignText(QByteArray("x"));
    }
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name(), QString::fromUtf8("甲台"));
    EXPECT_EQ(entries[1].name(), QString::fromUtf8("乙台"));
    EXPECT_EQ(entries[1].count, 2);
}

TEST(ChannelList, ReassignReplacesTheIndex) {
    ChannelList list = listOf({"x", "a", "b"});
    list.assign({"x", "b"});
    EXPECT_EQ(list.indexOf("a"), -1);
    EXPECT_EQ(list.indexOf("b"), 1);
}

// What each user of the lists takes from a catalogue of upper bound U: the main
// list in every-channel mode shows 1..U, the options window offers 1..U too, and
// a chosen set in tv.dat keeps only the indices 1..U (0, U+1 and negatives go).
struct TakenCase {
    const char* name;
    std::optional<QString> catalogue;  // the names variable; nullopt: never loaded
    QStringList mainList;
    QStringList offered;
    QByteArray chosenSet;
    QStringList mainListOfChosenSet;
};

class TakenRangeTest : public ::testing::TestWithParam<TakenCase> {};

TEST_P(TakenRangeTest, MainListAndOptionsGoToUFileTakesOneToU) {
    const TakenCase& c = GetParam();
    const ChannelList names =
        c.catalogue ? listOf(splitCatalogueText(*c.catalogue)) : ChannelList();
    EXPECT_EQ(mainListEntries(names, ChannelSelection{}), c.mainList);
    EXPECT_EQ(offeredChannelNames(names), c.offered);
    const ChannelSelection chosen =
        parseChannelSelection(c.chosenSet, names.boundForSubscriptions());
    ASSERT_FALSE(chosen.everyChannel);
    EXPECT_EQ(mainListEntries(names, chosen), c.mainListOfChosenSet);
}

void PrintTo(const TakenCase& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Catalogue, TakenRangeTest,
    ::testing::Values(TakenCase{"NeverLoaded", std::nullopt, {}, {}, "-1 \r\n 0 \r\n 1 \r\n", {}},
                      TakenCase{"NoElements", "", {}, {}, "-1 \r\n 0 \r\n 1 \r\n", {}},
                      TakenCase{"OnePartNoComma", "标题", {}, {}, "-1 \r\n 0 \r\n 1 \r\n", {}},
                      TakenCase{"PlaceholderAndTwo",
                                "标题,甲,乙",
                                {"甲", "乙"},
                                {"甲", "乙"},
                                "-1 \r\n 0 \r\n 2 \r\n 3 \r\n-1 \r\n 1 \r\n",
                                {"乙", "甲"}},
                      TakenCase{"PlaceholderAndFive",
                                "标题,a,b,c,d,e",
                                {"a", "b", "c", "d", "e"},
                                {"a", "b", "c", "d", "e"},
                                "-1 \r\n 5 \r\n 6 \r\n 4 \r\n 0 \r\n",
                                {"e", "d"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChannelList, HundredThousandChannelsLookUpEveryName) {
    QStringList names;
    names.reserve(100001);
    for (int i = 0; i <= 100000; ++i) names << QStringLiteral("频道%1").arg(i);
    ChannelList list = listOf(names);
    EXPECT_EQ(list.upperBound(), 100000);
    for (int i = 0; i <= 100000; i += 997) EXPECT_EQ(list.indexOf(names.at(i)), i);
}

}  // namespace
