/*
 * Scans markup from left to right and collects script and object elements whose end has been seen.
 * readTag parses a single tag, or tells that the text stops inside it; completeElements calls it
 * in a loop, steps over comments and raw script text, and stops at the first unfinished tag,
 * comment or script. Nothing is kept between calls, so a caller whose text has grown passes all of
 * it again.
 */
#include "platform/browser/page_markup.h"

#include <optional>

namespace page_markup {
namespace {

struct Tag {
    QString name;  // lower case
    bool isEnd = false;
    QHash<QString, QString> attributes;
    qsizetype end = 0;  // just past '>'
};

bool isSpace(QChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Reads the tag that starts at text[start] == '<'. Nothing when the tag is not
// finished yet; a tag with an empty name means "not a tag, plain text".
std::optional<Tag> readTag(const QString& text, qsizetype start) {
    Tag tag;
    qsizetype i = start + 1;
    if (i < text.size() && text[i] == '/') {
        tag.isEnd = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < text.size() && text[i].isLetterOrNumber()) ++i;
    // Text that ends right after the name is unfinished too, because the name may go on: "<scr"
    // can still become "<script".
    if (i == text.size()) return std::nullopt;
    tag.name = text.mid(nameStart, i - nameStart).toLower();
    // In "a < b" no name follows, so the end is set one past '<' and the caller searches on from
    // there.
    if (tag.name.isEmpty()) {
        tag.end = start + 1;
        return tag;
    }
    for (;;) {
        while (i < text.size() && (isSpace(text[i]) || text[i] == '/')) ++i;
        if (i == text.size()) return std::nullopt;
        if (text[i] == '>') break;
        // Attributes need no blank between them: name='v'next='w' is two attributes.
        const qsizetype attrStart = i;
        while (i < text.size() && !isSpace(text[i]) && text[i] != '=' && text[i] != '>' &&
               text[i] != '/')
            ++i;
        // Only '=' can be here, as the checks above rule out the other stop characters; without
        // this step the loop would stand still on it.
        if (i == attrStart) ++i;  // a stray character; skip it
        const QString name = text.mid(attrStart, i - attrStart).toLower();
        QString value;
        // Looks past blanks without moving i, so "width = 5" is one attribute with a value, while
        // in "disabled id=x" the first has an empty value and parsing resumes right after its
        // name.
        qsizetype j = i;
        while (j < text.size() && isSpace(text[j])) ++j;
        if (j < text.size() && text[j] == '=') {
            i = j + 1;
            while (i < text.size() && isSpace(text[i])) ++i;
            if (i == text.size()) return std::nullopt;
            // A quoted value may hold blanks and '>'. An unquoted one ends at either, but keeps a
            // '/', so src=a/b.js stays whole.
            if (text[i] == '\'' || text[i] == '"') {
                const qsizetype close = text.indexOf(text[i], i + 1);
                if (close < 0) return std::nullopt;
                value = text.mid(i + 1, close - i - 1);
                i = close + 1;
            } else {
                const qsizetype valueStart = i;
                while (i < text.size() && !isSpace(text[i]) && text[i] != '>') ++i;
                value = text.mid(valueStart, i - valueStart);
            }
        }
        // The first of two attributes with the same name wins: id=a id=b keeps a.
        if (!name.isEmpty() && !tag.attributes.contains(name)) tag.attributes.insert(name, value);
    }
    tag.end = i + 1;
    return tag;
}

}  // namespace

QList<Element> completeElements(const QString& markup) {
    QList<Element> elements;
    std::optional<Element> openObject;
    qsizetype i = 0;
    while ((i = markup.indexOf('<', i)) >= 0) {
        if (markup.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype close = markup.indexOf(QLatin1String("-->"), i + 4);
            if (close < 0) break;
            i = close + 3;
            continue;
        }
        const std::optional<Tag> tag = readTag(markup, i);
        // Going on past an unfinished tag could list elements that move or vanish once the rest of
        // the text arrives.
        if (!tag) break;
        i = tag->end;
        if (tag->name.isEmpty()) continue;
        if (!tag->isEnd && tag->name == QLatin1String("script")) {
            // Script text is raw: nothing inside it is markup.
            const qsizetype endTag =
                markup.indexOf(QLatin1String("</script"), i, Qt::CaseInsensitive);
            if (endTag < 0) break;
            const qsizetype close = markup.indexOf('>', endTag);
            if (close < 0) break;
            elements.append({Element::Kind::Script, tag->attributes, {}});
            i = close + 1;
        } else if (!tag->isEnd && tag->name == QLatin1String("object")) {
            // An object tag inside an open object replaces it, together with the params gathered
            // so far.
            openObject = Element{Element::Kind::Object, tag->attributes, {}};
        } else if (!tag->isEnd && tag->name == QLatin1String("param") && openObject) {
            openObject->params.append({tag->attributes.value(QStringLiteral("name")),
                                       tag->attributes.value(QStringLiteral("value"))});
        } else if (tag->isEnd && tag->name == QLatin1String("object") && openObject) {
            // Objects are added at their end tag, so a script inside an object comes before it in
            // the list.
            elements.append(*openObject);
            openObject.reset();
        }
    }
    return elements;
}

}  // namespace page_markup
