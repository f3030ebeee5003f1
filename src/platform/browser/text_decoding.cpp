#include "platform/browser/text_decoding.h"

#include <QList>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>

namespace text_decoding {

QString charsetOfContentType(const QByteArray& contentType) {
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray item = part.trimmed();
        const qsizetype equals = item.indexOf('=');
        if (equals < 0 || item.left(equals).trimmed().toLower() != "charset") continue;
        QByteArray value = item.mid(equals + 1).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return QString::fromLatin1(value).trimmed();
    }
    return {};
}

bool isChineseLabel(const QString& label) {
    static const QStringList labels = {
        "chinese",   "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80",  "gbk",
        "iso-ir-58", "x-gbk",    "gb18030",         "cp936",  "ms936",   "windows-936",
    };
    return labels.contains(label.trimmed().toLower());
}

bool isUtf8Label(const QString& label) {
    static const QStringList labels = {
        "utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8",
    };
    return labels.contains(label.trimmed().toLower());
}

namespace {

// A decoder for the label when it is neither UTF-8 nor Chinese. Only the
// common charsets that read plain ASCII unchanged, by their usual names, can
// be a script's (utf-16 and EBCDIC cannot); anything else is no label at all.
// ICU's own name matching is looser than a browser's (it took "x-gbk+" and a
// name cut short at a NUL), so it is asked only for names from this list.
std::optional<QStringDecoder> decoderForOtherLabel(const QString& label) {
    static const QStringList knownLabels = {
        "iso-8859-1",   "iso-8859-2",   "iso-8859-3",   "iso-8859-4",   "iso-8859-5",
        "iso-8859-6",   "iso-8859-7",   "iso-8859-8",   "iso-8859-9",   "iso-8859-10",
        "iso-8859-13",  "iso-8859-14",  "iso-8859-15",  "iso-8859-16",  "latin1",
        "us-ascii",     "ascii",        "windows-1250", "windows-1251", "windows-1252",
        "windows-1253", "windows-1254", "windows-1255", "windows-1256", "windows-1257",
        "windows-1258", "koi8-r",       "koi8-u",       "big5",         "big5-hkscs",
        "shift_jis",    "euc-jp",       "euc-kr",
    };
    const QString name = label.trimmed().toLower();
    if (!knownLabels.contains(name)) return std::nullopt;
    const QByteArray latin = name.toLatin1();
    // Every character a script may be written in must come through unchanged
    // (some Japanese tables read a backslash as a yen sign).
    static const QByteArray ascii = [] {
        QByteArray all("\t\n\r");
        for (char c = 0x20; c < 0x7f; ++c) all += c;
        return all;
    }();
    QStringDecoder test(latin.constData());
    if (!test.isValid() || QString(test.decode(ascii)) != QString::fromLatin1(ascii))
        return std::nullopt;
    return QStringDecoder(latin.constData());
}

}  // namespace

Decoded decodeScript(const QByteArray& bytes, const QString& httpCharset,
                     const QString& elementCharset) {
    static const QByteArray utf8Bom("\xEF\xBB\xBF");
    const QString label = !httpCharset.trimmed().isEmpty() ? httpCharset : elementCharset;
    const bool bom = bytes.startsWith(utf8Bom);
    std::optional<QStringDecoder> decoder;
    if (bom || isUtf8Label(label)) {
        decoder.emplace(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    } else if (!isChineseLabel(label)) {
        decoder = decoderForOtherLabel(label);
    }
    // On this Qt build only the const char* constructor reaches ICU; GB18030 is
    // the one Chinese decoder that reads all of GBK and still flags bad bytes.
    if (!decoder) decoder.emplace("GB18030");
    if (!decoder->isValid()) {
        return {std::nullopt, QStringLiteral("no decoder for charset '%1'").arg(label)};
    }
    const QByteArrayView body =
        bom ? QByteArrayView(bytes).sliced(utf8Bom.size()) : QByteArrayView(bytes);
    QString text = decoder->decode(body);
    // The ICU decoder holds back a character cut off at the end of the script
    // instead of reporting it. A line break, which no character continues with,
    // shows whether one is pending; a browser ends the text with U+FFFD then.
    if (QString(decoder->decode(QByteArrayView("\n"))) != QLatin1String("\n"))
        text += QChar::ReplacementCharacter;
    return {text, {}};
}

}  // namespace text_decoding
