/*
 * Finds tv.dat by plain string joining, so the folders tested here must already end in a
 * separator, as appDirFrom leaves them.
 */
#include "startup/rules/startup_rules.h"

#include <QDir>
#include <QFileInfo>

QString appDirFrom(const QString& directory) {
    QString dir = QDir::fromNativeSeparators(directory);
    if (dir.endsWith(QLatin1Char('/'))) return dir;
    return dir + QLatin1Char('/');
}

bool isFirstRun(const QString& appDir) {
    // The tests follow a symbolic link, so a dangling link named tv.dat counts as a first run.
    QFileInfo info(subscriptionFilePath(appDir));
    return !(info.exists() && info.isFile() && !info.isHidden());
}

QString subscriptionFileToRead(const QString& dataDir, const QString& appDir) {
    // Once a save has put a file in dataDir, this condition fails and that copy is read from then
    // on.
    if (dataDir != appDir && isFirstRun(dataDir) && !isFirstRun(appDir))
        return subscriptionFilePath(appDir);
    return subscriptionFilePath(dataDir);
}

bool isFirstRun(const QString& dataDir, const QString& appDir) {
    return isFirstRun(dataDir) && (dataDir == appDir || isFirstRun(appDir));
}
