#pragma once

#include <QTcpServer>
#include <functional>

#include "platform/media/channel/peer_account.h"

// Takes a connection only from this program's own account, and only while
// there is room: one refused costs its accept and its close.
class RelayServer : public QTcpServer {
public:
    RelayServer(QObject* parent, std::function<bool()> room);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    std::function<bool()> room_;
    PeerAccounts accounts_;
};
