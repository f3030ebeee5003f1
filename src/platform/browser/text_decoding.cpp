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

// A decoder for the label when it is neither UTF-8 nor Chinese: only one that
// reads plain ASCII unchanged can be a script's charset (utf-16 and EBCDIC
// cannot).
std::optional<QStringDecoder> decoderForOtherLabel(const QString& label) {
    const QString trimmed = label.trimmed();
    // A charset name is a plain token; anything else (a NUL would cut the name
    // short for the decoder) is no label at all.
    static const QString tokenCharacters =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.:+()");
    if (trimmed.isEmpty() || !std::all_of(trimmed.begin(), trimmed.end(),
                                          [](QChar c) { return tokenCharacters.contains(c); }))
        return std::nullopt;
    const QByteArray name = trimmed.toLatin1();
    // Every character a script may be written in: GSM 03.38, for one, keeps
    // the letters but not '$', '@' or '_'.
    static const QByteArray probe = [] {
        QByteArray ascii("\t\n\r");
        for (char c = 0x20; c < 0x7f; ++c) ascii += c;
        return ascii;
    }();
    QStringDecoder test(name.constData());
    if (!test.isValid() || QString(test.decode(probe)) != QString::fromLatin1(probe))
        return std::nullopt;
    return QStringDecoder(name.constData());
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
