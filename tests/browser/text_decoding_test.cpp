/*
 * Encodes known text to bytes, hands them to decodeScript with the charset named by HTTP and the
 * one named by the script element, in that order, and compares the text that comes out. Together
 * the tests fix the order of precedence: byte order mark, HTTP charset, element's charset, then
 * GB2312. The last test covers how the HTTP charset is taken out of a Content-Type header.
 */
#include "platform/browser/text_decoding.h"

#include <gtest/gtest.h>

#include "browser_test_support.h"

namespace {

TEST(TextDecoding, ChineseLabelsDecodeAsGb18030) {
    // 镕 is in GBK and GB18030 but not in GB2312, so the labels for plain GB2312 pass only if they
    // use the wider decoder.
    const QString text = QString::fromUtf8("中央电视台,湖南卫视,镕");
    const QByteArray gb = gbEncoded(text);
    for (const QString& label : QStringList{
             "gb2312", "GB2312", " gbk ", "x-gbk", "csgb2312", "chinese", "iso-ir-58", "cp936",
             "ms936", "windows-936", "gb_2312-80", "gb_2312", "csiso58gb231280", "gb18030"}) {
        EXPECT_TRUE(text_decoding::isChineseLabel(label)) << label.toStdString();
        EXPECT_EQ(text_decoding::decodeScript(gb, label, {}).text, text) << label.toStdString();
        // The same label now comes from the element with none from HTTP, and must work alike.
        EXPECT_EQ(text_decoding::decodeScript(gb, {}, label).text, text) << label.toStdString();
    }
}

TEST(TextDecoding, EachLabelDecodesAsItsCharsetAndTheRestAsGb2312) {
    const QString text = QString::fromUtf8("频道,湖南卫视");
    const QString latin = QString::fromUtf8("caf\u00e9");
    // How the input is really encoded, kept apart from the label: a label that must be ignored is
    // paired with GB bytes, which come out right only through the fallback.
    enum class Bytes { Utf8, Gb, Latin1 };
    struct Case {
        QString label;
        Bytes bytes;
        QString expected;
    };
    const Case cases[] = {
        // Real UTF-8 labels.
        {"utf-8", Bytes::Utf8, text},
        {"UTF8", Bytes::Utf8, text},
        {" Unicode-1-1-UTF-8 ", Bytes::Utf8, text},
        // A label the decoders know and that reads ASCII as ASCII.
        {"iso-8859-1", Bytes::Latin1, latin},
        // Unknown, unusable for a byte text, or missing: the catalogue's GB2312.
        {"x-bogus", Bytes::Gb, text},
        {"utf-16", Bytes::Gb, text},
        {"UTF-16LE", Bytes::Gb, text},
        {"utf-32", Bytes::Gb, text},
        {"gsm0338", Bytes::Gb, text},  // keeps the letters, not '$' or '_'
        {QStringLiteral("x-bogus") + QChar(0) + "utf-8", Bytes::Gb, text},  // a NUL inside
        {"", Bytes::Gb, text},
        {"  ", Bytes::Gb, text},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = c.bytes == Bytes::Utf8 ? text.toUtf8()
                                 : c.bytes == Bytes::Gb ? gbEncoded(text)
                                                        : latin.toLatin1();
        // Holds for the rows that fall back to GB2312 as well: being decoded that way doesn't make
        // a label a Chinese one.
        EXPECT_FALSE(text_decoding::isChineseLabel(c.label)) << c.label.toStdString();
        EXPECT_EQ(text_decoding::decodeScript(bytes, c.label, {}).text, c.expected)
            << c.label.toStdString();
        EXPECT_EQ(text_decoding::decodeScript(bytes, {}, c.label).text, c.expected)
            << c.label.toStdString();
    }
}

TEST(TextDecoding, HttpCharsetWinsAndByteOrderMarkWinsOverBoth) {
    const QString text = QString::fromUtf8("频道");
    EXPECT_EQ(text_decoding::decodeScript(gbEncoded(text), "gbk", "utf-8").text, text);
    // The reverse of the line above, so that a decoder which simply preferred GB over UTF-8 would
    // fail one of the two.
    EXPECT_EQ(text_decoding::decodeScript(text.toUtf8(), "utf-8", "gb2312").text, text);
    // Both labels are wrong for these bytes. The mark decides, and is not part of the text
    // returned.
    EXPECT_EQ(text_decoding::decodeScript("\xEF\xBB\xBF" + text.toUtf8(), "gb2312", "gbk").text,
              text);
}

TEST(TextDecoding, ACharacterCutOffAtTheEndShowsAsReplacement) {
    const QString start = QStringLiteral("var a=1;");
    struct Case {
        QString label;
        QByteArray cutOff;
    };
    // Each tail is the start of a longer character: one byte of two, two and three bytes of a
    // four-byte GB18030 character, and two bytes of three in UTF-8. The 0x30 among them is also
    // the digit 0, which must not show up as text.
    for (const Case& c : {Case{"gb2312", "\xD6"}, Case{"gbk", "\x81\x30"},
                          Case{"gb18030", "\x81\x30\x81"}, Case{"utf-8", "\xE4\xB8"}}) {
        const std::optional<QString> text =
            text_decoding::decodeScript(start.toUtf8() + c.cutOff, c.label, {}).text;
        ASSERT_TRUE(text) << c.label.toStdString();
        // Browsers give one U+FFFD; Qt's UTF-8 decoder gives one per byte.
        const QString rest = text->mid(start.size());
        // The check for an empty rest is needed because a tail dropped without a trace would
        // satisfy the count, 0 == 0.
        EXPECT_TRUE(text->startsWith(start) && !rest.isEmpty() &&
                    rest.count(QChar::ReplacementCharacter) == rest.size())
            << c.label.toStdString() << " " << c.cutOff.toHex().toStdString() << " gives "
            << rest.toStdString();
    }
}

TEST(TextDecoding, CharsetOfContentType) {
    struct Case {
        QByteArray contentType;
        QString charset;
    };
    // The parameter's name matches in any case and with blanks around it, quotes come off, and the
    // value keeps its own case. A header without a charset, or an empty one, gives an empty
    // string.
    for (const Case& c : {Case{"text/javascript; charset=GB2312", "GB2312"},
                          Case{"text/javascript;charset=\"gbk\"", "gbk"},
                          Case{"application/javascript; foo=bar; CHARSET = utf-8 ", "utf-8"},
                          Case{"text/javascript", ""}, Case{"", ""}}) {
        EXPECT_EQ(text_decoding::charsetOfContentType(c.contentType), c.charset)
            << c.contentType.toStdString();
    }
}

}  // namespace
