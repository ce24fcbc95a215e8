#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

// An IPv4 address and port as the options hold them ("192.168.0.111", 5550).
struct SocketAddress {
    std::string host;
    uint16_t port = 0;
};

// Fills `address` from a dotted address or a host name; an empty host is any address (for a
// bind). Returns 0, or EHOSTUNREACH when the name cannot be resolved to an IPv4 address.
int ToSockaddr(const SocketAddress& from, sockaddr_in& address);

SocketAddress FromSockaddr(const sockaddr_in& address);
