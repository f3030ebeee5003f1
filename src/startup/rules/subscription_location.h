#pragma once

#include <QString>

// Where tv.dat lives. A copied, portable program keeps its own tv.dat beside
// itself; an installed one, whose folder (/usr/bin) the user may not write,
// keeps it in the user's configuration folder instead. Start-up decides once
// and the first-run test, every reader and every writer use that one folder.
//
// appDir: the program folder (AppDir); userConfigDir: the user's
// configuration folder for this program, made when it is chosen and missing;
// installedBinDir: the folder an installation puts the program in. A program
// found there always uses the configuration folder, so that not even root's
// run of an installed program leaves a tv.dat among the system's programs.
// The result ends in exactly one separator, like AppDir.
QString subscriptionFolderFor(const QString& appDir, const QString& userConfigDir,
                              const QString& installedBinDir);

// Whether this process may create files in the folder. Asks access() first,
// then makes and removes a real file: the permission bits alone do not tell
// (root passes access() on a 0555 folder; a read-only mount or an ACL can
// refuse what the bits allow).
bool isWritableFolder(const QString& dir);
