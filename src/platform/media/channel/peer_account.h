#pragma once

#include <linux/types.h>
#include <sys/types.h>

#include <optional>

// Asks the kernel (sock_diag) which account owns the other end of a TCP
// connection on this machine; nothing where it cannot tell (another host, a
// kernel without the interface). One socket to the kernel for every question.
class PeerAccounts {
public:
    PeerAccounts();
    ~PeerAccounts();
    PeerAccounts(const PeerAccounts&) = delete;
    PeerAccounts& operator=(const PeerAccounts&) = delete;

    std::optional<uid_t> ownerOfPeer(int socketDescriptor);

private:
    int diag_ = -1;
    __u32 sequence_ = 0;
};
