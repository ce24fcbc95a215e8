/*
 * Converts between the textual address of the options and the socket API's form, swapping the
 * port's byte order each way; names go to the resolver only when they are not dotted addresses.
 */
#include "platform/SocketAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>

int ToSockaddr(const SocketAddress& from, sockaddr_in& address) {
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(from.port);
    if (from.host.empty()) {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        return 0;
    }
    if (inet_pton(AF_INET, from.host.c_str(), &address.sin_addr) == 1) return 0;

    addrinfo wanted{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid. The first
    // result is taken.
    wanted.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(from.host.c_str(), nullptr, &wanted, &found) != 0 || found == nullptr)
        return EHOSTUNREACH;
    address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return 0;
}

SocketAddress FromSockaddr(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return {text, ntohs(address.sin_port)};
}
