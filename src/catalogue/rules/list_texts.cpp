/*
 * Keeps a list as one UTF-8 buffer with element offsets, and finds elements through a hash table
 * that stores only indices. Both factories leave one more offset than there are elements, which
 * size and bytesAt rely on. The table holds no text, so find must be given the ListTexts it was
 * built from.
 */
#include "catalogue/rules/list_texts.h"

#include <QHash>
#include <QHashSeed>
#include <QStringDecoder>
#include <cstring>

QString textOfUtf8(QByteArrayView utf8) {
    // Stateless makes a sequence cut off at the end count as malformed instead of being held back
    // for a further call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

std::shared_ptr<const ListTexts> ListTexts::fromCatalogueText(QByteArray utf8) {
    std::shared_ptr<ListTexts> texts(new ListTexts);
    if (utf8.isEmpty()) return texts;
    const qsizetype parts = utf8.count(',') + 1;
    texts->starts_.reserve(size_t(parts) + 1);
    const char* const begin = utf8.constData();
    const char* const end = begin + utf8.size();
    for (const char* p = begin; p < end;) {
        const void* comma = memchr(p, ',', size_t(end - p));
        if (!comma) break;
        p = static_cast<const char*>(comma) + 1;
        texts->starts_.push_back(quint32(p - begin));
    }
    // The extra 1 stands for a comma after the last element: ",a," gives starts 0, 1, 3, 4, so the
    // last part is empty. The size must be read before the move below.
    texts->starts_.push_back(quint32(utf8.size() + 1));
    texts->text_ = std::move(utf8);
    return texts;
}

std::shared_ptr<const ListTexts> ListTexts::fromElements(const QStringList& elements) {
    std::shared_ptr<ListTexts> texts(new ListTexts);
    texts->starts_.reserve(size_t(elements.size()) + 1);
    for (const QString& element : elements) {
        texts->text_ += element.toUtf8();
        texts->text_ += ',';
        texts->starts_.push_back(quint32(texts->text_.size()));
    }
    return texts;
}

FirstIndexTable::FirstIndexTable(const ListTexts& texts) {
    const size_t count = size_t(texts.size());
    if (count == 0) return;
    // A power of two lets mask_ wrap the probe, and the spare slots guarantee an empty one that
    // ends it. Six elements need 9 slots and get 16.
    size_t capacity = 8;
    while (capacity < count + count / 2) capacity *= 2;
    slots_.assign(capacity, -1);
    mask_ = capacity - 1;
    for (size_t i = 0; i < count; ++i) {
        const QByteArrayView bytes = texts.bytesAt(qsizetype(i));
        for (size_t slot = slotOf(bytes);; slot = (slot + 1) & mask_) {
            const qint32 held = slots_[slot];
            if (held < 0) {
                slots_[slot] = qint32(i);
                break;
            }
            if (texts.bytesAt(held) == bytes) break;  // an earlier copy stays first
        }
    }
}

int FirstIndexTable::find(const ListTexts& texts, QByteArrayView bytes) const {
    // A table of no elements has no slots, so probing it would read out of range.
    if (slots_.empty()) return -1;
    for (size_t slot = slotOf(bytes);; slot = (slot + 1) & mask_) {
        const qint32 held = slots_[slot];
        if (held < 0) return -1;
        if (texts.bytesAt(held) == bytes) return held;
    }
}

size_t FirstIndexTable::slotOf(QByteArrayView bytes) const {
    return size_t(qHash(bytes, QHashSeed::globalSeed())) & mask_;
}
