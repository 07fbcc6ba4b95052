#pragma once

// Which local user is on the other end of a connection. Every local
// process, of any user, can reach the loopback interface; the kernel knows
// who owns each end of a loopback TCP connection, so the service can serve
// its own user (and the users it is told to allow) and refuse the rest.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

namespace tavro_serve {

// The uid that owns the other end of a loopback TCP connection, as the
// kernel's socket tables tell. local and remote are the accepted socket's
// own and far ends (IPv4 or IPv6); the answer is the owner of the client's
// socket, the one whose own end is remote and whose far end is local, while
// that socket is established. nullopt when it cannot be told: the caller
// refuses the connection. A user that the service's user namespace does not
// map is told as the overflow uid, 65534 (nobody) on most systems.
std::optional<uint32_t> LoopbackPeerUid(const boost::asio::ip::tcp::endpoint& local,
                                        const boost::asio::ip::tcp::endpoint& remote);

// The two ways LoopbackPeerUid asks, in its order, apart for the tests: an
// exact lookup in the kernel's socket diagnostics over netlink, then the
// text of /proc/net/tcp and /proc/net/tcp6 when netlink gives no answer.
std::optional<uint32_t> PeerUidBySocketDiagnostics(const boost::asio::ip::tcp::endpoint& local,
                                                   const boost::asio::ip::tcp::endpoint& remote);
std::optional<uint32_t> PeerUidByProcNetTcp(const boost::asio::ip::tcp::endpoint& local,
                                            const boost::asio::ip::tcp::endpoint& remote);

// The uid the service runs as: its effective uid, which owns the sockets it
// opens.
uint32_t ServiceUserId();

// The users allowed to use the service: its own user and the users named by
// --allow-user.
class AllowedUsers {
public:
    explicit AllowedUsers(uint32_t own_uid) : uids{own_uid} {}
    void Allow(uint32_t uid) { uids.push_back(uid); }
    bool Allows(uint32_t uid) const { return std::find(uids.begin(), uids.end(), uid) != uids.end(); }

private:
    std::vector<uint32_t> uids;
};

// The uid of a user named by name, from the user database, or name itself
// when it is a decimal uid (which need not have an entry). False and the
// reason in error when there is no such user.
bool UserIdByName(const std::string& name, uint32_t& uid, std::string& error);

}  // namespace tavro_serve
