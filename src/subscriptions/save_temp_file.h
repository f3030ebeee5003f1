#pragma once

#include <QByteArray>
#include <QString>

// The file a save writes before it is renamed over tv.dat. It is made beside
// its final place as "<name>.saving-XXXXXX" and held under an advisory lock
// until the rename is done, so a save that was killed half-way (its lock dies
// with it) can be told apart from one another copy of the program is writing.
class SaveTempFile {
public:
    // Makes the file next to `target`; false (with errno set) when it cannot.
    bool create(const QByteArray& target);
    // Closes and removes a file that was not renamed into place.
    ~SaveTempFile();

    int fd() const { return fd_; }
    const QByteArray& path() const { return path_; }

    // Closes the descriptor written to; the lock stays. 0 or the errno.
    int closeForWriting();
    // Renames the file over `target` and lets go of the lock. 0 or the errno.
    int renameOver(const QByteArray& target);

private:
    void abandon(bool removeName);

    QByteArray path_;
    int fd_ = -1;
    int lockFd_ = -1;  // the same open file: the lock lives as long as it does
    bool renamed_ = false;
};

// Removes what saves of this file that were killed half-way left beside it:
// only regular files of this user, named in the saves' own pattern, that no
// running save holds. Returns how many it removed.
int removeAbandonedSaves(const QString& file);
