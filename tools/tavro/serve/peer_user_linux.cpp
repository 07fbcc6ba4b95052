#include "serve/peer_user.h"

#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

#include "serve/proc_net_tcp.h"

namespace tavro_serve {

namespace {

constexpr size_t IPV4_OFFSET = 12;  // where an IPv4 address sits in its mapped IPv6 form
constexpr size_t REPLY_BUFFER_BYTES = 8192;
constexpr size_t MAX_USER_ENTRY_BYTES = 1 << 20;

class Descriptor {
public:
    explicit Descriptor(int opened) : fd(opened) {}
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd; }

private:
    int fd;
};

bool IsMappedIpv4(const SocketEnd& end) {
    static constexpr uint8_t PREFIX[IPV4_OFFSET] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(end.address.data(), PREFIX, sizeof(PREFIX)) == 0;
}

// The kernel's exact lookup of one TCP socket by its own end and its far
// end. An IPv4 connection is asked as AF_INET: the kernel finds both IPv4
// sockets and dual-stack IPv6 sockets on it that way.
struct LookupRequest {
    nlmsghdr header;
    inet_diag_req_v2 body;
};

void CopyAddress(const SocketEnd& end, uint8_t family, __be32 (&address)[4]) {
    if (family == AF_INET) {
        std::memcpy(address, end.address.data() + IPV4_OFFSET, sizeof(address[0]));
    } else {
        std::memcpy(address, end.address.data(), end.address.size());
    }
}

LookupRequest ExactLookup(const SocketEnd& own, const SocketEnd& far) {
    LookupRequest request{};
    request.header.nlmsg_len = sizeof(request);
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.body.sdiag_family = IsMappedIpv4(own) && IsMappedIpv4(far) ? AF_INET : AF_INET6;
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = 1u << TCP_STATE_ESTABLISHED;
    request.body.id.idiag_sport = htons(own.port);
    request.body.id.idiag_dport = htons(far.port);
    CopyAddress(own, request.body.sdiag_family, request.body.id.idiag_src);
    CopyAddress(far, request.body.sdiag_family, request.body.id.idiag_dst);
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return request;
}

SocketEnd EndInReply(uint8_t family, const __be32 (&address)[4], __be16 port) {
    SocketEnd end;
    if (family == AF_INET) {
        end.address[10] = 0xFF;
        end.address[11] = 0xFF;
        std::memcpy(end.address.data() + IPV4_OFFSET, address, sizeof(address[0]));
    } else {
        std::memcpy(end.address.data(), address, end.address.size());
    }
    end.port = ntohs(port);
    return end;
}

// The uid in the reply's socket message when it is the socket asked for
// and established: a socket in TIME_WAIT, which the same lookup can find,
// is reported with uid 0 whoever owned it.
std::optional<uint32_t> UidInReply(const uint8_t* reply, size_t length, const SocketEnd& own, const SocketEnd& far) {
    size_t offset = 0;
    while (length - offset >= sizeof(nlmsghdr)) {
        nlmsghdr header;
        std::memcpy(&header, reply + offset, sizeof(header));
        if (header.nlmsg_len < sizeof(header) || header.nlmsg_len > length - offset) {
            return std::nullopt;
        }
        if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY && header.nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            inet_diag_msg message;
            std::memcpy(&message, reply + offset + NLMSG_HDRLEN, sizeof(message));
            if (message.idiag_state == TCP_STATE_ESTABLISHED &&
                EndInReply(message.idiag_family, message.id.idiag_src, message.id.idiag_sport) == own &&
                EndInReply(message.idiag_family, message.id.idiag_dst, message.id.idiag_dport) == far) {
                return message.idiag_uid;
            }
        }
        offset += std::min<size_t>(NLMSG_ALIGN(header.nlmsg_len), length - offset);
    }
    return std::nullopt;
}

// The owner of the established socket whose own end is own and far end
// far. The kernel answers while the request is sent, so the reply is read
// without waiting: the service's network thread never blocks here.
std::optional<uint32_t> OwnerBySocketDiagnostics(const SocketEnd& own, const SocketEnd& far) {
    const Descriptor netlink(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (netlink.Get() < 0) {
        return std::nullopt;
    }
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    const LookupRequest request = ExactLookup(own, far);
    if (sendto(netlink.Get(), &request, sizeof(request), 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof(kernel)) != static_cast<ssize_t>(sizeof(request))) {
        return std::nullopt;
    }
    uint8_t reply[REPLY_BUFFER_BYTES];
    const ssize_t received = recv(netlink.Get(), reply, sizeof(reply), MSG_DONTWAIT);
    if (received <= 0) {
        return std::nullopt;
    }
    return UidInReply(reply, static_cast<size_t>(received), own, far);
}

// "" when the file cannot be read, as when no descriptor is left.
std::string FileText(const char* path) {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return {};
    }
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = read(file, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(count));
    }
    close(file);
    return text;
}

// An IPv4 connection can be in either table: a dual-stack IPv6 socket on
// it is listed in tcp6, with mapped addresses.
std::optional<uint32_t> OwnerByProcNetTcp(const SocketEnd& own, const SocketEnd& far) {
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        if (const std::optional<uint32_t> uid = EstablishedSocketUid(FileText(path), own, far)) {
            return uid;
        }
    }
    return std::nullopt;
}

bool IsDecimal(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<uint32_t> PeerUidBySocketDiagnostics(const boost::asio::ip::tcp::endpoint& local,
                                                   const boost::asio::ip::tcp::endpoint& remote) {
    return OwnerBySocketDiagnostics(SocketEndOf(remote), SocketEndOf(local));
}

std::optional<uint32_t> PeerUidByProcNetTcp(const boost::asio::ip::tcp::endpoint& local,
                                            const boost::asio::ip::tcp::endpoint& remote) {
    return OwnerByProcNetTcp(SocketEndOf(remote), SocketEndOf(local));
}

std::optional<uint32_t> LoopbackPeerUid(const boost::asio::ip::tcp::endpoint& local,
                                        const boost::asio::ip::tcp::endpoint& remote) {
    if (const std::optional<uint32_t> uid = PeerUidBySocketDiagnostics(local, remote)) {
        return uid;
    }
    return PeerUidByProcNetTcp(local, remote);
}

uint32_t ServiceUserId() { return geteuid(); }

bool UserIdByName(const std::string& name, uint32_t& uid, std::string& error) {
    if (IsDecimal(name)) {
        // (uid_t)-1 means no user to the system calls that take a uid.
        uint32_t value = 0;
        const auto [end, result] = std::from_chars(name.data(), name.data() + name.size(), value);
        if (result != std::errc() || value == std::numeric_limits<uint32_t>::max()) {
            error = "no uid " + name + ": uids go up to " + std::to_string(std::numeric_limits<uint32_t>::max() - 1);
            return false;
        }
        uid = value;
        return true;
    }
    std::vector<char> buffer(1024);
    passwd entry{};
    passwd* found = nullptr;
    int result = 0;
    while ((result = getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < MAX_USER_ENTRY_BYTES) {
        buffer.resize(buffer.size() * 2);
    }
    if (result != 0) {
        error = "cannot look up user '" + name + "': " + std::generic_category().message(result);
        return false;
    }
    if (found == nullptr) {
        error = "no user named '" + name + "'";
        return false;
    }
    uid = found->pw_uid;
    return true;
}

}  // namespace tavro_serve
