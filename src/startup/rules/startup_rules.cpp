#include "startup/rules/startup_rules.h"

#include <QDir>
#include <QFileInfo>

QString appDirFrom(const QString& directory) {
    QString dir = QDir::fromNativeSeparators(directory);
    if (dir.endsWith(QLatin1Char('/'))) return dir;
    return dir + QLatin1Char('/');
}

bool isFirstRun(const QString& appDir) {
    QFileInfo info(subscriptionFilePath(appDir));
    return !(info.exists() && info.isFile() && !info.isHidden());
}
