#include "subscriptions/tv_dat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "catalogue/rules/channel_list.h"

namespace {

// A line counts as a value only when, blanks aside, it is exactly one whole
// number (an optional sign and decimal digits) that fits in 32 bits. Lines
// with a fraction, several values or anything else are bad lines: no writer
// produces them, and guessing which part was meant could subscribe the user
// to a channel they never chose. Values beyond the 16-bit range are kept:
// catalogues of 100 000 channels exist, and their high indices must read back.
std::optional<int> parseValueLine(QByteArrayView line) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!line.isEmpty() && isBlank(line.front())) line = line.sliced(1);
    while (!line.isEmpty() && isBlank(line.back())) line.chop(1);
    if (line.isEmpty()) return std::nullopt;

    bool negative = false;
    if (line.front() == '-' || line.front() == '+') {
        negative = line.front() == '-';
        line = line.sliced(1);
    }
    if (line.isEmpty() || line.size() > 10) return std::nullopt;
    qint64 value = 0;
    for (char c : line) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

// Splits at CR LF, LF or a lone CR, so files edited by hand on any system read alike.
std::vector<QByteArrayView> splitLines(const QByteArray& content) {
    std::vector<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < content.size(); ++i) {
        char c = content.at(i);
        if (c != '\r' && c != '\n') continue;
        lines.emplace_back(content.constData() + start, i - start);
        if (c == '\r' && i + 1 < content.size() && content.at(i + 1) == '\n') ++i;
        start = i + 1;
    }
    if (start < content.size())
        lines.emplace_back(content.constData() + start, content.size() - start);
    return lines;
}

WriteResult failure(int error) {
    return {false, error, QString::fromLocal8Bit(std::strerror(error))};
}

// Writes the file next to its final place and renames it over the old one,
// so that a failure (full disk, missing folder) leaves the old file whole.
WriteResult replaceFile(const QString& path, const QByteArray& content) {
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return failure(errno);

    // mkstemp creates the file for its owner only; a subscription file is an
    // ordinary one, readable as the old one was.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);

    const char* data = content.constData();
    qsizetype left = content.size();
    int error = 0;
    while (left > 0) {
        ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        data += n;
        left -= n;
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.constData(), target.constData()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.constData());
        return failure(error);
    }
    return {};
}

}  // namespace

QByteArray formatSubscriptionValue(int value) {
    QByteArray out(value < 0 ? "-" : " ");
    out += QByteArray::number(value < 0 ? -qint64(value) : qint64(value));
    out += " \r\n";
    return out;
}

ChannelSelection parseChannelSelection(const QByteArray& content, int upperBound) {
    const auto lines = splitLines(content);
    ChannelSelection selection;
    // A missing or unreadable mode value counts as 0: every channel.
    std::optional<int> mode = lines.empty() ? std::nullopt : parseValueLine(lines.front());
    if (!mode || *mode >= 0) return selection;

    selection.everyChannel = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::optional<int> index = parseValueLine(lines[i]);
        if (index && IndexRules::acceptedSubscription(*index, upperBound))
            selection.indices.push_back(*index);
    }
    return selection;
}

ChannelSelection readChannelSelection(const QString& path, int upperBound) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return {};
    return parseChannelSelection(file.readAll(), upperBound);
}

WriteResult writeEveryChannel(const QString& path) {
    return replaceFile(path, formatSubscriptionValue(0));
}

WriteResult writeChosenSet(const QString& path, const std::vector<int>& indices) {
    QByteArray content = formatSubscriptionValue(-1);
    for (int index : indices) content += formatSubscriptionValue(index);
    return replaceFile(path, content);
}
