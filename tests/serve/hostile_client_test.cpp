// The service against clients that break the rules: each is refused or cut
// off with a clear answer, no pad call is made for a refused one, and the
// service goes on serving the next client.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/v6_only.hpp>

#include "service_fixture.h"

using namespace serve_test;

namespace {

constexpr const char* VERSION_REQUEST = R"({"op":"version","id":"v"})";
// A fragment of the answer without its outer braces, so that it is found wherever the field stands
// in the message.
constexpr const char* VERSION_REPLY = R"("version":"FAKE-PAD 2.1")";

// head is the request line without its line end. extra must hold whole header lines, each ending
// in CRLF, because the CRLF added after it closes the header; a body is appended by the caller.
std::string Request(const std::string& head, int port, const std::string& extra = "") {
    return head + "\r\nHost: localhost:" + std::to_string(port) + "\r\nConnection: close\r\n" + extra + "\r\n";
}

// An empty origin leaves the Origin header out altogether, while the text "null" is sent as a
// header value. The two are refused with different messages.
std::string Upgrade(const std::string& host, const std::string& origin) {
    return "GET /pad HTTP/1.1\r\nHost: " + host +
           "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
           (origin.empty() ? "" : "Origin: " + origin + "\r\n") + "\r\n";
}

// The pad is free within a second of its holder leaving: a client that asks
// meanwhile may still be told it is busy.
constexpr std::chrono::seconds FREED_WITHIN{1};
constexpr const char* TAKE_REQUEST = R"({"op":"clear","id":"take"})";

// A client the service said "ready" to, or nullptr.
std::unique_ptr<PadClient> Connected(int port, const std::string& origin) {
    auto client = std::make_unique<PadClient>(port, origin);
    if (!client->Open() || client->Read().find("\"ready\"") == std::string::npos) {
        return nullptr;
    }
    return client;
}

// A client that took the pad by clearing it, or nullptr when none got it in
// FREED_WITHIN.
std::unique_ptr<PadClient> NextHolder(int port, const std::string& origin) {
    const auto deadline = std::chrono::steady_clock::now() + FREED_WITHIN;
    do {
        std::unique_ptr<PadClient> client = Connected(port, origin);
        if (client) {
            client->SendText(TAKE_REQUEST);
            if (client->ReadUntil(R"("id":"take")").find("\"reply\"") != std::string::npos) {
                return client;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return nullptr;
}

// A client can take the pad and read its version.
void ExpectServed(int port, const std::string& origin) {
    const std::unique_ptr<PadClient> client = NextHolder(port, origin);
    ASSERT_TRUE(client) << "the pad was not free within " << FREED_WITHIN.count() << " s";
    client->SendText(VERSION_REQUEST);
    EXPECT_NE(client->ReadUntil("\"reply\"").find(VERSION_REPLY), std::string::npos);
}

TEST(HostileHttp, RefusedBeforeAnyPadCall) {
    FakePad pad;
    RunningService service(pad);
    ASSERT_TRUE(service.Listening());
    const int port = service.Port();
    const std::string own_host = "localhost:" + std::to_string(port);
    struct Case {
        const char* name;
        std::string request;
        const char* status;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"rebinding Host", "GET / HTTP/1.1\r\nHost: evil.example:" + std::to_string(port) + "\r\n\r\n", "403",
         "is not this service"},
        {"Host on another port", "GET / HTTP/1.1\r\nHost: localhost:1\r\n\r\n", "403", "is not this service"},
        {"no Host", "GET / HTTP/1.0\r\n\r\n", "403", "is not this service"},
        {"module for a foreign page", Request("GET /tavro.js HTTP/1.1", port, "Origin: https://evil.example\r\n"),
         "403", "is not allowed"},
        {"upgrade from a foreign page", Upgrade(own_host, "https://evil.example"), "403", "is not allowed"},
        {"upgrade from a null origin", Upgrade(own_host, "null"), "403", "is not allowed"},
        {"upgrade without Origin", Upgrade(own_host, ""), "403", "needs an Origin"},
        {"upgrade through a rebinding Host", Upgrade("evil.example:" + std::to_string(port), service.Origin()), "403",
         "is not this service"},
        {"POST", Request("POST / HTTP/1.1", port, "Content-Length: 2\r\n") + "{}", "405", "only GET"},
        {"unknown page", Request("GET /secret HTTP/1.1", port), "404", "no such page"},
        {"/pad without upgrade", Request("GET /pad HTTP/1.1", port), "426", "WebSocket endpoint"},
        {"huge header", Request("GET / HTTP/1.1", port, "X-Fill: " + std::string(10000, 'a') + "\r\n"), "431",
         "too large"},
        {"huge body", Request("POST / HTTP/1.1", port, "Content-Length: 100000\r\n") + std::string(2000, 'b'), "413",
         "too large"},
        {"not HTTP", "HELLO THERE\r\n\r\n", "400", "malformed"},
        {"own Host, then a foreign one", "GET / HTTP/1.1\r\nHost: " + own_host + "\r\nHost: evil.example\r\n\r\n",
         "400", "one Host"},
        {"upgrade with own Origin, then a foreign one",
         Upgrade(own_host, service.Origin() + "\r\nOrigin: https://evil.example"), "400", "at most one Origin"},
        {"a page of another site, hiding its origin",
         Request("GET /favicon.svg HTTP/1.1", port, "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\n"), "403",
         "pages of other sites"},
        {"unknown transfer coding",
         Request("POST / HTTP/1.1", port, "Transfer-Encoding: xchunked\r\n") + "5\r\nhello\r\n0\r\n\r\n", "400",
         "transfer coding"},
    };
    for (const Case& c : cases) {
        const std::string answer = RawExchange(port, c.request);
        EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u) << c.name << ":\n" << answer;
        EXPECT_NE(answer.find(c.says), std::string::npos) << c.name << ":\n" << answer;
    }
    EXPECT_TRUE(pad.Calls().empty());
    ExpectServed(port, service.Origin());
}

// A process of another user that makes raw exchanges for the test. It is
// forked before any service thread runs, so that the child inherits no lock
// held by another thread; the test hands it a port and a request at a time.
class OtherUserClient {
public:
    // Needs root to change user; Started() tells.
    explicit OtherUserClient(uid_t uid) {
        int to_child[2];
        int from_child[2];
        if (geteuid() != 0 || pipe(to_child) != 0 || pipe(from_child) != 0) {
            return;
        }
        child = fork();
        if (child == 0) {
            close(to_child[1]);
            close(from_child[0]);
            if (setgid(uid) != 0 || setuid(uid) != 0) {
                _exit(1);
            }
            int port = 0;
            std::string request;
            while (ReadMessage(to_child[0], port, request)) {
                WriteMessage(from_child[1], 0, RawExchange(port, request));
            }
            _exit(0);
        }
        close(to_child[0]);
        close(from_child[1]);
        requests = to_child[1];
        answers = from_child[0];
    }
    ~OtherUserClient() {
        if (child > 0) {
            close(requests);
            close(answers);
            waitpid(child, nullptr, 0);
        }
    }
    bool Started() const { return child > 0; }
    std::string Exchange(int port, const std::string& request) {
        std::string answer;
        int ignored = 0;
        if (!WriteMessage(requests, port, request) || !ReadMessage(answers, ignored, answer)) {
            return "the other user's process failed";
        }
        return answer;
    }

private:
    pid_t child = -1;
    int requests = -1;
    int answers = -1;

    static bool WriteAll(int fd, const void* data, size_t size) {
        const char* at = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = write(fd, at, size);
            if (n <= 0) {
                return false;
            }
            at += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    static bool ReadAll(int fd, void* data, size_t size) {
        char* at = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t n = read(fd, at, size);
            if (n <= 0) {
                return false;
            }
            at += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    static bool WriteMessage(int fd, int port, const std::string& text) {
        const size_t size = text.size();
        return WriteAll(fd, &port, sizeof port) && WriteAll(fd, &size, sizeof size) && WriteAll(fd, text.data(), size);
    }
    static bool ReadMessage(int fd, int& port, std::string& text) {
        size_t size = 0;
        if (!ReadAll(fd, &port, sizeof port) || !ReadAll(fd, &size, sizeof size)) {
            return false;
        }
        text.resize(size);
        return ReadAll(fd, text.data(), size);
    }
};

constexpr uid_t OTHER_USER = 65534;

// The Origin header restrains browsers only: any local process can send
// the page's. The kernel tells which user owns the other end, and only the
// service's own user, or a user it was told to allow, gets past it.
TEST(HostileUser, AnotherUsersProcessIsRefusedBeforeAnyPadCall) {
    OtherUserClient other(OTHER_USER);
    if (!other.Started()) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    FakePad pad;
    RunningService service(pad);
    const std::string own_host = "localhost:" + std::to_string(service.Port());
    for (const std::string& request :
         {Upgrade(own_host, service.Origin()), Request("GET / HTTP/1.1", service.Port())}) {
        const std::string answer = other.Exchange(service.Port(), request);
        EXPECT_EQ(answer.rfind("HTTP/1.1 403", 0), 0u) << answer;
        EXPECT_NE(answer.find("--allow-user"), std::string::npos) << answer;
    }
    EXPECT_TRUE(pad.Calls().empty());
    ExpectServed(service.Port(), service.Origin());

    tavro_serve::WebService allowing(pad, {0, {}, {}, {OTHER_USER}});
    std::string error;
    std::string note;
    ASSERT_TRUE(allowing.Listen(error, note)) << error;
    std::thread runner([&allowing] { allowing.Run(false); });
    const std::string answer = other.Exchange(allowing.Port(), Request("GET / HTTP/1.1", allowing.Port()));
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    allowing.Stop();
    runner.join();
}

// A program that holds either loopback address on the port would get what
// browsers send to localhost there: the service does not start beside it.
TEST(Listening, RefusesToStartBesideAProgramOnEitherLoopbackAddress) {
    const net::ip::address addresses[] = {net::ip::address_v4::loopback(), net::ip::address_v6::loopback()};
    for (const net::ip::address& address : addresses) {
        net::io_context io;
        tcp::acceptor squatter(io);
        boost::system::error_code error;
        squatter.open(address.is_v6() ? tcp::v6() : tcp::v4(), error);
        if (address.is_v6() && !error) {
            squatter.set_option(net::ip::v6_only(true), error);
        }
        squatter.bind({address, 0}, error);
        if (error) {
            GTEST_SKIP() << "this host has no " << address.to_string();
        }
        squatter.listen();
        FakePad pad;
        tavro_serve::WebService service(pad, {squatter.local_endpoint().port(), {}, {}, {}});
        std::string reason;
        std::string note;
        EXPECT_FALSE(service.Listen(reason, note)) << address.to_string();
        const std::string shown = address.is_v6() ? "[::1]" : "127.0.0.1";
        EXPECT_NE(reason.find("cannot listen on " + shown), std::string::npos) << reason;
    }
}

TEST(HostileHttp, PagesAndModuleAreServed) {
    FakePad pad;
    RunningService service(pad, {}, {"https://pos.example.com"});
    const int port = service.Port();
    const std::string page = RawExchange(port, Request("GET / HTTP/1.1", port));
    EXPECT_EQ(page.rfind("HTTP/1.1 200", 0), 0u) << page;
    EXPECT_NE(page.find("frame-ancestors 'none'"), std::string::npos);
    const std::string module =
        RawExchange(port, Request("GET /tavro.js HTTP/1.1", port, "Origin: https://pos.example.com\r\n"));
    EXPECT_EQ(module.rfind("HTTP/1.1 200", 0), 0u) << module;
    EXPECT_NE(module.find("Access-Control-Allow-Origin: https://pos.example.com"), std::string::npos);
    EXPECT_NE(module.find("export class TavroPad"), std::string::npos);
    const std::string followed_link =
        RawExchange(port,
                    Request("GET / HTTP/1.1", port, "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\n"));
    EXPECT_EQ(followed_link.rfind("HTTP/1.1 200", 0), 0u) << "a link from another site opens the page";
    ExpectServed(port, "https://pos.example.com");
}

TEST(HostileWebSocket, BadMessagesGetAnErrorOrACloseCode) {
    FakePad pad;
    tavro_serve::ServiceLimits limits;
    limits.max_message_bytes = 1024;
    RunningService service(pad, limits);
    struct Case {
        const char* name;
        std::function<void(PadClient&)> send;
        const char* error;  // nullptr: the connection closes
        int close_code;     // 0: it stays open
    };
    const std::vector<Case> cases = {
        {"malformed JSON", [](PadClient& c) { c.SendText("{op: version"); }, "malformed JSON", 0},
        {"not an object", [](PadClient& c) { c.SendText("[1,2]"); }, "a request is a JSON object", 0},
        {"nested value", [](PadClient& c) { c.SendText(R"({"op":"start","id":{"x":[]}})"); }, "values must be", 0},
        {"unknown op", [](PadClient& c) { c.SendText(R"({"op":"format_disk","id":42})"); },
         R"("id":42,"error":"unknown op \"format_disk\")", 0},
        {"bad export format", [](PadClient& c) { c.SendText(R"({"op":"export","format":"bmp"})"); },
         "svg, png, json, inkml or pdf", 0},
        {"a message in two frames", [](PadClient& c) { c.SendInPieces(R"({"op":"ver)", R"(sion","id":"v"})"); },
         VERSION_REPLY, 0},
        {"binary frame", [](PadClient& c) { c.SendBinary(std::string("\x00\x01\x02", 3)); }, nullptr, 1003},
        {"invalid UTF-8", [](PadClient& c) { c.SendText("{\"op\":\"\xC3\x28\"}"); }, nullptr, 1007},
        {"oversize message",
         [](PadClient& c) { c.SendText(R"({"op":"version","pad":")" + std::string(2000, 'x') + "\"}"); }, nullptr,
         1009},
        // Frames from a client must be masked; the mask here is zero.
        {"continuation without a first frame",
         [](PadClient& c) { c.SendRawBytes(std::string("\x80\x81\x00\x00\x00\x00x", 7)); }, nullptr, 1002},
        {"unmasked frame", [](PadClient& c) { c.SendRawBytes(std::string("\x81\x01x", 3)); }, nullptr, 1002},
        {"flood",
         [](PadClient& c) {
             for (int i = 0; i < 100; ++i) {
                 c.SendText(R"({"op":"nothing"})");
             }
         },
         nullptr, 1008},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<PadClient> owner = NextHolder(service.Port(), service.Origin());
        ASSERT_TRUE(owner) << c.name;
        PadClient& client = *owner;
        c.send(client);
        if (c.error != nullptr) {
            EXPECT_NE(client.ReadUntil(c.error), "") << c.name;
            client.SendText(VERSION_REQUEST);
            EXPECT_NE(client.ReadUntil("\"reply\""), "") << c.name << ": the connection still serves";
            client.Close();
        } else {
            EXPECT_EQ(client.ReadUntil("never sent"), "") << c.name;
            EXPECT_EQ(client.CloseCode(), c.close_code) << c.name;
        }
        ExpectServed(service.Port(), service.Origin());
    }
}

// The limit is told in the words a person would use.
TEST(HostileWebSocket, AFloodIsToldTheRateInPlainNumbers) {
    FakePad pad;
    RunningService service(pad);
    const std::unique_ptr<PadClient> client = Connected(service.Port(), service.Origin());
    ASSERT_TRUE(client);
    for (int i = 0; i < 100; ++i) {
        client->SendText(R"({"op":"nothing"})");
    }
    EXPECT_NE(client->ReadUntil("too many messages").find("at most 20 a second"), std::string::npos);
}

TEST(PadOwner, AnotherPageIsToldBusyWithTheHoldersOriginAndMayTryAgain) {
    FakePad pad;
    RunningService service(pad, {}, {"https://pos.example.com"});
    std::unique_ptr<PadClient> holder = NextHolder(service.Port(), "https://pos.example.com");
    ASSERT_TRUE(holder);
    const std::unique_ptr<PadClient> second = Connected(service.Port(), service.Origin());
    ASSERT_TRUE(second);
    const std::string busy = R"({"type":"busy","id":"s","owner":"https://pos.example.com",)"
                             R"("error":"the pad is in use by a page from https://pos.example.com"})";
    for (const char* request : {R"({"op":"start","id":"s"})", R"({"op":"version","id":"s"})",
                                R"({"op":"export","format":"svg","id":"s"})", R"({"op":"release","id":"s"})"}) {
        second->SendText(request);
        EXPECT_EQ(second->Read(), busy) << request;
    }
    holder->SendText(VERSION_REQUEST);
    EXPECT_NE(holder->ReadUntil("\"reply\"").find(VERSION_REPLY), std::string::npos);
    holder->Close();
    holder.reset();
    ExpectServed(service.Port(), service.Origin());
    const std::vector<std::string> calls = pad.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "start"), 0) << "no busy request reached the pad";
}

// Loading a page takes nothing: a page opened behind the shop's back can
// read the version while the pad is free, but cannot take it from the page
// that pressed Start.
TEST(PadOwner, ConnectingAndReadingTheVersionDoNotTakeThePad) {
    FakePad pad;
    RunningService service(pad);
    const std::unique_ptr<PadClient> opened_behind = Connected(service.Port(), service.Origin());
    ASSERT_TRUE(opened_behind);
    opened_behind->SendText(VERSION_REQUEST);
    EXPECT_NE(opened_behind->ReadUntil("\"reply\"").find(VERSION_REPLY), std::string::npos);
    const std::unique_ptr<PadClient> shop = Connected(service.Port(), service.Origin());
    ASSERT_TRUE(shop);
    shop->SendText(R"({"op":"start","id":1})");
    shop->SendText(VERSION_REQUEST);
    EXPECT_NE(shop->ReadUntil("\"reply\"").find(VERSION_REPLY), std::string::npos);
    opened_behind->SendText(R"({"op":"start","id":2})");
    EXPECT_NE(opened_behind->ReadUntil("\"busy\""), "");
    EXPECT_TRUE(pad.Capturing());
}

// A failed request's reply carries the driver's reason, its code and its
// whole text as JSON strings; a reply of success carries none.
TEST(PadOwner, AFailedRequestCarriesTheDriversReason) {
    FakePad pad;
    pad.SetClearReason("pad_refused: the pad refused the clear with \"E8\"\n(result 104)");
    RunningService service(pad);
    const std::unique_ptr<PadClient> holder = Connected(service.Port(), service.Origin());
    ASSERT_TRUE(holder);
    holder->SendText(R"({"op":"clear","id":1})");
    const std::string succeeded = holder->ReadUntil(R"("id":1)");
    EXPECT_NE(succeeded.find(R"("result":1)"), std::string::npos) << succeeded;
    EXPECT_EQ(succeeded.find("\"reason\""), std::string::npos) << succeeded;
    pad.clear_result = RESULT_PAD_E8;
    holder->SendText(R"({"op":"clear","id":2})");
    const std::string failed = holder->ReadUntil(R"("id":2)");
    const std::string reason =
        R"json(,"reason":{"code":"pad_refused","text":"pad_refused: the pad refused the clear with \"E8\"\u000a(result 104)"})json";
    EXPECT_NE(failed.find(reason), std::string::npos) << failed;
}

TEST(PadOwner, LeavingDuringACaptureEndsItAndFreesThePad) {
    FakePad pad;
    RunningService service(pad);
    {
        PadClient owner(service.Port(), service.Origin());
        ASSERT_NE(owner.Read().find("\"ready\""), std::string::npos);
        owner.SendText(R"({"op":"start","id":1})");
        owner.SendText(VERSION_REQUEST);
        ASSERT_NE(owner.ReadUntil("\"reply\""), "");
        ASSERT_TRUE(pad.Capturing());
        ASSERT_TRUE(pad.Draw({0x90, 0x08, 0x05, 0x06, 0x00}, 3));
        EXPECT_EQ(owner.ReadUntil("points"), R"({"type":"points","t":3,"points":[[133,6]]})");
    }
    const std::unique_ptr<PadClient> owner = NextHolder(service.Port(), service.Origin());
    ASSERT_TRUE(owner) << "the pad was not free within " << FREED_WITHIN.count() << " s";
    PadClient& next = *owner;
    EXPECT_FALSE(pad.Capturing());
    const std::vector<std::string> calls = pad.Calls();
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "version", "release", "clear"}));
    next.SendText(R"({"op":"start","id":2})");
    next.SendText(R"({"op":"exit","id":3})");
    EXPECT_NE(next.ReadUntil(R"("op":"start","id":2,"result":1)"), "");
}

// The service tells each page the formats it draws, for the download
// buttons, and each export says how its data travels: text as it is, an
// image's bytes in base64.
TEST(Downloads, EveryFormatIsListedAndExported) {
    FakePad pad;
    RunningService service(pad);
    PadClient client(service.Port(), service.Origin());
    EXPECT_EQ(client.Read(), R"({"type":"ready","protocol":2,"formats":[)"
                             R"({"name":"svg","label":"SVG","type":"image/svg+xml"},)"
                             R"({"name":"png","label":"PNG","type":"image/png"},)"
                             R"({"name":"json","label":"JSON","type":"application/json"},)"
                             R"({"name":"inkml","label":"InkML","type":"application/inkml+xml"},)"
                             R"({"name":"pdf","label":"PDF","type":"application/pdf"}]})");
    client.SendText(R"({"op":"start","id":"s"})");
    client.SendText(VERSION_REQUEST);
    ASSERT_NE(client.ReadUntil("\"reply\""), "");
    ASSERT_TRUE(pad.Draw({0x90, 0x08, 0x05, 0x06, 0x00, 0x80, 0, 0, 0, 0}, 1));
    client.SendText(R"({"op":"exit","id":"x"})");
    ASSERT_NE(client.ReadUntil(R"("op":"start")"), "");
    struct Case {
        const char* format;
        const char* data_begins;  // the reply's "data" up to here
        bool base64;
    };
    const Case cases[] = {
        {"svg", R"("data":"<?xml)", false},
        {"png", R"("data":"iVBORw0KGgo)", true},
        {"json", R"("data":"{\u000a  \"format\": \"tavro-capture-record\")", false},
        {"inkml", R"("data":"<?xml)", false},
        {"pdf", R"("data":"JVBERi)", true},
    };
    for (const Case& c : cases) {
        client.SendText(std::string(R"({"op":"export","id":"e","format":")") + c.format + "\"}");
        const std::string reply = client.ReadUntil(R"("op":"export")");
        EXPECT_NE(reply.find(std::string(R"("format":")") + c.format + "\""), std::string::npos) << reply;
        EXPECT_NE(reply.find(c.data_begins), std::string::npos) << reply;
        EXPECT_EQ(reply.find(R"("encoding":"base64")") != std::string::npos, c.base64) << reply;
    }
    // Drawn by tavro capture's options, refused with its messages.
    client.SendText(R"({"op":"export","id":"e","format":"svg","width":300})");
    EXPECT_NE(client.ReadUntil(R"("op":"export")").find(R"(width=\"300\" height=\"300\")"), std::string::npos);
    client.SendText(R"({"op":"export","id":"e","format":"png","dpi":0})");
    EXPECT_NE(client.ReadUntil(R"("id":"e")").find("--dpi is 1 to 2304 pixels per inch, not '0'"), std::string::npos);
}

// What the service keeps of a signature belongs to its holder and its
// capture: no later page, and no later capture, can download it. The pad
// refuses the clears by which the next pages take it, so that nothing but
// the change of holder forgets the strokes.
TEST(PadOwner, NoSignatureOutlivesItsHolderOrItsCapture) {
    FakePad pad;
    tavro_serve::ServiceLimits limits;
    limits.owner_idle_yield = std::chrono::milliseconds(200);
    RunningService service(pad, limits);
    const std::string export_json = R"({"op":"export","format":"json","id":"e"})";
    const std::string no_strokes = R"(\"strokes\": [],)";
    // Draws a stroke in a capture of its own and checks that its export
    // holds it.
    const auto sign = [&](PadClient& client) {
        client.SendText(R"({"op":"start","id":"s"})");
        client.SendText(VERSION_REQUEST);
        ASSERT_NE(client.ReadUntil("\"reply\""), "");
        ASSERT_TRUE(pad.Draw({0x90, 0x08, 0x05, 0x06, 0x00, 0x80, 0, 0, 0, 0}, 1));
        client.SendText(R"({"op":"exit","id":"x"})");
        ASSERT_NE(client.ReadUntil(R"("op":"start")"), "");
        client.SendText(export_json);
        ASSERT_NE(client.ReadUntil(R"("op":"export")").find(R"(\"points\": [[133, 6, )"), std::string::npos);
    };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<PadClient>(std::unique_ptr<PadClient>)> next;
    };
    const std::vector<Case> cases = {
        {"the holder left",
         [&](std::unique_ptr<PadClient> holder) {
             holder->Close();
             return NextHolder(service.Port(), service.Origin());
         }},
        {"another page took the pad from an idle holder",
         [&](std::unique_ptr<PadClient> holder) {
             std::this_thread::sleep_for(limits.owner_idle_yield + std::chrono::milliseconds(100));
             std::unique_ptr<PadClient> taker = NextHolder(service.Port(), service.Origin());
             EXPECT_NE(holder->ReadUntil("\"released\""), "");
             holder->SendText(export_json);
             EXPECT_EQ(holder->ReadUntil("\"error\"").find("strokes"), std::string::npos);
             return taker;
         }},
        {"the holder released the pad",
         [&](std::unique_ptr<PadClient> holder) {
             holder->SendText(R"({"op":"release","id":"r"})");
             EXPECT_NE(holder->ReadUntil(R"("op":"release")"), "");
             holder->SendText(TAKE_REQUEST);
             EXPECT_NE(holder->ReadUntil(R"("id":"take")"), "");
             return holder;
         }},
        {"the holder started another capture",
         [&](std::unique_ptr<PadClient> holder) {
             holder->SendText(R"({"op":"start","id":"again"})");
             holder->SendText(R"({"op":"exit","id":"x"})");
             EXPECT_NE(holder->ReadUntil(R"("id":"again")"), "");
             return holder;
         }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PadClient> holder = NextHolder(service.Port(), service.Origin());
        ASSERT_TRUE(holder) << c.name;
        pad.clear_result = RESULT_SUCCESS;
        sign(*holder);
        pad.clear_result = RESULT_PAD_E8;
        const std::unique_ptr<PadClient> next = c.next(std::move(holder));
        ASSERT_TRUE(next) << c.name;
        next->SendText(export_json);
        EXPECT_NE(next->ReadUntil(R"("op":"export")").find(no_strokes), std::string::npos) << c.name;
    }
}

// A holder with a capture running keeps the pad however long it is idle; one
// with none gives it up to a page that asks, once it has been idle a while.
TEST(PadOwner, OnlyAnIdleHolderYields) {
    FakePad pad;
    tavro_serve::ServiceLimits limits;
    limits.owner_idle_yield = std::chrono::milliseconds(300);
    RunningService service(pad, limits);
    const std::unique_ptr<PadClient> holder = NextHolder(service.Port(), service.Origin());
    ASSERT_TRUE(holder);
    const std::unique_ptr<PadClient> other = Connected(service.Port(), service.Origin());
    ASSERT_TRUE(other);
    other->SendText(TAKE_REQUEST);
    EXPECT_NE(other->ReadUntil(R"("id":"take")").find("\"busy\""), std::string::npos) << "not idle long enough";
    holder->SendText(R"({"op":"start","id":"s"})");
    holder->SendText(VERSION_REQUEST);
    ASSERT_NE(holder->ReadUntil("\"reply\""), "");
    std::this_thread::sleep_for(limits.owner_idle_yield * 2);
    other->SendText(TAKE_REQUEST);
    EXPECT_NE(other->ReadUntil(R"("id":"take")").find("\"busy\""), std::string::npos) << "a capture runs";
    holder->SendText(R"({"op":"exit","id":"x"})");
    ASSERT_NE(holder->ReadUntil(R"("op":"start")"), "");
    std::this_thread::sleep_for(limits.owner_idle_yield * 2);
    other->SendText(TAKE_REQUEST);
    EXPECT_NE(other->ReadUntil(R"("id":"take")").find("\"reply\""), std::string::npos);
    EXPECT_NE(holder->ReadUntil("\"released\""), "");
}

TEST(Limits, PagesPastTheLimitGet503) {
    FakePad pad;
    tavro_serve::ServiceLimits limits;
    limits.max_pad_connections = 3;
    RunningService service(pad, limits);
    std::vector<std::unique_ptr<PadClient>> held;
    for (int i = 0; i < limits.max_pad_connections; ++i) {
        held.push_back(Connected(service.Port(), service.Origin()));
        ASSERT_TRUE(held.back());
    }
    const std::string answer =
        RawExchange(service.Port(), Upgrade("localhost:" + std::to_string(service.Port()), service.Origin()));
    EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer;
    EXPECT_NE(answer.find("too many pages connected"), std::string::npos);
    held.clear();
    ExpectServed(service.Port(), service.Origin());
}

// Connections that hold HTTP slots without a request (keep-alive after a
// favicon, or nothing sent at all) make room for the page that comes to use
// the pad; requests without Origin are answered and closed.
TEST(Limits, IdleHttpConnectionsCannotKeepAPageFromThePad) {
    FakePad pad;
    tavro_serve::ServiceLimits limits;
    limits.max_connections = 4;
    RunningService service(pad, limits);
    const std::string favicon = "GET /favicon.svg HTTP/1.1\r\nHost: localhost:" + std::to_string(service.Port()) +
                                "\r\nConnection: keep-alive\r\n\r\n";
    const std::string answer = RawExchange(service.Port(), favicon);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    net::io_context io;
    std::vector<std::unique_ptr<tcp::socket>> squatters;
    for (int i = 0; i < 3 * limits.max_connections; ++i) {
        squatters.push_back(std::make_unique<tcp::socket>(io));
        squatters.back()->connect({net::ip::address_v4::loopback(), static_cast<unsigned short>(service.Port())});
    }
    ExpectServed(service.Port(), service.Origin());
}

// Past the HTTP connections it serves, the service keeps slots for its own
// pages: a request that does not say it comes from one gets 503 there; the
// page itself and its upgrade go through.
TEST(Limits, TheLastSlotsAreForPagesThatComeForThePad) {
    FakePad pad;
    tavro_serve::ServiceLimits limits;
    limits.max_connections = 2;
    limits.reserved_for_pages = 1;
    RunningService service(pad, limits);
    ExpectServed(service.Port(), service.Origin());
    net::io_context io;
    std::vector<std::unique_ptr<tcp::socket>> held;
    for (int i = 0; i < limits.max_connections; ++i) {
        held.push_back(std::make_unique<tcp::socket>(io));
        held.back()->connect({net::ip::address_v4::loopback(), static_cast<unsigned short>(service.Port())});
    }
    const std::string plain = RawExchange(service.Port(), Request("GET /favicon.svg HTTP/1.1", service.Port()));
    EXPECT_EQ(plain.rfind("HTTP/1.1 503", 0), 0u) << plain;
    const std::string own_page =
        RawExchange(service.Port(), Request("GET / HTTP/1.1", service.Port(), "Sec-Fetch-Site: same-origin\r\n"));
    EXPECT_EQ(own_page.rfind("HTTP/1.1 200", 0), 0u) << own_page;
    const std::unique_ptr<PadClient> page = Connected(service.Port(), service.Origin());
    EXPECT_TRUE(page) << "the page's upgrade was refused";
}

// Not counting the one that lists them.
int OpenDescriptors() {
    int count = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Out of descriptors, every accept fails while connections wait in the
// backlog: the service pauses between attempts instead of spinning, and
// serves again once descriptors are free.
TEST(Limits, OutOfDescriptorsTheAcceptLoopDoesNotSpin) {
#ifdef __SANITIZE_ADDRESS__
    // The undefined-behaviour checks that come with it need a descriptor of
    // their own to look a type up, and report a false fault without one.
    GTEST_SKIP() << "runs in the builds without AddressSanitizer";
#endif
    FakePad pad;
    RunningService service(pad);
    ExpectServed(service.Port(), service.Origin());
    net::io_context io;
    // The clients' sockets are made first; then no descriptor is left for
    // the service to accept them with.
    constexpr int CLIENTS = 8;
    std::vector<std::unique_ptr<tcp::socket>> waiting;
    for (int i = 0; i < CLIENTS; ++i) {
        waiting.push_back(std::make_unique<tcp::socket>(io));
        waiting.back()->open(tcp::v4());
    }
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    rlimit tight = original;
    tight.rlim_cur = static_cast<rlim_t>(OpenDescriptors());
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    for (const std::unique_ptr<tcp::socket>& client : waiting) {
        client->connect({net::ip::address_v4::loopback(), static_cast<unsigned short>(service.Port())});
    }
    const double cpu_before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpu_used = ProcessCpuSeconds() - cpu_before;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &original), 0);
    EXPECT_LT(cpu_used, 0.3) << "seconds of CPU in one second with every accept failing";
    waiting.clear();
    ExpectServed(service.Port(), service.Origin());
}

// A client that asks and asks but reads nothing: once its answers pass the
// bound, its connection is dropped and the pad is free for the next.
TEST(Limits, ClientThatNeverReadsItsAnswersIsDropped) {
    FakePad pad;
    tavro_serve::ServiceLimits limits;
    limits.max_queued_answer_bytes = 20000;
    limits.messages_per_second = 1e9;
    limits.message_burst = 1e9;
    RunningService service(pad, limits);
    const std::unique_ptr<PadClient> owner = NextHolder(service.Port(), service.Origin());
    ASSERT_TRUE(owner);
    // Far more answers than the socket buffers hold: the service cannot
    // write them, so they wait in its queue.
    const std::string request = R"({"op":"bogus","id":")" + std::string(50, 'x') + "\"}";
    for (int i = 0; i < 200000 && owner->SendText(request); ++i) {
    }
    ExpectServed(service.Port(), service.Origin());
}

// A client that reads nothing while the pad draws: what no longer fits its
// bound is dropped and counted, and every report is either delivered or
// counted as dropped.
TEST(Limits, SlowReaderLosesOldestPenDataAndIsToldHowMuch) {
    FakePad pad;
    tavro_serve::ServiceLimits limits;
    limits.max_queued_pen_reports = 50;
    RunningService service(pad, limits);
    PadClient owner(service.Port(), service.Origin());
    ASSERT_NE(owner.Read().find("\"ready\""), std::string::npos);
    owner.SendText(R"({"op":"start","id":1})");
    owner.SendText(VERSION_REQUEST);
    ASSERT_NE(owner.ReadUntil("\"reply\""), "");
    constexpr int CHUNKS = 40000;
    constexpr int POINTS_PER_CHUNK = 10;
    std::vector<uint8_t> chunk;
    for (int i = 0; i < POINTS_PER_CHUNK; ++i) {
        // One pen report is five bytes, so a chunk of ten is 50 bytes.
        chunk.insert(chunk.end(), {0x90, 0x3F, 0x7F, 0x7F, 0x00});
    }
    for (int i = 0; i < CHUNKS; ++i) {
        ASSERT_TRUE(pad.Draw(chunk, i));
    }
    owner.SendText(R"({"op":"exit","id":2})");
    size_t points = 0;
    uint64_t dropped = 0;
    bool done = false;
    while (!done) {
        const std::string message = owner.Read();
        ASSERT_FALSE(message.empty()) << "the connection closed";
        if (message.find("\"points\"") != std::string::npos) {
            // Each point opens a bracket and so does the list around them: [[133,6]] has two
            // brackets and holds one point.
            points += static_cast<size_t>(std::count(message.begin(), message.end(), '[')) - 1;
        } else if (message.find("\"dropped\"") != std::string::npos) {
            // The 8 skips the characters of "count": with its quotes and colon. The value is
            // assigned, not added, so the final sum holds only if the last count received covers
            // the whole capture.
            dropped = std::stoull(message.substr(message.find("\"count\":") + 8));
        } else if (message.find(R"("op":"start")") != std::string::npos) {
            // The answer to start marks the end of the capture. The loop reads on until the reply
            // to this new request, so pen data or a count that arrives in between is still
            // included.
            owner.SendText(VERSION_REQUEST);
        } else if (message.find(VERSION_REPLY) != std::string::npos) {
            done = true;
        }
    }
    // Without this check the sum below would also hold if nothing had been dropped and the bound
    // had never been reached.
    EXPECT_GT(dropped, 0u);
    // 40000 chunks of 10 points make 400000 reports, each of which must turn up in exactly one of
    // the two numbers.
    EXPECT_EQ(points + dropped, static_cast<size_t>(CHUNKS * POINTS_PER_CHUNK));
}

}  // namespace
