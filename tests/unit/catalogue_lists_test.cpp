#include <gtest/gtest.h>

#include "catalogue/rules/channel_list.h"

namespace {

struct SplitCase {
    const char* text;
    QStringList parts;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, CutsAtEveryCommaKeepingEmptyParts) {
    const SplitCase& c = GetParam();
    const QStringList parts = splitCatalogueText(QString::fromUtf8(c.text));
    EXPECT_EQ(parts, c.parts);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, SplitTest,
    ::testing::Values(SplitCase{"", {}}, SplitCase{"只有一台", {"只有一台"}},
                      SplitCase{"标题,央视一套,央视二套", {"标题", "央视一套", "央视二套"}},
                      SplitCase{"a,,b", {"a", "", "b"}}, SplitCase{",a", {"", "a"}},
                      SplitCase{"a,", {"a", ""}}, SplitCase{",", {"", ""}},
                      SplitCase{" a , b ", {" a ", " b "}},
                      // Only the ASCII comma separates; the full-width one is text.
                      SplitCase{"甲，乙,丙", {"甲，乙", "丙"}}));

ChannelList listOf(const QStringList& items) {
    ChannelList list;
    list.assign(items);
    return list;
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

TEST(ChannelList, ReassignReplacesTheIndex) {
    ChannelList list = listOf({"x", "a", "b"});
    list.assign({"x", "b"});
    EXPECT_EQ(list.indexOf("a"), -1);
    EXPECT_EQ(list.indexOf("b"), 1);
}

struct RangeCase {
    int upper;
    IndexRange main;
    IndexRange offered;
};

class IndexRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(IndexRangeTest, MainListGoesToUOptionsStopOneShort) {
    const RangeCase& c = GetParam();
    const IndexRange main = IndexRules::mainListEveryChannel(c.upper);
    const IndexRange offered = IndexRules::optionsOffered(c.upper);
    EXPECT_EQ(main.first, c.main.first);
    EXPECT_EQ(main.last, c.main.last);
    EXPECT_EQ(offered.first, c.offered.first);
    EXPECT_EQ(offered.last, c.offered.last);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, IndexRangeTest,
                         ::testing::Values(RangeCase{-1, {1, -1}, {1, -2}},  // no elements
                                           RangeCase{0, {1, 0}, {1, -1}},    // one part, no comma
                                           RangeCase{2, {1, 2}, {1, 1}},     // placeholder + two
                                           RangeCase{5, {1, 5}, {1, 4}}));

TEST(IndexRules, SubscriptionIndicesAcceptedFromOneToU) {
    struct {
        int index, upper;
        bool accepted;
    } cases[] = {{0, 3, false}, {1, 3, true},   {3, 3, true},
                 {4, 3, false}, {-1, 3, false}, {1, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IndexRules::acceptedSubscription(c.index, c.upper), c.accepted)
            << c.index << " of " << c.upper;
}

TEST(ChannelList, HundredThousandChannelsLookUpEveryName) {
    QStringList names;
    names.reserve(100001);
    for (int i = 0; i <= 100000; ++i) names << QStringLiteral("频道%1").arg(i);
    ChannelList list = listOf(names);
    EXPECT_EQ(list.upperBound(), 100000);
    for (int i = 0; i <= 100000; i += 997) EXPECT_EQ(list.indexOf(names.at(i)), i);
}

}  // namespace
