#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// The few elements of page markup that the browser control acts on. The
// program writes its pages itself, so this knows only body, script, OBJECT and
// PARAM; everything else is skipped.
namespace page_markup {

struct Element {
    enum class Kind { Script, Object };
    Kind kind = Kind::Script;
    // Attribute names in lower case, values as written (quotes removed).
    QHash<QString, QString> attributes;
    // OBJECT only: its PARAM children, NAME and VALUE as written, in order.
    QList<QPair<QString, QString>> params;

    QString attribute(const QString& lowerName) const { return attributes.value(lowerName); }
};

// The elements of markup that are complete (their end tag has been seen), in
// page order. An element still open at the end of the text is left out, so a
// longer text that starts with the same markup gives the same elements first.
QList<Element> completeElements(const QString& markup);

}  // namespace page_markup
