#pragma once

#include <QByteArray>
#include <QDebug>
#include <QString>
#include <cstdlib>

// A broken property is as much a finding as a crash: print what was expected
// and abort, so libFuzzer keeps the input and the plain driver fails.
#define FUZZ_CHECK(condition, what)                                                       \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            qCritical().noquote() << "property broken:" << #condition << "at" << __FILE__ \
                                  << __LINE__ << "--" << what;                            \
            std::abort();                                                                 \
        }                                                                                 \
    } while (false)

// Entry point every target defines; the libFuzzer runtime or the plain driver calls it.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size);

inline QByteArray fuzzBytes(const unsigned char* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}
