#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include "catalogue/rules/channel_list.h"

// A channel name is text to read, not instructions for laying text out.
// Characters that only steer the layout or are drawn as nothing (bidi
// embeddings, overrides, isolates and marks, zero-width spaces and joiners,
// the byte order mark, soft hyphens, tag characters: Unicode's format
// characters) would let a catalogue show a name reversed, as the twin of
// another name, or as nothing. The catalogue read takes them out of every
// name, so what a list shows and what a lookup compares are the same text.
// The prepended concatenation marks (U+0600 and the like) are format
// characters that are drawn; they stay.
bool isLayoutCharacter(char32_t c);

// The name without its layout characters; every other character is kept, in order.
QString withoutLayoutCharacters(QStringView name);

// The same on UTF-8 text, a whole comma list at once (commas are not layout
// characters, so the parts stay where they are). Text holding none is
// returned as it is, shared rather than copied. Malformed UTF-8 is read as
// the lists read it (each bad sequence one replacement character).
QByteArray withoutLayoutCharacters(const QByteArray& utf8);

// The names list that the catalogue read makes of a variable's UTF-8 text:
// cut at every comma (as splitCatalogueText cuts), each name without its
// layout characters. A text of layout characters alone is one empty name,
// as an empty name between commas stays one.
ChannelList channelNamesOf(const QByteArray& utf8);
