#include "startup/rules/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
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
// unknown. The connection is handed to `kept` when asked for, else closed.
// The socket does not block: a listener whose queue is full (a hung instance,
// or anyone who filled it on purpose) would hold a blocking connect, and with
// it the start, for ever; it counts as one that does not answer.
std::optional<uid_t> listenerOf(const QByteArray& name, int* kept = nullptr) {
    sockaddr_un address;
    const socklen_t length = abstractAddress(name, address);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return std::nullopt;
        int rc;
        do {
            rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            ucred peer{};
            socklen_t size = sizeof peer;
            const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
            if (known && kept) {
                *kept = fd;
            } else {
                ::close(fd);
            }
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

// The program file a process runs, as a canonical path; empty when unknown.
QString programOf(pid_t pid) {
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)))
        .canonicalFilePath();
}

QString canonicalProgram(const QString& programPath) {
    const QString canonical = QFileInfo(programPath).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(programPath).absoluteFilePath() : canonical;
}

// One connection to the lock: read until it has sent a whole request, said
// something else, closed, or kept silent too long.
class PeerRequest : public QObject {
public:
    PeerRequest(int fd, std::function<void()> onShow) : fd_(fd), onShow_(std::move(onShow)) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { read(); });
        QTimer::singleShot(kPatienceMs, this, [this] { finish(); });
    }
    ~PeerRequest() override { ::close(fd_); }

private:
    static constexpr int kPatienceMs = 2000;

    void read() {
        const QByteArray wanted(SingleInstanceLock::kShowRequest);
        char chunk[16];
        for (;;) {
            const ssize_t got = ::read(fd_, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (got <= 0) break;
            received_.append(chunk, got);
            if (!wanted.startsWith(received_)) break;
            if (received_ == wanted) {
                if (onShow_) onShow_();
                break;
            }
        }
        finish();
    }
    void finish() {
        notifier_->setEnabled(false);
        deleteLater();
    }

    int fd_;
    std::function<void()> onShow_;
    QSocketNotifier* notifier_;
    QByteArray received_;
};

}  // namespace

void SingleInstanceLock::onShowRequested(std::function<void()> handler) {
    showRequested_ = std::move(handler);
}

void SingleInstanceLock::answer(int peer) {
    ucred who{};
    socklen_t size = sizeof who;
    // Only the same user's start of this same program file is heard.
    if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &who, &size) != 0 || who.uid != ::geteuid() ||
        programOf(who.pid) != program_) {
        ::close(peer);
        return;
    }
    new PeerRequest(peer, [this] {
        if (showRequested_) showRequested_();
    });
}

QByteArray SingleInstanceLock::lockName(const QString& programPath, uid_t user, int spare) {
    const QByteArray key =
        QCryptographicHash::hash(canonicalProgram(programPath).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    return QByteArray("quorvane/") + QByteArray::number(user) + '/' + key + '/' +
           QByteArray::number(spare);
}

SingleInstanceLock::SingleInstanceLock(const QString& programPath)
    : program_(canonicalProgram(programPath)) {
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
            // Later starts connect to learn who holds the name, and to ask
            // for the window; every connection is answered, so the queue
            // never fills up.
            answering_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
            QObject::connect(answering_.get(), &QSocketNotifier::activated, [this, fd] {
                for (;;) {
                    const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                    if (peer < 0) break;
                    answer(peer);
                }
            });
            return;
        }
        const int error = errno;
        ::close(fd);
        if (error != EADDRINUSE) break;
        int connection = -1;
        const std::optional<uid_t> holder = listenerOf(name, &connection);
        if (holder && *holder == me) {
            // Another instance: acquired_ stays false. It is asked to show
            // itself; whether it does is its own business. It checks which
            // program asks by this process's /proc entry, so this process
            // stays until the request has been read (the other end closes),
            // or a short while: a busy instance found it gone and refused.
            (void)!::write(connection, kShowRequest, sizeof kShowRequest - 1);
            pollfd heard{connection, POLLIN, 0};
            (void)::poll(&heard, 1, kHeardWithinMs);
            ::close(connection);
            return;
        }
        if (connection >= 0) ::close(connection);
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
