/*
 * Runs the corpus script to its end on each call, passing its output through, then looks up the
 * named recording.
 */
#include "corpus.h"

#include <QFileInfo>
#include <QProcess>
#include <cstdio>

QString corpusRecording(const QString& name) {
    const QString folder = QStringLiteral(QUORVANE_BINARY_DIR "/corpus");
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedChannels);
    make.start(QStringLiteral(QUORVANE_SOURCE_DIR "/tools/corpus/make-corpus"),
               {folder, QStringLiteral(QUORVANE_BINARY_DIR "/quorvane-ts-repes")});
    // waitForFinished is also false when the script could not start, so that case ends here too.
    if (!make.waitForFinished(600000) || make.exitCode() != 0) {
        std::fprintf(stderr, "bench: the corpus could not be made\n");
        return {};
    }
    const QString file = folder + QLatin1Char('/') + name;
    return QFileInfo::exists(file) ? file : QString();
}
