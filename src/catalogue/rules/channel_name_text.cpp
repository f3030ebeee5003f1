#include "catalogue/rules/channel_name_text.h"

#include <QChar>

#include "catalogue/rules/list_texts.h"

namespace {

bool isPrependedConcatenationMark(char32_t c) {
    return (c >= 0x0600 && c <= 0x0605) || c == 0x06DD || c == 0x070F || c == 0x0890 ||
           c == 0x0891 || c == 0x08E2 || c == 0x110BD || c == 0x110CD;
}

// The code point of the well-formed UTF-8 sequence at p (of `length` bytes).
char32_t codePointAt(const uchar* p, int length) {
    switch (length) {
        case 2:
            return char32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
        case 3:
            return char32_t(p[0] & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        default:
            return char32_t(p[0] & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 |
                   char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
    }
}

int sequenceLength(uchar lead) { return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

}  // namespace

bool isLayoutCharacter(char32_t c) {
    return QChar::category(c) == QChar::Other_Format && !isPrependedConcatenationMark(c);
}

QString withoutLayoutCharacters(QStringView name) {
    QString kept;
    kept.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar unit = name.at(i);
        if (unit.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            const QChar low = name.at(++i);
            if (!isLayoutCharacter(QChar::surrogateToUcs4(unit, low))) {
                kept += unit;
                kept += low;
            }
            continue;
        }
        // An unpaired surrogate is kept as it is: it is no format character.
        if (unit.isSurrogate() || !isLayoutCharacter(unit.unicode())) kept += unit;
    }
    return kept;
}

QByteArray withoutLayoutCharacters(const QByteArray& utf8) {
    // A bad sequence removed from between two others could join them into a
    // character that neither side held: the text is made well-formed first.
    const QByteArray text = QByteArrayView(utf8).isValidUtf8() ? utf8 : textOfUtf8(utf8).toUtf8();
    const uchar* const begin = reinterpret_cast<const uchar*>(text.constData());
    const qsizetype size = text.size();
    QByteArray kept;
    qsizetype copiedUpTo = 0;  // bytes before this are in `kept` (once it is started)
    bool removedAny = false;
    for (qsizetype i = 0; i < size;) {
        if (begin[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = sequenceLength(begin[i]);
        if (isLayoutCharacter(codePointAt(begin + i, length))) {
            if (!removedAny) kept.reserve(size);
            removedAny = true;
            kept.append(text.constData() + copiedUpTo, i - copiedUpTo);
            copiedUpTo = i + length;
        }
        i += length;
    }
    if (!removedAny) return text;
    kept.append(text.constData() + copiedUpTo, size - copiedUpTo);
    return kept;
}

ChannelList channelNamesOf(const QByteArray& utf8) {
    ChannelList names;
    const QByteArray cleaned = withoutLayoutCharacters(utf8);
    if (cleaned.isEmpty() && !utf8.isEmpty())
        names.assign({QString()});
    else
        names.assignText(cleaned);
    return names;
}
