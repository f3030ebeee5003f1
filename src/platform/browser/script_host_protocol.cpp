/*
 * Turns script lists and run results into flat byte buffers and back, for the two ends of the
 * helper's pipes. Encoders append length-prefixed frames in a fixed order, and the matching
 * decoder must read them in that same order, since frames carry no tag saying what they are.
 * Decoding runs through one FrameReader whose position moves past each frame as it is accepted. A
 * bad frame, a bad count or bytes left over make the whole decode return nothing, so callers never
 * get a partial list or result.
 */
#include "platform/browser/script_host_protocol.h"

#include <QByteArrayView>
#include <QStringDecoder>

namespace script_host_protocol {

namespace {

// Twelve digits give at most 999999999999, so the digit loops below cannot overflow a 64-bit
// integer.
constexpr qsizetype kMaxLengthDigits = 12;
constexpr QByteArrayView kOwnNetwork("own-network");
constexpr QByteArrayView kSharedNetwork("shared-network");

void appendFrame(QByteArray& out, QByteArrayView bytes) {
    out += QByteArray::number(bytes.size());
    out += '\n';
    out += bytes;
}

// The length counts UTF-8 bytes, not characters: a lone "é" is sent with length 2.
void appendText(QByteArray& out, const QString& text) {
    appendFrame(out, QByteArrayView(text.toUtf8()));
}

// Reads frames off the front of a buffer; any malformed length ends the reading.
class FrameReader {
public:
    explicit FrameReader(const QByteArray& bytes) : bytes_(bytes) {}

    // With "5\nhello" at position 0 the line feed is at 1, the bytes start at 2 and the position
    // ends at 7. A length of 0 gives an empty view, which is still a frame and distinct from the
    // empty optional of a failure. The view points into the buffer, so it must not outlive it.
    std::optional<QByteArrayView> next() {
        const qsizetype newline = bytes_.indexOf('\n', pos_);
        if (newline < 0 || newline == pos_ || newline - pos_ > kMaxLengthDigits) return {};
        qint64 length = 0;
        for (qsizetype i = pos_; i < newline; ++i) {
            const char c = bytes_[i];
            if (c < '0' || c > '9') return {};
            length = length * 10 + (c - '0');
        }
        const qsizetype start = newline + 1;
        // Compared with what remains after the line feed, so a length running past the end is
        // refused before the position moves.
        if (length > bytes_.size() - start) return {};
        pos_ = start + length;
        return QByteArrayView(bytes_).sliced(start, length);
    }

    std::optional<QString> nextText() {
        const auto frame = next();
        if (!frame) return {};
        return QString::fromUtf8(*frame);
    }

    std::optional<qsizetype> nextCount() {
        const auto frame = next();
        if (!frame || frame->isEmpty() || frame->size() > kMaxLengthDigits) return {};
        qsizetype count = 0;
        for (const char c : *frame) {
            if (c < '0' || c > '9') return {};
            count = count * 10 + (c - '0');
        }
        // Every entry takes at least two bytes per frame; more cannot be in the buffer.
        if (count > bytes_.size()) return {};
        return count;
    }

    bool atEnd() const { return pos_ == bytes_.size(); }

private:
    const QByteArray& bytes_;
    qsizetype pos_ = 0;
};

// Malformed UTF-8 made well-formed, each bad sequence one replacement
// character; a leading U+FEFF is a character of the text and stays
// (QString::fromUtf8 would drop it).
QByteArray wellFormed(QByteArrayView utf8) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    return QString(decoder.decode(utf8)).toUtf8();
}

}  // namespace

QByteArray encodeRequest(const QList<script_runner::Source>& sources) {
    QByteArray out;
    appendFrame(out, QByteArrayView(QByteArray::number(sources.size())));
    for (const script_runner::Source& source : sources) {
        appendText(out, source.name);
        appendText(out, source.text);
    }
    return out;
}

std::optional<QList<script_runner::Source>> decodeRequest(const QByteArray& bytes) {
    FrameReader reader(bytes);
    const auto count = reader.nextCount();
    if (!count) return {};
    QList<script_runner::Source> sources;
    for (qsizetype i = 0; i < *count; ++i) {
        auto name = reader.nextText();
        if (!name) return {};
        auto text = reader.nextText();
        if (!text) return {};
        // The name travels first, but Source takes its text first.
        sources.append({std::move(*text), std::move(*name)});
    }
    // Bytes after the last announced entry mean the count and the content disagree.
    if (!reader.atEnd()) return {};
    return sources;
}

QByteArray encodeAnswer(const script_runner::RunResult& result) {
    QByteArray out;
    appendFrame(out, result.ok ? QByteArrayView("ok") : QByteArrayView("error"));
    appendFrame(out, result.sharedNetwork ? kSharedNetwork : kOwnNetwork);
    if (!result.ok) {
        appendText(out, result.error);
        return out;
    }
    appendFrame(out, QByteArrayView(QByteArray::number(result.globals.size())));
    // The order of the globals does not matter, as the decoder files each under its name; a
    // repeated name would keep the last value.
    for (auto it = result.globals.constBegin(); it != result.globals.constEnd(); ++it) {
        appendText(out, it.key());
        appendFrame(out, QByteArrayView(it.value()));
    }
    return out;
}

std::optional<script_runner::RunResult> decodeAnswer(const QByteArray& bytes) {
    FrameReader reader(bytes);
    const auto status = reader.next();
    if (!status) return {};
    const auto network = reader.next();
    if (!network || (*network != kOwnNetwork && *network != kSharedNetwork)) return {};
    script_runner::RunResult result;
    result.sharedNetwork = *network == kSharedNetwork;
    if (*status == QByteArrayView("error")) {
        const auto reason = reader.nextText();
        if (!reason || !reader.atEnd()) return {};
        result.error = *reason;
        return result;
    }
    // Checked before the count, so an unknown status is never read as a success.
    if (*status != QByteArrayView("ok")) return {};
    const auto count = reader.nextCount();
    if (!count) return {};
    for (qsizetype i = 0; i < *count; ++i) {
        auto name = reader.nextText();
        if (!name) return {};
        const auto value = reader.next();
        if (!value) return {};
        // Kept as sent, once it is known to be text: what the helper sends
        // is the helper's, and equal texts must have equal bytes.
        result.globals.insert(std::move(*name),
                              value->isValidUtf8() ? value->toByteArray() : wellFormed(*value));
    }
    if (!reader.atEnd()) return {};
    result.ok = true;
    return result;
}

}  // namespace script_host_protocol
