#include "subscriptions/tv_dat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "catalogue/rules/channel_list.h"
#include "subscriptions/save_temp_file.h"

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

// Cuts a file fed in pieces into lines at CR LF, LF or a lone CR, so files
// edited by hand on any system read alike, and drops a UTF-8 byte-order mark
// at the very start (text editors write one). A line longer than any value
// with generous blanks is a bad line; it is not kept whole, so a file with no
// line ends costs no more memory than a short one.
class LineScanner {
public:
    static constexpr qsizetype kLongestLine = 4096;

    // onLine(std::optional<QByteArrayView>) gets each line (nullopt: too long)
    // and returns false to stop reading.
    template <typename OnLine>
    bool feed(QByteArrayView piece, OnLine&& onLine) {
        if (atStart_) {
            const QByteArrayView bom("\xEF\xBB\xBF");
            if (startBytes_.isEmpty() && piece.size() >= bom.size()) {
                atStart_ = false;
                if (piece.startsWith(bom)) piece = piece.sliced(bom.size());
                return scan(piece, onLine);
            }
            // The mark may arrive split over pieces; hold back until it is known.
            startBytes_.append(piece.toByteArray());
            if (startBytes_.size() < bom.size() && bom.startsWith(startBytes_)) return true;
            atStart_ = false;
            QByteArray start = std::move(startBytes_);
            QByteArrayView rest(start);
            if (rest.startsWith(bom)) rest = rest.sliced(bom.size());
            return scan(rest, onLine);
        }
        return scan(piece, onLine);
    }

    template <typename OnLine>
    void finish(OnLine&& onLine) {
        if (atStart_) {
            atStart_ = false;
            QByteArray start = std::move(startBytes_);
            if (!scan(QByteArrayView(start), onLine)) return;
        }
        if (overlong_)
            onLine(std::optional<QByteArrayView>());
        else if (!carry_.isEmpty())
            onLine(std::optional<QByteArrayView>(carry_));
        carry_.clear();
        overlong_ = false;
    }

private:
    template <typename OnLine>
    bool scan(QByteArrayView piece, OnLine& onLine) {
        qsizetype start = 0;
        for (qsizetype i = 0; i < piece.size(); ++i) {
            const char c = piece[i];
            if (c != '\r' && c != '\n') continue;
            if (c == '\n' && afterCr_ && i == 0 && carry_.isEmpty() && !overlong_) {
                // The LF of a CR LF that was cut between two pieces.
                afterCr_ = false;
                start = 1;
                continue;
            }
            afterCr_ = false;
            if (!deliver(piece.sliced(start, i - start), onLine)) return false;
            if (c == '\r') {
                if (i + 1 < piece.size()) {
                    if (piece[i + 1] == '\n') ++i;
                } else {
                    afterCr_ = true;
                }
            }
            start = i + 1;
        }
        if (start < piece.size()) {
            afterCr_ = false;
            append(piece.sliced(start));
        }
        return true;
    }

    template <typename OnLine>
    bool deliver(QByteArrayView tail, OnLine& onLine) {
        bool go;
        if (overlong_ || carry_.size() + tail.size() > kLongestLine) {
            go = onLine(std::optional<QByteArrayView>());
        } else if (carry_.isEmpty()) {
            go = onLine(std::optional<QByteArrayView>(tail));
        } else {
            carry_.append(tail);
            go = onLine(std::optional<QByteArrayView>(carry_));
        }
        carry_.clear();
        overlong_ = false;
        return go;
    }

    void append(QByteArrayView part) {
        if (overlong_) return;
        if (carry_.size() + part.size() > kLongestLine) {
            overlong_ = true;
            carry_.clear();
            return;
        }
        carry_.append(part);
    }

    bool atStart_ = true;
    QByteArray startBytes_;
    QByteArray carry_;
    bool overlong_ = false;
    bool afterCr_ = false;
};

// Applies the reading rules to the lines and hands each accepted index on.
template <typename OnIndex>
class SelectionRules {
public:
    SelectionRules(int upperBound, OnIndex onIndex) : upper_(upperBound), onIndex_(onIndex) {}

    // False once the rest of the file does not matter.
    bool line(std::optional<QByteArrayView> line) {
        std::optional<int> value = line ? parseValueLine(*line) : std::nullopt;
        if (first_) {
            first_ = false;
            // A missing or unreadable mode value counts as 0: every channel.
            everyChannel_ = !value || *value >= 0;
            return !everyChannel_;
        }
        if (value && IndexRules::acceptedSubscription(*value, upper_)) onIndex_(*value);
        return true;
    }
    bool everyChannel() const { return everyChannel_; }

private:
    int upper_;
    OnIndex onIndex_;
    bool first_ = true;
    bool everyChannel_ = true;
};

template <typename OnIndex>
bool readSelection(QByteArrayView content, int upperBound, OnIndex onIndex) {
    SelectionRules<OnIndex> rules(upperBound, onIndex);
    auto onLine = [&rules](std::optional<QByteArrayView> line) { return rules.line(line); };
    LineScanner scanner;
    if (scanner.feed(content, onLine)) scanner.finish(onLine);
    return rules.everyChannel();
}

// Reads the file in pieces; false when it cannot be opened as a file.
template <typename OnIndex>
std::optional<bool> readSelectionFile(const QString& path, int upperBound, OnIndex onIndex) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    SelectionRules<OnIndex> rules(upperBound, onIndex);
    auto onLine = [&rules](std::optional<QByteArrayView> line) { return rules.line(line); };
    LineScanner scanner;
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(piece.data(), piece.size());
        if (n <= 0) {
            scanner.finish(onLine);
            break;
        }
        if (!scanner.feed(QByteArrayView(piece.constData(), n), onLine)) break;
    }
    return rules.everyChannel();
}

// Collects distinct indices with their counts.
class Tally {
public:
    void add(int index) {
        // Files that list a channel many times tend to list it in runs.
        if (!counts_.empty() && counts_[lastSlot_].index == index) {
            ++counts_[lastSlot_].count;
            return;
        }
        auto it = slots_.constFind(index);
        if (it != slots_.constEnd()) {
            lastSlot_ = size_t(it.value());
            ++counts_[lastSlot_].count;
            return;
        }
        lastSlot_ = counts_.size();
        slots_.insert(index, int(counts_.size()));
        counts_.push_back({index, 1});
    }
    std::vector<IndexCount> take() { return std::move(counts_); }

private:
    QHash<int, int> slots_;
    std::vector<IndexCount> counts_;
    size_t lastSlot_ = 0;
};

WriteResult failure(int error) {
    return {false, error, QString::fromLocal8Bit(std::strerror(error))};
}

// Where a write really goes: the file a symbolic link names (the link itself
// stays), else the path itself.
QByteArray writeTarget(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        // A link to a file not yet there: the file it names.
        return QFile::encodeName(canonical.isEmpty() ? info.symLinkTarget() : canonical);
    }
    return QFile::encodeName(path);
}

// The superuser may write any file, but a file its owner made read-only is
// one the user protected against writes; an editor run as root asks before
// overwriting it, and a program that cannot ask leaves it alone.
int writeRefusal(const QByteArray& target, const struct stat& existing) {
    if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        return errno == ENOENT ? 0 : errno;
    if (::geteuid() == 0 && (existing.st_mode & S_IWUSR) == 0) return EACCES;
    return 0;
}

// Writes pieces to a file descriptor, keeping the first error.
class FileWriter {
public:
    explicit FileWriter(int fd) : fd_(fd) { buffer_.reserve(kPiece); }
    void add(QByteArrayView bytes) {
        buffer_.append(bytes);
        if (buffer_.size() >= kPiece) flush();
    }
    void flush() {
        const char* data = buffer_.constData();
        qsizetype left = buffer_.size();
        while (left > 0 && error_ == 0) {
            ssize_t n = ::write(fd_, data, size_t(left));
            if (n < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                break;
            }
            data += n;
            left -= n;
        }
        buffer_.clear();
    }
    int error() const { return error_; }

private:
    static constexpr qsizetype kPiece = 1 << 16;
    int fd_;
    int error_ = 0;
    QByteArray buffer_;
};

// What may stand where the file goes: a regular file (replaced) or nothing
// (created). A folder, a device, a FIFO or a socket is left as it is: renaming
// over it would turn a device node into a file (as root, a link to /dev/zero
// would replace /dev/zero), and writing into it is no save either.
int placeRefusal(const QByteArray& target, struct stat& existing, bool& exists) {
    exists = false;
    if (::stat(target.constData(), &existing) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(existing.st_mode)) return EISDIR;
    if (!S_ISREG(existing.st_mode)) return EPERM;
    exists = true;
    return writeRefusal(target, existing);
}

// Writes the file next to its final place and renames it over the old one,
// so that a failure (full disk, missing folder) leaves the old file whole.
template <typename Produce>
WriteResult replaceFile(const QString& path, Produce produce) {
    const QByteArray target = writeTarget(path);
    struct stat existing {};
    bool exists = false;
    if (int refused = placeRefusal(target, existing, exists)) return failure(refused);

    SaveTempFile temp;
    if (!temp.create(target)) return failure(errno);
    const int fd = temp.fd();

    if (exists) {
        // The replacement is the same file to everyone: same owner (where we
        // may give it), same permissions.
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
            // Only a privileged user may give a file away; otherwise the copy
            // stays this user's, which is no reason to refuse the save.
            [[maybe_unused]] const int given = ::fchown(fd, existing.st_uid, existing.st_gid);
        }
        ::fchmod(fd, existing.st_mode & 07777);
    } else {
        // mkstemp creates the file for its owner only; a subscription file is
        // an ordinary one.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }

    FileWriter writer(fd);
    produce(writer);
    writer.flush();
    int error = writer.error();
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (const int closed = temp.closeForWriting(); error == 0) error = closed;
    if (error == 0) error = temp.renameOver(target);
    // On failure the temporary file goes with `temp`.
    if (error != 0) return failure(error);
    return WriteResult::success();
}

}  // namespace

qint64 CountedSelection::total() const {
    qint64 sum = 0;
    for (const IndexCount& c : counts) sum += c.count;
    return sum;
}

QByteArray formatSubscriptionValue(int value) {
    QByteArray out(value < 0 ? "-" : " ");
    out += QByteArray::number(value < 0 ? -qint64(value) : qint64(value));
    out += " \r\n";
    return out;
}

ChannelSelection parseChannelSelection(const QByteArray& content, int upperBound) {
    ChannelSelection selection;
    selection.everyChannel = readSelection(
        content, upperBound, [&selection](int index) { selection.indices.push_back(index); });
    return selection;
}

ChannelSelection readChannelSelection(const QString& path, int upperBound) {
    ChannelSelection selection;
    const std::optional<bool> every = readSelectionFile(
        path, upperBound, [&selection](int index) { selection.indices.push_back(index); });
    if (!every) return {};
    selection.everyChannel = *every;
    return selection;
}

CountedSelection parseCountedSelection(const QByteArray& content, int upperBound) {
    Tally tally;
    CountedSelection selection;
    selection.everyChannel =
        readSelection(content, upperBound, [&tally](int index) { tally.add(index); });
    selection.counts = tally.take();
    return selection;
}

CountedSelection readCountedSelection(const QString& path, int upperBound) {
    Tally tally;
    const std::optional<bool> every =
        readSelectionFile(path, upperBound, [&tally](int index) { tally.add(index); });
    if (!every) return {};
    CountedSelection selection;
    selection.everyChannel = *every;
    selection.counts = tally.take();
    return selection;
}

WriteResult writeEveryChannel(const QString& path) {
    return replaceFile(path, [](FileWriter& out) { out.add(formatSubscriptionValue(0)); });
}

WriteResult writeChosenSet(const QString& path, const std::vector<int>& indices) {
    return replaceFile(path, [&indices](FileWriter& out) {
        out.add(formatSubscriptionValue(-1));
        for (int index : indices) out.add(formatSubscriptionValue(index));
    });
}

WriteResult writeChosenCounts(const QString& path, const std::vector<IndexCount>& counts) {
    return replaceFile(path, [&counts](FileWriter& out) {
        out.add(formatSubscriptionValue(-1));
        for (const IndexCount& c : counts) {
            const QByteArray line = formatSubscriptionValue(c.index);
            for (qint64 i = 0; i < c.count; ++i) out.add(line);
        }
    });
}
