#pragma once

#include <QString>

// The program directory with exactly one trailing separator, so that
// AppDir + "tv.dat" names the file in the program's folder whatever the
// current directory is (and the root stays "/", not "//").
QString appDirFrom(const QString& directory);

// The subscription file's full name inside the folder that holds it (the
// program directory, or the one subscriptionFolderFor chose instead).
inline QString subscriptionFilePath(const QString& appDir) {
    return appDir + QStringLiteral("tv.dat");
}

// A first run is any start without an ordinary, visible file named tv.dat in
// the folder that holds it: a folder of that name, a hidden entry or a failing
// test all count as a first run.
bool isFirstRun(const QString& appDir);

// Where tv.dat is read from. Saves go to dataDir (the folder start-up chose
// for tv.dat), and its copy is read once it exists. Until then a program
// folder that may not be written to (so dataDir is another folder) may still
// hold a tv.dat of its own, put there with the program: that one is read, so
// the user's choice is neither lost nor asked for again.
QString subscriptionFileToRead(const QString& dataDir, const QString& appDir);

// A first run when neither of the two places above holds tv.dat.
bool isFirstRun(const QString& dataDir, const QString& appDir);
