// The pad service: uhid pads made and driven on request of test programs
// that cannot reach uhid themselves (Windows programs under wine), over TCP
// on the loopback interface. See pad_service_protocol.h for the requests.
//
// usage: kernel_pad_service PORT
// Prints "listening" once it takes connections, one client at a time.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pad_service_protocol.h"
#include "uhid_pad.h"

namespace {

using kernel_test::UhidPad;

constexpr int NODE_TIMEOUT_MS = 5000;

// The pads of one client and the answers to its requests. A pad's number is its index in the
// vector, so numbers start at 0 for each session.
class Session {
public:
    std::string Answer(const std::string& request) {
        std::istringstream words(request);
        std::string verb;
        words >> verb;
        // Handled apart from the queries, which all need the number of an existing pad.
        if (verb == "plug") {
            return Plug(words);
        }
        const auto query = QUERIES.find(verb);
        size_t number = 0;
        // The conditions run left to right, so the number is used as an index only after it was
        // read and found in range.
        if (query == QUERIES.end() || !(words >> number) || number >= pads.size() || !pads[number]) {
            return "error bad request: " + request;
        }
        return "ok" + query->second(*pads[number]);
    }

private:
    using Query = std::function<std::string(UhidPad&)>;
    static const std::map<std::string, Query> QUERIES;

    // Unplugged pads keep their place, so later numbers do not shift and a pad can still be asked
    // what it received.
    std::vector<std::unique_ptr<UhidPad>> pads;

    std::string Plug(std::istringstream& words) {
        unsigned vendor = 0;
        unsigned product = 0;
        std::string stream;
        std::string version_hex;
        std::vector<uint8_t> version;
        // Both ids are read as hexadecimal into a wider type, so that 12345 is refused here and
        // not cut to 0x2345 by the cast below.
        if (!(words >> std::hex >> vendor >> product >> stream >> version_hex) || vendor > 0xFFFF || product > 0xFFFF ||
            (stream != "once" && stream != "repeat") || !pad_service::BytesOfHex(version_hex, version)) {
            return "error bad plug request";
        }
        padsim::PadConfig config;
        config.repeat_signature = stream == "repeat";
        // A lone dash stands for no text given and leaves the pad's default in place.
        if (version_hex != "-") {
            config.version_text.assign(version.begin(), version.end());
        }
        auto pad = std::make_unique<UhidPad>(static_cast<uint16_t>(vendor), static_cast<uint16_t>(product), config);
        if (!pad->Created()) {
            return "error uhid refused the device";
        }
        if (pad->PublishHidrawNode(NODE_TIMEOUT_MS).empty()) {
            return "error no hidraw node";
        }
        const std::string unique_name = pad->UniqueName();
        pads.push_back(std::move(pad));
        // The first pad is answered with "ok 0" and its unique name, by which the client looks for
        // it in its own system's listing.
        return "ok " + std::to_string(pads.size() - 1) + " " + unique_name;
    }
};

std::string Flag(bool value) { return value ? " 1" : " 0"; }

// Each function returns either nothing or text starting with a space, because Answer puts it
// directly after "ok".
const std::map<std::string, Session::Query> Session::QUERIES = {
    {"unplug",
     [](UhidPad& pad) {
         pad.Unplug();
         return std::string();
     }},
    {"unplug-on-next-message",
     [](UhidPad& pad) {
         pad.UnplugOnNextMessage();
         return std::string();
     }},
    {"unplugged", [](UhidPad& pad) { return Flag(pad.Unplugged()); }},
    {"payloads",
     [](UhidPad& pad) {
         std::string text;
         for (const auto& payload : pad.Model().ReceivedPayloads()) {
             text += " " + pad_service::HexOf(payload);
         }
         return text;
     }},
    {"clears", [](UhidPad& pad) { return " " + std::to_string(pad.Model().ClearCount()); }},
    {"capturing", [](UhidPad& pad) { return Flag(pad.Model().Capturing()); }},
    {"pen-sent",
     [](UhidPad& pad) {
         // The size of one full signature, worked out once. A repeating pad passes it in its first
         // round and counts as whole from then on.
         static const size_t whole = padsim::SignatureReports(padsim::BuiltInSignature()).size();
         const std::vector<uint8_t> sent = pad.PenBytesSent();
         return Flag(sent.size() >= whole) + " " + pad_service::HexOf(sent);
     }},
};

// Lines from the client until it hangs up, each answered in turn.
void Serve(int connection) {
    // Lives as long as the connection, so the pads go with the client even if it ends without
    // unplugging them.
    Session session;
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(connection, buffer, sizeof buffer);
        // Zero means the client hung up and a negative count an error; both end the session.
        if (count <= 0) {
            return;
        }
        pending.append(buffer, static_cast<size_t>(count));
        // One read may bring several lines or part of one. From "clears 0", a line end and "unpl",
        // the first is answered and "unpl" waits for the rest.
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string answer = session.Answer(pending.substr(0, end)) + "\n";
            pending.erase(0, end + 1);
            if (write(connection, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) {
                return;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kernel_pad_service PORT\n");
        return 2;
    }
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    // Lets a restarted service bind the port while connections of the previous run are still
    // winding down.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0) {
        std::perror("kernel_pad_service");
        return 1;
    }
    std::printf("listening\n");
    // Output to a pipe is buffered in full, so without the flush a program waiting for this line
    // would not see it.
    std::fflush(stdout);
    for (;;) {
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            // Returns when the client is done; until then others wait in the listen queue.
            Serve(connection);
            close(connection);
        }
    }
}
