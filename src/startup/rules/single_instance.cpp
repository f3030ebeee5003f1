#include "startup/rules/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>

namespace {

// An abstract address: a leading NUL, then the name (no terminator).
socklen_t abstractAddress(const QByteArray& name, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const size_t length = std::min(size_t(name.size()), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.constData(), length);
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// The user running the process that listens on the name; nothing when nobody
// answers. Our own processes listen right after binding, so a short wait
// covers a start that is half-way; a squatter that never listens stays
// unknown.
std::optional<uid_t> listenerOf(const QByteArray& name) {
    sockaddr_un address;
    const socklen_t length = abstractAddress(name, address);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return std::nullopt;
        int rc;
        do {
            rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            ucred peer{};
            socklen_t size = sizeof peer;
            const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
            ::close(fd);
            if (known) return peer.uid;
            return std::nullopt;
        }
        const int error = errno;
        ::close(fd);
        if (error != ECONNREFUSED && error != EAGAIN) return std::nullopt;
        QThread::msleep(10);
    }
    return std::nullopt;
}

}  // namespace

QByteArray SingleInstanceLock::lockName(const QString& programPath, uid_t user, int spare) {
    QString canonical = QFileInfo(programPath).canonicalFilePath();
    if (canonical.isEmpty()) canonical = QFileInfo(programPath).absoluteFilePath();
    const QByteArray key =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QByteArray("quorvane/") + QByteArray::number(user) + '/' + key + '/' +
           QByteArray::number(spare);
}

SingleInstanceLock::SingleInstanceLock(const QString& programPath) {
    const uid_t me = ::geteuid();
    for (int spare = 0; spare < kSpareNames; ++spare) {
        const QByteArray name = lockName(programPath, me, spare);
        sockaddr_un address;
        const socklen_t length = abstractAddress(name, address);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) break;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
            ::listen(fd, 16) == 0) {
            fd_ = fd;
            acquired_ = true;
            // Later starts connect to learn who holds the name; answering
            // them (accept and close) keeps the queue from filling up.
            answering_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
            QObject::connect(answering_.get(), &QSocketNotifier::activated, [fd] {
                for (;;) {
                    const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (peer < 0) break;
                    ::close(peer);
                }
            });
            return;
        }
        const int error = errno;
        ::close(fd);
        if (error != EADDRINUSE) break;
        const std::optional<uid_t> holder = listenerOf(name);
        if (holder && *holder == me) return;  // another instance: acquired_ stays false
        // Held by someone else, or by no one who answers: try the next name.
    }
    // No name could be had: a broken or crowded namespace must not keep the
    // user from watching.
    acquired_ = true;
}

SingleInstanceLock::~SingleInstanceLock() {
    answering_.reset();
    if (fd_ >= 0) ::close(fd_);
}
