#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// UTF-8 as text, every character kept: QString::fromUtf8 drops a byte order
// mark at the start, and a name may begin with U+FEFF. Each malformed
// sequence becomes one replacement character, as with fromUtf8.
QString textOfUtf8(QByteArrayView utf8);

// The elements of one catalogue list: the list's text in UTF-8 and where
// each element starts in it. A catalogue of 100 000 channels costs its text
// and four bytes a channel here; a string per element cost some 70 bytes
// more each (an allocation, its header, a slot in a list) and twice the
// bytes for the text of a stream address. Made once, then only read: the
// lists shown in the windows refer to their names in it.
class ListTexts {
public:
    // Cuts UTF-8 text at every ",": empty parts are kept (",a," gives three
    // parts) and the empty text gives no parts at all. The text is shared,
    // not copied.
    static std::shared_ptr<const ListTexts> fromCatalogueText(QByteArray utf8);
    // Elements as they are, commas and all.
    static std::shared_ptr<const ListTexts> fromElements(const QStringList& elements);

    // The longest text a list can hold (its offsets are 32-bit).
    static constexpr qsizetype kMaxTextBytes = qsizetype(0xFFFFFFF0u);

    qsizetype size() const { return qsizetype(starts_.size()) - 1; }
    QByteArrayView bytesAt(qsizetype index) const {
        const quint32 start = starts_[size_t(index)];
        return QByteArrayView(text_.constData() + start,
                              qsizetype(starts_[size_t(index) + 1] - 1 - start));
    }
    QString at(qsizetype index) const { return textOfUtf8(bytesAt(index)); }

private:
    ListTexts() = default;

    QByteArray text_;
    // Element i is text_[starts_[i], starts_[i + 1] - 1): one separator byte
    // follows every element, the last one included (as if it were there).
    std::vector<quint32> starts_{0};
};

// Where each distinct element of a list first occurs, found by its bytes: an
// open-addressing table of indices, four bytes a slot and at most two thirds
// full, where a hash of strings cost about fifty bytes an element. The hash
// takes a seed that differs from run to run (QHashSeed::globalSeed), so no
// catalogue can be written whose names all land in one slot.
class FirstIndexTable {
public:
    FirstIndexTable() = default;
    explicit FirstIndexTable(const ListTexts& texts);

    // The first index whose element has exactly these bytes; -1 when none.
    int find(const ListTexts& texts, QByteArrayView bytes) const;

private:
    size_t slotOf(QByteArrayView bytes) const;

    std::vector<qint32> slots_;  // -1: empty
    size_t mask_ = 0;
};
