#pragma once

// The kernel's table of TCP sockets as /proc/net/tcp and /proc/net/tcp6
// print it, read without the operating system so that tests can feed it
// text.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>

namespace tavro_serve {

// One end of a TCP connection: an IPv6 address, IPv4 ones in their mapped
// form ::ffff:a.b.c.d, so that an IPv4 socket and a dual-stack IPv6 socket
// on the same connection compare equal.
struct SocketEnd {
    std::array<uint8_t, 16> address{};
    uint16_t port = 0;
    bool operator==(const SocketEnd&) const = default;
};

SocketEnd SocketEndOf(const boost::asio::ip::tcp::endpoint& endpoint);

// The state of a connected socket in both tables, as the kernel numbers it.
inline constexpr uint32_t TCP_STATE_ESTABLISHED = 1;

struct ProcNetTcpEntry {
    SocketEnd local;
    SocketEnd remote;
    uint32_t state = 0;
    uint32_t uid = 0;
};

// One line of either table: "sl: local remote st tx:rx tr:when retrnsmt
// uid ...", the addresses in hexadecimal 32-bit words of the host's byte
// order, the ports in hexadecimal. nullopt for the heading and anything
// else that is not such a line.
std::optional<ProcNetTcpEntry> ParseProcNetTcpLine(std::string_view line);

// The uid of the established socket in table (the text of either file)
// whose own end is local and whose far end is remote; nullopt when no line
// has both. Sockets in other states are not asked: a closing socket's line
// gives uid 0 whoever owned it.
std::optional<uint32_t> EstablishedSocketUid(std::string_view table, const SocketEnd& local, const SocketEnd& remote);

}  // namespace tavro_serve
