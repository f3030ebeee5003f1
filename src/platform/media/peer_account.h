#pragma once

#include <sys/types.h>

#include <optional>

// The account that owns the other end of a TCP connection on this machine,
// asked of the kernel (sock_diag); nothing where it cannot tell (another
// host, a kernel without the interface).
std::optional<uid_t> localPeerAccount(int socketDescriptor);
