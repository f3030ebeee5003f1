#pragma once

#include <QString>

// A recording of the corpus that tools/corpus/make-corpus makes in the build folder (made once,
// some seconds); empty when it cannot be made.
QString corpusRecording(const QString& name);
