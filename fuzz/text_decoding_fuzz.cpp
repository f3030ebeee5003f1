// The script text decoding on arbitrary bytes and labels. The input is the
// Content-Type value, a line break, the script element's charset attribute, a
// line break, then the script's bytes. Checked: the HTTP charset wins over the
// attribute and a byte order mark over both; labels match without case or
// surrounding blanks; a known label always decodes; text encoded in the
// charset its label names comes back unchanged; ASCII reads alike everywhere.
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include "fuzz_check.h"
#include "platform/browser/text_decoding.h"

namespace {

using text_decoding::decodeScript;

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// The labels browsers decode as GBK or GB18030.
const QStringList kChineseLabels = {"chinese", "csgb2312",   "csiso58gb231280", "gb2312",
                                    "gb_2312", "gb_2312-80", "iso-ir-58",       "x-gbk",
                                    "gbk",     "gb18030"};
const QStringList kUtf8Labels = {"utf-8", "UTF-8"};

QString asciiUpper(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= 'a' && c <= 'z') c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

// The label written differently but meaning the same: other case, blanks around.
QString respelled(const QString& label) { return QStringLiteral(" \t") + asciiUpper(label) + ' '; }

bool isAscii(const QByteArray& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::optional<QString> decode(const QByteArray& bytes, const QString& http,
                              const QString& element) {
    const text_decoding::Decoded d = decodeScript(bytes, http, element);
    FUZZ_CHECK(d.text || !d.error.isEmpty(), "nothing decoded, and no reason given");
    // Neither decoder turns one byte into more than one UTF-16 unit.
    FUZZ_CHECK(!d.text || d.text->size() <= bytes.size(),
               d.text->size() << "characters from" << bytes.size() << "bytes");
    return d.text;
}

void checkContentType(const QByteArray& contentType, const QString& label) {
    const QString charset = text_decoding::charsetOfContentType(contentType);
    FUZZ_CHECK(charset == charset.trimmed(), "a charset with blanks around:" << charset);

    // A label made of token characters comes back from every usual spelling.
    QByteArray token;
    for (QChar c : label)
        if (c.unicode() > ' ' && c.unicode() < 0x7f && c != ';' && c != '"' && c != '\'' &&
            c != ',')
            token += char(c.unicode());
    if (token.isEmpty()) return;
    for (const QByteArray& written :
         {"text/javascript; charset=" + token, "text/javascript;CHARSET = \"" + token + "\"",
          "charset='" + token + "'; q=1", "application/javascript ;\tCharSet=" + token + " "}) {
        const QString found = text_decoding::charsetOfContentType(written);
        FUZZ_CHECK(found == QString::fromLatin1(token),
                   "charset" << found << "from" << written << "instead of" << token);
    }
}

void checkLabels(const QByteArray& body, const QString& http, const QString& element) {
    const std::optional<QString> text = decode(body, http, element);
    const bool httpNamed = !http.trimmed().isEmpty();
    const QString label = httpNamed ? http : element;
    if (httpNamed) {
        for (const QString& other : {QStringLiteral("utf-8"), QStringLiteral("gb2312")})
            FUZZ_CHECK(decode(body, http, other) == text,
                       "the attribute" << other << "beat the HTTP charset" << http);
        FUZZ_CHECK(decode(body, respelled(http), element) == text,
                   "the HTTP charset" << http << "read differently as" << respelled(http));
    } else if (!element.trimmed().isEmpty()) {
        FUZZ_CHECK(decode(body, QString(), respelled(element)) == text,
                   "the attribute" << element << "read differently as" << respelled(element));
    }
    FUZZ_CHECK(
        text_decoding::isChineseLabel(label) == text_decoding::isChineseLabel(respelled(label)),
        "the label" << label << "is Chinese in one spelling only");

    if (isAscii(body)) {
        FUZZ_CHECK(text == QString::fromLatin1(body), "ASCII changed under the label" << label);
    }

    // A byte order mark wins whatever the labels say.
    const std::optional<QString> marked = decode(kUtf8Bom + body, http, element);
    FUZZ_CHECK(marked && marked == decode(kUtf8Bom + body, QStringLiteral("utf-8"), QString()),
               "a byte order mark lost to the label" << label);
    FUZZ_CHECK(marked == decode(kUtf8Bom + body, QStringLiteral("gb2312"), QStringLiteral("gbk")),
               "a byte order mark lost to a Chinese label");
}

void checkKnownLabels(const QByteArray& body) {
    for (const QString& label : kChineseLabels + kUtf8Labels) {
        FUZZ_CHECK(decode(body, label, QString()), "the known label" << label << "decodes nothing");
        FUZZ_CHECK(decode(body, QString(), label), "the known label" << label << "decodes nothing");
    }
    for (const QString& label : kChineseLabels) {
        FUZZ_CHECK(text_decoding::isChineseLabel(label), label << "is not taken as Chinese");
        FUZZ_CHECK(text_decoding::isChineseLabel(respelled(label)),
                   respelled(label) << "is not taken as Chinese");
    }
}

// No byte vanishes: bytes that decode without a replacement character are
// exactly the encoding of the text they give, so a sequence cut off at the end
// of the script shows as U+FFFD rather than disappearing.
void checkNothingLost(const QByteArray& body) {
    if (body.startsWith(kUtf8Bom)) return;  // the mark itself is meant to go
    for (const char* charset : {"UTF-8", "GB18030"}) {
        const QString label = QString::fromLatin1(charset);
        const std::optional<QString> text = decode(body, label, QString());
        if (!text || text->contains(QChar::ReplacementCharacter)) continue;
        // Only the first byte order mark is consumed; another one is text.
        if (text->startsWith(QChar(0xFEFF))) continue;
        QStringEncoder encoder(charset);
        FUZZ_CHECK(encoder.encode(*text) == body, "bytes vanished decoding"
                                                      << body.toHex(' ') << "as" << label << "into"
                                                      << *text);
    }
}

// Text that is stored in the charset its label names decodes to itself.
void checkRoundTrip(const QString& text) {
    if (text.startsWith(QChar(0xFEFF))) return;  // it would read as a byte order mark
    const QByteArray utf8 = text.toUtf8();
    for (const QString& label : kUtf8Labels)
        FUZZ_CHECK(decode(utf8, label, QStringLiteral("gb2312")) == text,
                   "UTF-8 text changed under" << label);

    QStringEncoder encoder("GB18030");
    FUZZ_CHECK(encoder.isValid(), "no GB18030 encoder");
    const QByteArray chinese = encoder.encode(text);
    // These bytes would themselves read as a byte order mark.
    if (encoder.hasError() || chinese.startsWith(kUtf8Bom)) return;
    for (const QString& label : kChineseLabels) {
        const std::optional<QString> back = decode(chinese, label, QStringLiteral("utf-8"));
        FUZZ_CHECK(back == text,
                   "text stored as" << label << "came back as" << back.value_or("--"));
        FUZZ_CHECK(decode(chinese, QString(), respelled(label)) == text,
                   "text stored as" << respelled(label) << "changed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    const qsizetype firstBreak = bytes.indexOf('\n');
    const qsizetype secondBreak = firstBreak < 0 ? -1 : bytes.indexOf('\n', firstBreak + 1);
    const QByteArray contentType = firstBreak < 0 ? bytes : bytes.left(firstBreak);
    const QString element = QString::fromUtf8(
        firstBreak < 0
            ? QByteArray()
            : bytes.mid(firstBreak + 1, secondBreak < 0 ? -1 : secondBreak - firstBreak - 1));
    const QByteArray body = secondBreak < 0 ? QByteArray() : bytes.mid(secondBreak + 1);

    const QString http = text_decoding::charsetOfContentType(contentType);
    checkContentType(contentType, element);
    checkLabels(body, http, element);
    checkKnownLabels(body);
    checkNothingLost(body);
    checkRoundTrip(QString::fromUtf8(body));
    return 0;
}
