/*
 * Gives a save a locked temporary file beside its target, and clears away those whose save has
 * died. A save calls create, writes through fd, then closeForWriting, then renameOver; the
 * destructor cleans up if it stops anywhere before the end. Saver and cleaner agree through the
 * name pattern and the flock alone, so both must change together.
 */
#include "subscriptions/save_temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace {

constexpr char kSavingMark[] = ".saving-";
constexpr int kRandomLength = 6;  // mkstemp's XXXXXX

bool isRandomPart(const char* text) {
    // A shorter name stops at its terminating NUL, which is not alphanumeric, so nothing beyond it
    // is read.
    for (int i = 0; i < kRandomLength; ++i) {
        const char c = text[i];
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return text[kRandomLength] == '\0';
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool SaveTempFile::create(const QByteArray& target) {
    // A cleaner of another copy of the program may remove the file between
    // mkstemp and the lock (it cannot tell it from an abandoned one yet): a
    // locked file that has lost its name is made again under a new one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        path_ = target + kSavingMark + QByteArray(kRandomLength, 'X');
        fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
        if (fd_ < 0) return false;
        // A duplicate shares the open file description that flock locks, so closing fd_ later does
        // not release the lock.
        lockFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        struct stat st {};
        if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX) != 0 || ::fstat(lockFd_, &st) != 0) {
            // The unlink and close calls in abandon may overwrite errno, which the caller reads.
            const int error = errno;
            abandon(true);
            errno = error;
            return false;
        }
        // A link count of 0 means the name was removed before the lock was taken; the open file
        // could no longer be renamed.
        if (st.st_nlink > 0) return true;
        abandon(false);
    }
    errno = EAGAIN;
    return false;
}

void SaveTempFile::abandon(bool removeName) {
    if (removeName) ::unlink(path_.constData());
    if (fd_ >= 0) ::close(fd_);
    if (lockFd_ >= 0) ::close(lockFd_);
    fd_ = lockFd_ = -1;
    path_.clear();
}

SaveTempFile::~SaveTempFile() {
    // An empty path_ means nothing is left to clean up, as after a finished rename or a failed
    // create.
    if (!path_.isEmpty()) abandon(!renamed_);
}

int SaveTempFile::closeForWriting() {
    // Forgotten before the close, so abandon cannot close the same number again even when this
    // close reports an error.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
}

int SaveTempFile::renameOver(const QByteArray& target) {
    // Renamed while the lock is still held, so a cleaner cannot take the file first. On failure
    // path_ stays set and the destructor removes the file.
    if (::rename(path_.constData(), target.constData()) != 0) return errno;
    renamed_ = true;
    abandon(false);
    return 0;
}

int removeAbandonedSaves(const QString& file) {
    const QFileInfo info(file);
    // For "tv.dat" the prefix is "tv.dat.saving-", so "tv.dat.saving-aB3x9Z" matches and
    // "tv.dat.saving-old" does not.
    const QByteArray prefix = QFile::encodeName(info.fileName()) + kSavingMark;
    DIR* dir = ::opendir(QFile::encodeName(info.path()).constData());
    if (!dir) return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (::strncmp(name, prefix.constData(), size_t(prefix.size())) != 0 ||
            !isRandomPart(name + prefix.size()))
            continue;
        // O_NONBLOCK keeps a FIFO of a matching name from blocking the open, and O_NOFOLLOW
        // refuses a symbolic link.
        const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // The name is looked up again after the lock is won: a save may have renamed its file
        // meanwhile, and only a name that still leads to the locked inode is removed.
        struct stat opened {
        }, named{};
        // A save under way holds the lock until its file is renamed into place.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named) &&
            ::unlinkat(dirFd, name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}
