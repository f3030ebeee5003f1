/*
 * Finds the uid behind the far end of a TCP connection by asking the kernel over netlink.
 * ownerOfPeer reads both addresses of the connection, swaps them to name the peer's own socket,
 * sends one question on diag_ and waits for the answer with the same number. diag_ stays open
 * between calls, so an answer that missed its own call can turn up in a later one; sequence_ tells
 * them apart.
 */
#include "platform/media/channel/peer_account.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// The address's port (network order) and its bytes into an inet_diag address.
bool describe(const sockaddr_storage& address, __be16& port, __be32 (&bytes)[4]) {
    // An IPv4 address fills the first of the four words; the other three must go out as zero, not
    // as leftovers.
    std::memset(bytes, 0, sizeof bytes);
    if (address.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(address);
        port = a.sin_port;
        std::memcpy(bytes, &a.sin_addr, sizeof a.sin_addr);
        return true;
    }
    if (address.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
        port = a.sin6_port;
        std::memcpy(bytes, &a.sin6_addr, sizeof a.sin6_addr);
        return true;
    }
    return false;
}

}  // namespace

PeerAccounts::PeerAccounts()
    : diag_(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {
    // An answer never takes long: one that does not come is no answer.
    timeval wait{0, 100 * 1000};
    if (diag_ >= 0) setsockopt(diag_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
}

PeerAccounts::~PeerAccounts() {
    if (diag_ >= 0) close(diag_);
}

std::optional<uid_t> PeerAccounts::ownerOfPeer(int socketDescriptor) {
    if (diag_ < 0) return std::nullopt;
    sockaddr_storage local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    if (getsockname(socketDescriptor, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        getpeername(socketDescriptor, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
        local.ss_family != peer.ss_family)
        return std::nullopt;

    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    inet_diag_req_v2& r = message.request;
    r.sdiag_family = __u8(local.ss_family);
    r.sdiag_protocol = IPPROTO_TCP;
    r.idiag_states = ~0u;
    // The peer's own socket: from its address to ours.
    if (!describe(peer, r.id.idiag_sport, r.id.idiag_src) ||
        !describe(local, r.id.idiag_dport, r.id.idiag_dst))
        return std::nullopt;
    // The peer's socket has no cookie known here, so this value has the kernel match it without
    // one.
    r.id.idiag_cookie[0] = r.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    static_assert(sizeof(message.request.id.idiag_cookie) == 2 * sizeof(__u32));
    message.header.nlmsg_seq = ++sequence_;
    std::optional<uid_t> owner;
    alignas(nlmsghdr) char answer[1024];
    if (send(diag_, &message, sizeof message, 0) != ssize_t(sizeof message)) return owner;
    // Answers to earlier questions that came too late are passed over.
    for (int tries = 0; tries < 4 && !owner; ++tries) {
        // Each recv waits up to 100 ms, so a call that keeps meeting old answers gives up after
        // four, about 400 ms at worst.
        const ssize_t n = recv(diag_, answer, sizeof answer, 0);
        if (n < 0) break;
        const auto* h = reinterpret_cast<const nlmsghdr*>(answer);
        if (n < ssize_t(sizeof(nlmsghdr)) || !NLMSG_OK(h, size_t(n))) continue;
        if (h->nlmsg_seq != sequence_) continue;
        // An error from the kernel, such as no matching socket, repeats the sequence number under
        // another message type: owner stays empty and the loop ends without a further wait.
        if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
            h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg)))
            owner = static_cast<const inet_diag_msg*>(NLMSG_DATA(h))->idiag_uid;
        break;
    }
    return owner;
}
