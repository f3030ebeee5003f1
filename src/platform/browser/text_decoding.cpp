#include "platform/browser/text_decoding.h"

#include <QList>
#include <QStringDecoder>
#include <QStringList>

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

Decoded decodeScript(const QByteArray& bytes, const QString& httpCharset,
                     const QString& elementCharset) {
    static const QByteArray utf8Bom("\xEF\xBB\xBF");
    const QString label = !httpCharset.trimmed().isEmpty() ? httpCharset : elementCharset;
    const bool chinese = !bytes.startsWith(utf8Bom) && isChineseLabel(label);
    // On this Qt build only the const char* constructor reaches ICU; GB18030 is
    // the one Chinese decoder that reads all of GBK and still flags bad bytes.
    QStringDecoder decoder =
        chinese ? QStringDecoder("GB18030")
                : QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) {
        return {std::nullopt, QStringLiteral("no decoder for charset '%1'").arg(label)};
    }
    const QByteArrayView body = bytes.startsWith(utf8Bom)
                                    ? QByteArrayView(bytes).sliced(utf8Bom.size())
                                    : QByteArrayView(bytes);
    QString text = decoder.decode(body);
    // The ICU decoder holds back a character cut off at the end of the script
    // instead of reporting it. A line break, which no character continues with,
    // shows whether one is pending; a browser ends the text with U+FFFD then.
    if (QString(decoder.decode(QByteArrayView("\n"))) != QLatin1String("\n"))
        text += QChar::ReplacementCharacter;
    return {text, {}};
}

}  // namespace text_decoding
