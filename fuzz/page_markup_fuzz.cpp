// The page markup reader on arbitrary text: its elements are a function of the
// text that a longer text only extends (the browser control reads the page
// again after every written piece), attribute names come out in lower case,
// and the pages the program writes give back every value put into them.
#include <QStringList>
#include <algorithm>

#include "fuzz_check.h"
#include "platform/browser/page_markup.h"

namespace {

using page_markup::Element;

// Cutting at every position is quadratic; past this many characters the cuts
// go at tag boundaries and at even steps instead.
constexpr qsizetype kCutEverywhereUpTo = 64;
// Half of this number goes to cuts around tag characters; the same half divides the text's length
// to give the even step.
constexpr qsizetype kMostCuts = 64;

// Params are compared as a list, so their order and repeats count too.
bool sameElement(const Element& a, const Element& b) {
    return a.kind == b.kind && a.attributes == b.attributes && a.params == b.params;
}

QString describe(const QList<Element>& elements) {
    QStringList out;
    for (const Element& e : elements) {
        QStringList attributes;
        for (auto it = e.attributes.cbegin(); it != e.attributes.cend(); ++it)
            attributes << it.key() + '=' + it.value();
        // Sorted so that the message does not depend on the order in which the container hands out
        // its attributes.
        attributes.sort();
        out << QString(e.kind == Element::Kind::Script ? "script" : "object") + '[' +
                   attributes.join(' ') + "] params " + QString::number(e.params.size());
    }
    return out.join(QStringLiteral("; "));
}

void checkShape(const QList<Element>& elements) {
    for (const Element& e : elements) {
        for (auto it = e.attributes.cbegin(); it != e.attributes.cend(); ++it)
            FUZZ_CHECK(!it.key().isEmpty() && it.key() == it.key().toLower(),
                       "attribute name" << it.key());
        FUZZ_CHECK(e.kind == Element::Kind::Object || e.params.isEmpty(), "a script with params");
    }
}

// Each element of the shorter reading must equal the one at the same place in the longer. An empty
// shorter list passes, so callers that expect elements check the count themselves. Passing the
// same two lists in both orders demands equality.
void checkPrefixOf(const QList<Element>& shorter, const QList<Element>& longer,
                   const QString& context) {
    bool prefix = shorter.size() <= longer.size();
    // The size comparison above starts the flag, so a shorter list that is really the longer one
    // never indexes past the end.
    for (qsizetype i = 0; prefix && i < shorter.size(); ++i)
        prefix = sameElement(shorter.at(i), longer.at(i));
    FUZZ_CHECK(prefix, context << "gives" << describe(shorter) << "but the longer text"
                               << describe(longer));
}

QList<qsizetype> cutPoints(const QString& text) {
    QList<qsizetype> cuts;
    if (text.size() <= kCutEverywhereUpTo) {
        // The full length is left out, because the caller compares these cuts with the reading of
        // the whole text.
        for (qsizetype i = 0; i < text.size(); ++i) cuts << i;
        return cuts;
    }
    // Each tag character or quote gives a cut before and after it: a '<' at 10 adds 10 and 11.
    // Sixteen such characters fill this half.
    for (qsizetype i = 0; i < text.size() && cuts.size() < kMostCuts / 2; ++i)
        if (text.at(i) == '<' || text.at(i) == '>' || text.at(i) == '\'' || text.at(i) == '"')
            cuts << i << i + 1;
    // For 200 characters the step is 200 / 32 = 6, giving cuts at 0, 6, up to 198. These also
    // reach text behind the last boundary taken above; a position listed twice is merely read
    // twice.
    const qsizetype step = std::max<qsizetype>(1, text.size() / (kMostCuts / 2));
    for (qsizetype i = 0; i < text.size(); i += step) cuts << i;
    return cuts;
}

// A value that can stand inside single quotes, as the program's own pages put
// an address or a setting there.
QString quotable(const QString& text) {
    // Only the single quote would end the value early, so angle brackets and double quotes stay in
    // and must come back as plain text.
    QString value = text.left(200);
    value.remove(QLatin1Char('\''));
    return value;
}

// The address must hold no single quote, while the tail may be any text, including unfinished
// tags.
void checkCataloguePage(const QString& address, const QString& tail) {
    const QString page = QStringLiteral(
                             "<body><script language='javascript' id='Script_data' "
                             "type='text/javascript' src='") +
                         address + QStringLiteral("' charset='gb2312'></script></body>");
    const QList<Element> elements = page_markup::completeElements(page);
    // The count is tested first, since at(0) needs an element to be there.
    FUZZ_CHECK(elements.size() == 1 && elements.at(0).kind == Element::Kind::Script,
               "the catalogue page gives" << describe(elements));
    const Element& script = elements.at(0);
    FUZZ_CHECK(script.attribute("src") == address,
               "the script's address" << script.attribute("src") << "instead of" << address);
    FUZZ_CHECK(script.attribute("charset") == QLatin1String("gb2312") &&
                   script.attribute("id") == QLatin1String("Script_data") &&
                   script.attribute("type") == QLatin1String("text/javascript") &&
                   script.attribute("language") == QLatin1String("javascript"),
               describe(elements));
    // Whatever is written after a finished page leaves its element in place.
    checkPrefixOf(elements, page_markup::completeElements(page + tail), "the catalogue page");
}

// Both values must be free of single quotes. The page mixes upper-case tags, unquoted attributes
// and a missing blank before scroll, and the reader has to cope with all of them.
void checkPlayerPage(const QString& url, const QString& mode) {
    const QStringList pieces = {
        QStringLiteral("<body onContextMenu='event.returnValue=false' leftmargin='0' "
                       "topmargin='0'scroll='no'>"),
        QStringLiteral("<OBJECT id=player height=420 width=420 classid=CLSID:6BF52A52><PARAM "
                       "NAME='URL' VALUE='") +
            url + QStringLiteral("'><PARAM NAME='uiMode' VALUE='") + mode +
            QStringLiteral("'><PARAM NAME='autoStart' VALUE='-1'></OBJECT>"),
        QStringLiteral("</body>"),
    };
    const QList<Element> elements = page_markup::completeElements(pieces.join(QString()));
    FUZZ_CHECK(elements.size() == 1 && elements.at(0).kind == Element::Kind::Object,
               "the player page gives" << describe(elements));
    const Element& object = elements.at(0);
    FUZZ_CHECK(object.attribute("id") == QLatin1String("player"), describe(elements));
    // Order matters in this comparison, and the param names must keep their case, unlike attribute
    // names.
    const QList<QPair<QString, QString>> expected = {
        {"URL", url}, {"uiMode", mode}, {"autoStart", "-1"}};
    FUZZ_CHECK(object.params == expected, "the player's parameters came back changed");
    // The nine characters chopped off are exactly "</OBJECT>", so the object has all its params
    // but no end tag.
    checkPrefixOf(page_markup::completeElements(pieces.at(0) + pieces.at(1).chopped(9)), elements,
                  "the object before its end tag");
    // Stricter than the prefix check, which would also accept the finished object here: nothing
    // may be reported until the end tag has arrived.
    FUZZ_CHECK(page_markup::completeElements(pieces.at(0) + pieces.at(1).chopped(9)).isEmpty(),
               "an object still open counts");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    const QList<Element> elements = page_markup::completeElements(text);
    checkShape(elements);
    // Both directions together require two readings of one text to be equal, so no state may carry
    // over between calls.
    checkPrefixOf(page_markup::completeElements(text), elements, "reading the text again");
    checkPrefixOf(elements, page_markup::completeElements(text), "reading the text again");
    for (qsizetype cut : cutPoints(text))
        checkPrefixOf(page_markup::completeElements(text.left(cut)), elements,
                      "the first " + QString::number(cut) + " characters");

    const QString value = quotable(text);
    checkCataloguePage(value, text);
    // Five characters split into two for the address and three for the mode; an empty value makes
    // both empty, and they must still come back as params.
    const qsizetype half = value.size() / 2;
    checkPlayerPage(value.left(half), value.mid(half));
    return 0;
}
