// Who is on the other end of a loopback connection: the lines of
// /proc/net/tcp and tcp6, live connections of this process and of another
// user told through netlink and through /proc, the allow list and user
// names.

#include <grp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "serve/peer_user.h"
#include "serve/proc_net_tcp.h"

using namespace tavro_serve;

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Checks how the uid behind the far end of a loopback connection is found. The first tests feed
// EstablishedSocketUid and ParseProcNetTcpLine rows put together by Line and End, so each case can
// vary a column on its own. The LoopbackPeer tests then open live connections and ask every entry
// of LOOKUPS about the same accepted socket, passing its local end first and its remote end
// second. The answer must be the owner of the connecting socket, or nothing once that socket is
// closed. The last tests cover which uids AllowedUsers lets through and how UserIdByName turns
// text into a uid.
constexpr uint32_t NOBODY = 65534;

// The text of the kernel's tables as a little-endian host prints them.
constexpr const char* TCP_HEADING =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
constexpr const char* V4_LOOPBACK = "0100007F";
constexpr const char* V4_OTHER_LOOPBACK = "0200007F";  // 127.0.0.2
constexpr const char* V6_LOOPBACK = "00000000000000000000000001000000";
// ::ffff:127.0.0.1. Each group of four bytes is swapped by itself, not the whole address: 00 00 FF
// FF prints as FFFF0000 and 7F 00 00 01 as 0100007F.
constexpr const char* V4_MAPPED_LOOPBACK = "0000000000000000FFFF00000100007F";
// Ports are printed as plain hexadecimal numbers, without the swap the addresses show: 0x9C40 is
// 40000.
constexpr const char* CLIENT_PORT = "9C40";   // 40000
constexpr const char* SERVICE_PORT = "1F95";  // 8085

// One table row in the column order of TCP_HEADING, with the uid as the eighth field. The queue,
// timer and inode columns are constant. The row ends in a newline, so rows can be joined into a
// table.
std::string Line(const std::string& local, const std::string& remote, const std::string& state,
                 const std::string& uid) {
    return "   3: " + local + " " + remote + " " + state + " 00000000:00000000 00:00000000 00000000  " + uid +
           "        0 48151 1 0000000000000000 20 4 30 10 -1\n";
}

std::string End(const std::string& address, const std::string& port) { return address + ":" + port; }

SocketEnd EndOf(const char* address, uint16_t port) { return SocketEndOf({net::ip::make_address(address), port}); }

// The wanted socket is the client's, so its local end has port 40000 and its remote end port 8085.
// The service's own row holds the same two ends swapped and must not match.
TEST(ProcNetTcp, FindsTheEstablishedClientSocketByBothEnds) {
    const std::string v4_client = End(V4_LOOPBACK, CLIENT_PORT);
    const std::string v4_service = End(V4_LOOPBACK, SERVICE_PORT);
    struct Case {
        const char* what;
        std::string table;
        const char* address;  // of both ends of the wanted socket
        std::optional<uint32_t> uid;
    };
    // The near misses change one thing in a row that would otherwise match, such as port 1F96
    // (8086) for 1F95, or a state other than 01, established. In the case with several rows the
    // listener and the service's socket carry uid 0, so picking the wrong row shows as 0 instead
    // of 1000.
    const Case cases[] = {
        {"IPv4", Line(v4_client, v4_service, "01", "1000"), "127.0.0.1", 1000},
        {"IPv6", Line(End(V6_LOOPBACK, CLIENT_PORT), End(V6_LOOPBACK, SERVICE_PORT), "01", "1000"), "::1", 1000},
        {"dual-stack socket on an IPv4 connection",
         Line(End(V4_MAPPED_LOOPBACK, CLIENT_PORT), End(V4_MAPPED_LOOPBACK, SERVICE_PORT), "01", "1000"), "127.0.0.1",
         1000},
        {"lower-case digits", Line("0100007f:9c40", "0100007f:1f95", "01", "1000"), "127.0.0.1", 1000},
        {"the right line among others",
         TCP_HEADING + Line(End(V4_LOOPBACK, SERVICE_PORT), "00000000:0000", "0A", "0") +
             Line(v4_service, v4_client, "01", "0") + Line(v4_client, v4_service, "01", "1000"),
         "127.0.0.1", 1000},
        {"the service's own socket: the ends the other way round", Line(v4_service, v4_client, "01", "0"), "127.0.0.1",
         std::nullopt},
        {"own port matches, far port does not", Line(v4_client, End(V4_LOOPBACK, "1F96"), "01", "1000"), "127.0.0.1",
         std::nullopt},
        {"far port matches, own port does not", Line(End(V4_LOOPBACK, "9C41"), v4_service, "01", "1000"), "127.0.0.1",
         std::nullopt},
        {"another loopback address", Line(End(V4_OTHER_LOOPBACK, CLIENT_PORT), v4_service, "01", "1000"), "127.0.0.1",
         std::nullopt},
        {"::1 is not 127.0.0.1", Line(End(V6_LOOPBACK, CLIENT_PORT), End(V6_LOOPBACK, SERVICE_PORT), "01", "1000"),
         "127.0.0.1", std::nullopt},
        {"TIME_WAIT, listed as uid 0", Line(v4_client, v4_service, "06", "0"), "127.0.0.1", std::nullopt},
        {"FIN_WAIT2", Line(v4_client, v4_service, "05", "1000"), "127.0.0.1", std::nullopt},
        {"CLOSE_WAIT", Line(v4_client, v4_service, "08", "1000"), "127.0.0.1", std::nullopt},
        {"only the heading", TCP_HEADING, "127.0.0.1", std::nullopt},
        {"empty", "", "127.0.0.1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EstablishedSocketUid(c.table, EndOf(c.address, 40000), EndOf(c.address, 8085)), c.uid) << c.what;
    }
}

// The parser takes state 0A as readily as 01; leaving out sockets that are not established is up
// to EstablishedSocketUid. The two ends differ in address and port, so swapped columns would show.
TEST(ProcNetTcp, ReadsEveryFieldOfALine) {
    const std::optional<ProcNetTcpEntry> entry =
        ParseProcNetTcpLine(Line(End(V4_MAPPED_LOOPBACK, CLIENT_PORT), End(V6_LOOPBACK, SERVICE_PORT), "0A", "4242"));
    ASSERT_TRUE(entry);
    // A mapped address in the table equals the plain IPv4 end, which lets a dual-stack client be
    // found by 127.0.0.1.
    EXPECT_EQ(entry->local, EndOf("127.0.0.1", 40000));
    EXPECT_EQ(entry->remote, EndOf("::1", 8085));
    EXPECT_EQ(entry->state, 0x0Au);
    EXPECT_EQ(entry->uid, 4242u);
}

TEST(ProcNetTcp, RefusesMalformedLines) {
    const std::string client = End(V4_LOOPBACK, CLIENT_PORT);
    const std::string service = End(V4_LOOPBACK, SERVICE_PORT);
    // Field widths are exact: 8 or 32 digits for an address (the long one here has 31), 4 for a
    // port, 2 for the state. The uid is decimal and must fit 32 bits, so 4294967296 is refused,
    // not wrapped to 0. The last two rows end before the uid. The heading fails like any other
    // malformed line.
    const std::string lines[] = {
        TCP_HEADING,
        "",
        "   3:",
        "   3 " + client + " " + service + " 01 00000000:00000000 00:00000000 00000000 1000 0 1",
        Line("0100007:9C40", service, "01", "1000"),
        Line("0100007F0:9C40", service, "01", "1000"),
        Line("0100007G:9C40", service, "01", "1000"),
        Line("-100007F:9C40", service, "01", "1000"),
        Line("0100007F9C40", service, "01", "1000"),
        Line("0100007F:9C4", service, "01", "1000"),
        Line("0100007F:9C400", service, "01", "1000"),
        Line(client, "0000000000000000FFFF0000100007F:1F95", "01", "1000"),
        Line(client, service, "1", "1000"),
        Line(client, service, "001", "1000"),
        Line(client, service, "0Z", "1000"),
        Line(client, service, "01", "10a0"),
        Line(client, service, "01", "-1"),
        Line(client, service, "01", "4294967296"),
        "   3: " + client + " " + service + " 01 00000000:00000000 00:00000000 00000000",
        "   3: " + client + " " + service + " 01",
    };
    for (const std::string& line : lines) {
        EXPECT_FALSE(ParseProcNetTcpLine(line)) << line;
    }
}

// A loopback route: where the service listens and where its client
// connects.
struct LoopbackRoute {
    // Becomes the end of the test's name, so it may hold only characters googletest accepts there.
    const char* name;
    const char* listen;
    const char* connect;
};

// googletest finds this by argument-dependent lookup; without it a failing test would show the
// route as raw bytes.
void PrintTo(const LoopbackRoute& route, std::ostream* out) { *out << route.name; }

using PeerLookup = std::optional<uint32_t> (*)(const tcp::endpoint&, const tcp::endpoint&);
struct Lookup {
    const char* name;
    PeerLookup find;
};
// All three have the same signature and must agree, so each test loops over them and names the one
// that fails.
const Lookup LOOKUPS[] = {
    {"netlink", PeerUidBySocketDiagnostics},
    {"/proc/net/tcp", PeerUidByProcNetTcp},
    {"LoopbackPeerUid", LoopbackPeerUid},
};

// A listening socket of the route's family on a free port; skips the test
// where the host has no such loopback address.
class LoopbackPeer : public testing::TestWithParam<LoopbackRoute> {
protected:
    // Each step runs only if the one before succeeded, so error still holds the first failure when
    // the skip message prints it.
    void SetUp() override {
        // Port 0 lets the kernel pick a free port, which Target reads back from the acceptor.
        const tcp::endpoint at(net::ip::make_address(GetParam().listen), 0);
        boost::system::error_code error;
        tcp::socket probe(io);
        // Tries the family the client will use, which on the dual-stack route is IPv6 while the
        // acceptor is IPv4; opening the acceptor alone would not show that IPv6 is absent. Target
        // has no port yet, but only its protocol matters here.
        probe.open(Target().protocol(), error);
        if (!error) {
            acceptor.open(at.protocol(), error);
        }
        if (!error) {
            acceptor.bind(at, error);
        }
        if (!error) {
            acceptor.listen(net::socket_base::max_listen_connections, error);
        }
        if (error) {
            GTEST_SKIP() << GetParam().listen << " and " << GetParam().connect
                         << " are not both there: " << error.message();
        }
    }

    tcp::endpoint Target() const {
        const uint16_t port = acceptor.is_open() ? acceptor.local_endpoint().port() : 0;
        return {net::ip::make_address(GetParam().connect), port};
    }

    // The connect completes through the listen backlog, so a test can call this and then accept on
    // the same thread.
    tcp::socket Connect() {
        tcp::socket client(io);
        client.open(Target().protocol());
        if (Target().protocol() == tcp::v6()) {
            client.set_option(net::ip::v6_only(false));
        }
        client.connect(Target());
        return client;
    }

    // Declared before the acceptor, which is built on it and must be destroyed first. It is never
    // run, as the calls here are synchronous.
    net::io_context io;
    tcp::acceptor acceptor{io};
};

// Both ends belong to this process, so this cannot tell a lookup that reports the wrong end;
// TellsAnotherUsersUid can.
TEST_P(LoopbackPeer, TellsThisProcessesOwnUid) {
    tcp::socket client = Connect();
    tcp::socket served = acceptor.accept();
    for (const Lookup& lookup : LOOKUPS) {
        EXPECT_EQ(lookup.find(served.local_endpoint(), served.remote_endpoint()), geteuid()) << lookup.name;
    }
}

TEST_P(LoopbackPeer, TellsNoUidOnceTheClientHasClosed) {
    tcp::socket client = Connect();
    tcp::socket served = acceptor.accept();
    // The endpoints are kept because a closed socket can no longer be asked for them.
    const tcp::endpoint local = served.local_endpoint();
    const tcp::endpoint remote = served.remote_endpoint();
    client.close();
    char byte = 0;
    boost::system::error_code error;
    // Blocks until the client's close has reached this side, so the lookups do not race with it.
    served.read_some(net::buffer(&byte, 1), error);
    ASSERT_EQ(error, net::error::eof);
    served.close();
    // The client's socket is now in FIN_WAIT2 or TIME_WAIT, listed with
    // uid 0 whoever owned it.
    for (const Lookup& lookup : LOOKUPS) {
        EXPECT_EQ(lookup.find(local, remote), std::nullopt) << lookup.name;
    }
}

// In the forked child: becomes uid and gid 65534, connects to target, says
// so over ready and stays until the service closes the connection.
[[noreturn]] void ConnectAsNobody(const tcp::endpoint& target, int ready) {
    // The uid goes last: once it is no longer root, the process may not change its groups or gid.
    // The socket is created after the switch and so belongs to the new uid.
    if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) {
        // _exit skips the exit handlers and buffered output copied from the parent. Codes 1 to 3
        // tell which step failed; the parent prints the raw wait status, where code 2 appears as
        // 512.
        _exit(1);
    }
    const int fd = socket(target.protocol().family(), SOCK_STREAM, 0);
    const int v6_only = 0;
    if (fd < 0 ||
        (target.protocol() == tcp::v6() && setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6_only, sizeof(v6_only))) ||
        connect(fd, target.data(), static_cast<socklen_t>(target.size())) != 0) {
        _exit(2);
    }
    const char connected = 1;
    if (write(ready, &connected, 1) != 1) {
        _exit(3);
    }
    char byte = 0;
    // Holds the connection established while the parent runs its lookups.
    while (read(fd, &byte, 1) > 0) {
    }
    _exit(0);
}

TEST_P(LoopbackPeer, TellsAnotherUsersUid) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can connect as another user";
    }
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const tcp::endpoint target = Target();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        ConnectAsNobody(target, ready[1]);
    }
    // With the parent's copy of the write end still open, the read below would never see end of
    // file if the child exits without writing.
    close(ready[1]);
    char connected = 0;
    const ssize_t got = read(ready[0], &connected, 1);
    close(ready[0]);
    // Without a connected client, accept would block for good. The accepted socket closes at the
    // end of this block, which ends the child's read loop; waitpid would otherwise wait for ever.
    if (got == 1) {
        tcp::socket served = acceptor.accept();
        for (const Lookup& lookup : LOOKUPS) {
            EXPECT_EQ(lookup.find(served.local_endpoint(), served.remote_endpoint()), NOBODY) << lookup.name;
        }
    }
    acceptor.close();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(got, 1) << "the child did not connect as uid 65534";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

INSTANTIATE_TEST_SUITE_P(Routes, LoopbackPeer,
                         testing::Values(LoopbackRoute{"Ipv4", "127.0.0.1", "127.0.0.1"},
                                         LoopbackRoute{"Ipv6", "::1", "::1"},
                                         LoopbackRoute{"DualStackClientOverIpv4", "127.0.0.1", "::ffff:127.0.0.1"}),
                         [](const testing::TestParamInfo<LoopbackRoute>& route) { return route.param.name; });

// Root gets no exception: uid 0 is refused unless added.
TEST(AllowedUsers, AllowsItsOwnUserAndTheUsersAdded) {
    AllowedUsers users(1000);
    users.Allow(NOBODY);
    EXPECT_TRUE(users.Allows(1000));
    EXPECT_TRUE(users.Allows(NOBODY));
    EXPECT_FALSE(users.Allows(0));
    EXPECT_FALSE(users.Allows(1001));
}

TEST(UserIdByName, ResolvesNamesAndDecimalUids) {
    struct Case {
        const char* name;
        uint32_t uid;
    };
    // 4294967294 is the highest uid, since 4294967295 is (uid_t)-1, which system calls take to
    // mean no id.
    const Case cases[] = {
        {"root", 0}, {"0", 0}, {"nobody", NOBODY}, {"65534", NOBODY}, {"4294967294", 4294967294u},
    };
    for (const Case& c : cases) {
        // A value no case expects, so a call that succeeds without setting it is noticed.
        uint32_t uid = 1;
        std::string error;
        EXPECT_TRUE(UserIdByName(c.name, uid, error)) << c.name << ": " << error;
        EXPECT_EQ(uid, c.uid) << c.name;
    }
}

TEST(UserIdByName, RefusesUnknownUsersWithTheReason) {
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"tavro-no-such-user", "no user named 'tavro-no-such-user'"},
        {"", "no user named ''"},
        {"4294967295", "no uid 4294967295: uids go up to 4294967294"},
        {"99999999999", "no uid 99999999999: uids go up to 4294967294"},
    };
    for (const Case& c : cases) {
        // A refusal must leave the caller's uid as it was. 99999999999 does not fit 32 bits and is
        // refused by value, not cut down to 1215752191.
        uint32_t uid = 7;
        std::string error;
        EXPECT_FALSE(UserIdByName(c.name, uid, error)) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
        EXPECT_EQ(uid, 7u) << c.name;
    }
}

}  // namespace
