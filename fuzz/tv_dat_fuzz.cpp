// The tv.dat reader on arbitrary bytes: whatever the file holds, the selection
// obeys the index rules, depends on the bound only by cutting off the indices
// above it, reads the same from a file as from memory and from any line
// ending, and survives being written out and read back.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "fuzz_check.h"
#include "subscriptions/tv_dat.h"

namespace {

// From an absent catalogue (0) to the largest; the small ones are where
// off-by-one faults show, the large ones exercise every index a file can hold.
constexpr int kBounds[] = {INT_MIN, -1, 0, 1, 2, 3, 7, 100, 32767, 32768, 100000, INT_MAX};

bool sameSelection(const ChannelSelection& a, const ChannelSelection& b) {
    return a.everyChannel == b.everyChannel && a.indices == b.indices;
}

QString describe(const ChannelSelection& s) {
    if (s.everyChannel) return QStringLiteral("every channel");
    QStringList parts;
    for (int i : s.indices) parts << QString::number(i);
    return QStringLiteral("chosen {") + parts.join(',') + '}';
}

// Files cost far more than parsing, so the file reader is compared on a few
// of the bounds only.
constexpr int kFileBounds[] = {0, 7, INT_MAX};

// One file per process, rewritten for every input, so the file reader sees
// exactly the bytes the in-memory reader sees.
const QString& scratchFile() {
    static const QString path = [] {
        const QString dir =
            QDir::temp().filePath(QStringLiteral("quorvane-fuzz-tv-dat-%1").arg(::getpid()));
        QDir().mkpath(dir);
        std::atexit([] {
            QDir(QDir::temp().filePath(QStringLiteral("quorvane-fuzz-tv-dat-%1").arg(::getpid())))
                .removeRecursively();
        });
        return dir + QStringLiteral("/tv.dat");
    }();
    return path;
}

void writeScratch(const QByteArray& bytes) {
    QFile file(scratchFile());
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), scratchFile());
    FUZZ_CHECK(file.write(bytes) == bytes.size(), scratchFile());
}

QByteArray asWritten(const std::vector<int>& indices) {
    QByteArray out = formatSubscriptionValue(-1);
    for (int i : indices) out += formatSubscriptionValue(i);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    const ChannelSelection widest = parseChannelSelection(bytes, INT_MAX);

    writeScratch(bytes);
    QByteArray lfOnly = bytes;
    lfOnly.replace("\r\n", "\n");
    QByteArray crOnly = bytes;
    crOnly.replace("\r\n", "\r");

    for (int upper : kBounds) {
        const ChannelSelection s = parseChannelSelection(bytes, upper);
        FUZZ_CHECK(!s.everyChannel || s.indices.empty(), describe(s));
        FUZZ_CHECK(s.everyChannel == widest.everyChannel, "the mode line ignores the bound");
        for (int i : s.indices)
            FUZZ_CHECK(i >= 1 && i <= upper, "index " << i << " accepted with bound " << upper);

        // A smaller bound only drops the indices above it, keeping order and duplicates.
        std::vector<int> expected;
        for (int i : widest.indices)
            if (i <= upper) expected.push_back(i);
        FUZZ_CHECK(s.indices == expected, describe(s) << "with bound" << upper);

        if (std::find(std::begin(kFileBounds), std::end(kFileBounds), upper) !=
            std::end(kFileBounds)) {
            const ChannelSelection fromFile = readChannelSelection(scratchFile(), upper);
            FUZZ_CHECK(sameSelection(fromFile, s),
                       describe(fromFile) << "from the file," << describe(s) << "from memory");
        }

        // Files edited by hand on any system read alike.
        const ChannelSelection lf = parseChannelSelection(lfOnly, upper);
        FUZZ_CHECK(sameSelection(lf, s), describe(lf) << "with LF line ends," << describe(s));
        const ChannelSelection cr = parseChannelSelection(crOnly, upper);
        FUZZ_CHECK(sameSelection(cr, s), describe(cr) << "with CR line ends," << describe(s));

        // What the writers would store for this selection reads back the same.
        if (!s.everyChannel) {
            const ChannelSelection back = parseChannelSelection(asWritten(s.indices), upper);
            FUZZ_CHECK(sameSelection(back, s), describe(back) << "read back," << describe(s));
        }
    }
    return 0;
}
