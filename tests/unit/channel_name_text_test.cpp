#include "catalogue/rules/channel_name_text.h"

#include <gtest/gtest.h>

#include "fixtures/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

struct NamesCase {
    const char* name;
    QString myname;  // the variable's text
    QStringList names;
};

void PrintTo(const NamesCase& c, std::ostream* out) { *out << c.name; }

class CatalogueNames : public ::testing::TestWithParam<NamesCase> {};

// What the catalogue read keeps of the names, and that the text it keeps is
// the one a lookup finds.
TEST_P(CatalogueNames, AreTheirTextWithoutLayoutCharacters) {
    const NamesCase& c = GetParam();
    const ChannelList names = channelNamesOf(c.myname.toUtf8());
    EXPECT_EQ(names.items(), c.names);
    for (qsizetype i = 0; i < c.names.size(); ++i)
        EXPECT_EQ(names.indexOf(c.names.at(i)), c.names.indexOf(c.names.at(i))) << i;
    QStringList cleaned = c.myname.isEmpty() ? QStringList() : c.myname.split(',');
    for (QString& part : cleaned) part = withoutLayoutCharacters(QStringView(part));
    EXPECT_EQ(cleaned, c.names) << "the text's own cleaning agrees";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CatalogueNames,
    ::testing::Values(
        // Shown as 一道频视 when laid out as the override asks.
        NamesCase{"RightToLeftOverride",
                  u"标题,\u202E视频道一\u202C,湖南卫视"_s,
                  {"标题", "视频道一", "湖南卫视"}},
        NamesCase{
            "EmbeddingsOverridesAndIsolates",
            u"-,\u202A甲\u202C\u202B乙\u202C\u202D丙\u202C,\u2066丁\u2069\u2067戊\u2069\u2068己\u2069"_s,
            {"-", "甲乙丙", "丁戊己"}},
        NamesCase{"BidiMarks", u"-,\u200E甲\u200F乙\u061C丙"_s, {"-", "甲乙丙"}},
        // Twins of 新闻 that look the same and would play another stream.
        NamesCase{"InvisibleCharacters",
                  u"-,新\u200B闻,新\u200C闻,新\u200D闻,新\u2060闻,新\u2061\u2062\u2063\u2064闻,"
                  u"新\u00AD闻,新\uFEFF闻"_s,
                  {"-", "新闻", "新闻", "新闻", "新闻", "新闻", "新闻", "新闻"}},
        NamesCase{
            "ByteOrderMarkAtTheStart", u"\uFEFF标题,\uFEFF\uFEFF湖南卫视"_s, {"标题", "湖南卫视"}},
        // Outside the basic plane: a tag character (four bytes of UTF-8).
        NamesCase{"TagCharacters", u"-,旗\U000E0067\U000E0062\U000E007F"_s, {"-", "旗"}},
        // Format characters that are drawn, and visible text that is no layout.
        NamesCase{"KeepsWhatIsDrawn",
                  u"-,\u0600١٢,　央视　,甲，乙,a\tb,😀"_s,
                  {"-", u"\u0600١٢"_s, "　央视　", "甲，乙", "a\tb", "😀"}},
        // The parts stay where they are: a name of layout characters alone
        // is an empty name, as an empty part is.
        NamesCase{
            "NameOfLayoutCharactersAloneIsEmpty", u"\u202E,\u200B,甲,\uFEFF"_s, {"", "", "甲", ""}},
        NamesCase{"OnlyALayoutCharacterIsOneEmptyName", u"\u202E"_s, {""}},
        NamesCase{"EmptyTextHasNoNames", QString(), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CatalogueNames, TextWithoutLayoutCharactersIsSharedNotCopied) {
    const QByteArray text = QString("标题,湖南卫视,北京卫视").toUtf8();
    EXPECT_EQ(withoutLayoutCharacters(text).constData(), text.constData());
}

// Taking a character out from between two malformed sequences must not join
// them into a character of their own (C2 then A9 is "©").
TEST(CatalogueNames, MalformedTextIsReadBeforeItIsCleaned) {
    const QByteArray text("a\xC2\xE2\x80\x8B\xA9,b");
    EXPECT_EQ(textOfUtf8(withoutLayoutCharacters(text)), u"a\uFFFD\uFFFD,b"_s);
    EXPECT_EQ(channelNamesOf(text).items(), (QStringList{u"a\uFFFD\uFFFD"_s, "b"}));
}

}  // namespace
