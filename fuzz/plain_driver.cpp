// Stands in for libFuzzer where clang is missing: runs each input file once,
// so the starting corpus and every kept crash are still checked by the build
// at hand. Arguments are files or folders of files, as libFuzzer takes them;
// options (arguments starting with '-') are accepted and ignored.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "fuzz_check.h"

namespace {

int runFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray bytes = file.readAll();
    std::fprintf(stderr, "Running: %s\n", qPrintable(path));
    LLVMFuzzerTestOneInput(reinterpret_cast<const unsigned char*>(bytes.constData()),
                           size_t(bytes.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int failures = 0;
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith('-')) continue;
        const QFileInfo info(argument);
        if (info.isDir()) {
            const QFileInfoList files = QDir(argument).entryInfoList(QDir::Files, QDir::Name);
            for (const QFileInfo& file : files) {
                if (file.fileName().startsWith('.')) continue;
                failures += runFile(file.filePath());
                ++inputs;
            }
        } else {
            failures += runFile(argument);
            ++inputs;
        }
    }
    std::fprintf(stderr, "Done %d inputs\n", inputs);
    return failures == 0 ? 0 : 1;
}
