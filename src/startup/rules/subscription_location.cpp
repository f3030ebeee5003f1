#include "startup/rules/subscription_location.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "startup/rules/startup_rules.h"

namespace {

bool sameFolder(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

}  // namespace

bool isWritableFolder(const QString& dir) {
    const QByteArray native = QFile::encodeName(dir);
    if (native.isEmpty() || access(native.constData(), W_OK | X_OK) != 0) return false;
    QByteArray probe = native;
    if (!probe.endsWith('/')) probe += '/';
    probe += ".quorvane-write-test-XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) return false;
    close(fd);
    unlink(probe.constData());
    return true;
}

QString subscriptionFolderFor(const QString& appDir, const QString& userConfigDir,
                              const QString& installedBinDir) {
    if (!sameFolder(appDir, installedBinDir) && isWritableFolder(appDir)) return appDir;
    // When the folder cannot be made, the readers see every channel and Save
    // reports the write error; nothing is lost that was there.
    QDir().mkpath(userConfigDir);
    return appDirFrom(userConfigDir);
}
