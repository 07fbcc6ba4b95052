/*
 * Plays the web page's part towards the service over a blocking WebSocket. A RecordingClient
 * connects in its constructor, and StartCapture sends the request and hands all further reading to
 * a thread, which stamps points until the capture's answer or a failed read ends it. Messages are
 * recognised by searching for fixed pieces of text, not by parsing JSON, so they depend on the
 * service's exact spelling without spaces.
 */
#include "serve_bench_client.h"

#include <boost/beast/core.hpp>
#include <cstdlib>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

bool ConnectAsPage(websocket::stream<net::ip::tcp::socket>& socket, int port) {
    boost::system::error_code error;
    socket.next_layer().connect({net::ip::address_v4::loopback(), static_cast<unsigned short>(port)}, error);
    const std::string host = "localhost:" + std::to_string(port);
    // The decorator runs on the upgrade request, so it has to be set before the handshake. The
    // origin names the same host and port as the request itself.
    socket.set_option(websocket::stream_base::decorator(
        [host](websocket::request_type& request) { request.set(beast::http::field::origin, "http://" + host); }));
    if (!error) {
        socket.handshake(host, "/pad", error);
    }
    return !error;
}

namespace {

// Gives an empty string when the read fails, which callers take as the end of the connection.
std::string ReadText(websocket::stream<net::ip::tcp::socket>& socket) {
    beast::flat_buffer buffer;
    boost::system::error_code error;
    socket.read(buffer, error);
    return error ? std::string() : beast::buffers_to_string(buffer.data());
}

}  // namespace

RecordingClient::RecordingClient(int port, Arrivals& stamps) : socket(io), arrivals(stamps) {
    owner = ConnectAsPage(socket, port) && ReadText(socket).find("\"ready\"") != std::string::npos;
}

RecordingClient::~RecordingClient() {
    // The reader uses the socket and other members, and destroying a thread that is still joinable
    // would terminate the program.
    if (reader.joinable()) {
        reader.join();
    }
    // No closing handshake: the service may be gone by now.
    boost::system::error_code error;
    socket.next_layer().close(error);
}

void RecordingClient::StartCapture() {
    boost::system::error_code error;
    socket.write(net::buffer(std::string(R"({"op":"start","id":1})")), error);
    reader = std::thread([this] { ReadUntilEnd(); });
}

void RecordingClient::WaitForEnd() {
    if (reader.joinable()) {
        reader.join();
    }
}

void RecordingClient::ReadUntilEnd() {
    while (true) {
        const std::string message = ReadText(socket);
        const int64_t now = BenchNow();
        if (message.empty() || message.find(R"("op":"start")") != std::string::npos) {
            return;
        }
        if (message.find("\"points\"") != std::string::npos) {
            TakePoints(message, now);
        } else if (message.find("\"dropped\"") != std::string::npos) {
            // The 8 skips the text "count": with its quotes and colon. Each message replaces the
            // previous count.
            dropped.store(std::strtoull(message.c_str() + message.find("\"count\":") + 8, nullptr, 10));
        }
    }
}

// {"type":"points","t":T,"points":[[x,y],[x,y],...]}
void RecordingClient::TakePoints(const std::string& message, int64_t now) {
    // The 10 skips the searched text, leaving at on the bracket of the first pair.
    const char* at = message.c_str() + message.find("\"points\":[") + 10;
    // For [5,2],[6,2]] the first pass reads 5 and 2, sequence 2053, and moves past the bracket to
    // the comma. After the last pair at stands on the outer closing bracket, which ends the loop.
    while (*at == '[' || *at == ',') {
        at += *at == ',' ? 1 : 0;
        char* end = nullptr;
        const long x = std::strtol(at + 1, &end, 10);
        const long y = std::strtol(end + 1, &end, 10);
        const size_t sequence = static_cast<size_t>(SequenceOf(static_cast<int>(x), static_cast<int>(y)));
        // Only the first arrival is kept.
        if (sequence < arrivals.size() && arrivals[sequence].load() == 0) {
            arrivals[sequence].store(now);
        }
        at = end + 1;
    }
}

bool VisitWhileBusy(int port, double& took_ms) {
    net::io_context io;
    websocket::stream<net::ip::tcp::socket> socket(io);
    const auto start = BenchClock::now();
    bool busy = ConnectAsPage(socket, port) && ReadText(socket).find("\"ready\"") != std::string::npos;
    if (busy) {
        boost::system::error_code error;
        socket.write(net::buffer(std::string(R"({"op":"start","id":1})")), error);
        busy = !error && ReadText(socket).find("\"busy\"") != std::string::npos;
    }
    // Taken before the closing handshake, so leaving is not part of the time.
    took_ms = std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
    boost::system::error_code error;
    socket.close(websocket::close_code::normal, error);
    return busy;
}
