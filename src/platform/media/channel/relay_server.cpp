#include "platform/media/channel/relay_server.h"

#include <unistd.h>

#include "platform/media/engine/threads_at_exit.h"

RelayServer::RelayServer(QObject* parent, std::function<bool()> room)
    : QTcpServer(parent), room_(std::move(room)) {
    // Its own bound stays out of the way (at it, Qt stops accepting for a
    // while): the relay takes them at once, within its own bound.
    setMaxPendingConnections(1 << 16);
    // A flood fills the kernel's queue of connections not yet taken faster
    // than a busy machine takes them; a longer one keeps the engine's own
    // from waiting a second for its handshake to be tried again.
    setListenBacklogSize(1024);
}

void RelayServer::incomingConnection(qintptr descriptor) {
    const std::optional<uid_t> owner = accounts_.ownerOfPeer(int(descriptor));
    if ((owner && *owner != getuid()) || !room_()) {
        ::close(int(descriptor));
        return;
    }
    QTcpServer::incomingConnection(descriptor);
    static std::once_flag accepting;
    threads_at_exit::hookAfter(accepting);
}
