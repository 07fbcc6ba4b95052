#include "serve_export_bench.h"

#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "resident_memory.h"
#include "serve_bench_client.h"
#include "serve/web_service.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

constexpr int CAPTURE_POINTS = 31000;
constexpr int REPORTS_PER_CHUNK = 50;
constexpr double EXPORTS_PER_SECOND = 19.0;
constexpr std::chrono::seconds FLOOD_TIME{20};
constexpr std::chrono::seconds SETTLE_TIME{2};
// The client's receive buffer, as small as the kernel allows: the service
// can hand almost nothing over, so what it keeps for the client is its own.
constexpr int CLIENT_RECEIVE_BUFFER = 4096;

// A pad whose capture draws all its points the moment it starts and runs
// until it is ended.
class InstantPad final : public tavro_serve::PadCommands {
public:
    void Version(tavro_serve::AnswerHandler done) override { done({RESULT_SUCCESS, "success", "BENCH"}); }
    void Clear(tavro_serve::AnswerHandler done) override { done({RESULT_SUCCESS, "success", {}}); }
    void Start(tavro_serve::ChunkHandler on_chunk, tavro_serve::AnswerHandler ended) override {
        for (int first = 0; first < CAPTURE_POINTS; first += REPORTS_PER_CHUNK) {
            std::vector<uint8_t> chunk;
            for (int i = first; i < first + REPORTS_PER_CHUNK; ++i) {
                const int x = i % 1024;
                const int y = (i / 1024) % 1024;
                chunk.insert(chunk.end(), {0x90, static_cast<uint8_t>(((x >> 7) << 3) | (y >> 7)),
                                           static_cast<uint8_t>(x & 0x7F), static_cast<uint8_t>(y & 0x7F), 0});
            }
            on_chunk({chunk, first});
        }
        std::lock_guard<std::mutex> lock(mutex);
        end_handler = std::move(ended);
    }
    void Exit(tavro_serve::AnswerHandler done) override {
        End();
        done({RESULT_SUCCESS, "success", {}});
    }
    void Release() override { End(); }
    void Shutdown() override { End(); }

private:
    std::mutex mutex;
    tavro_serve::AnswerHandler end_handler;

    void End() {
        tavro_serve::AnswerHandler ended;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ended = std::move(end_handler);
            end_handler = nullptr;
        }
        if (ended) {
            ended({RESULT_SUCCESS, "success", {}});
        }
    }
};

// Holds the pad, starts the capture and asks for downloads without reading
// anything; returns the largest resident size seen meanwhile.
long FloodWithExports(int port) {
    net::io_context io;
    websocket::stream<net::ip::tcp::socket> socket(io);
    socket.next_layer().open(net::ip::tcp::v4());
    setsockopt(socket.next_layer().native_handle(), SOL_SOCKET, SO_RCVBUF, &CLIENT_RECEIVE_BUFFER,
               sizeof CLIENT_RECEIVE_BUFFER);
    if (!ConnectAsPage(socket, port)) {
        std::printf("export flood: could not connect\n");
        return 0;
    }
    boost::system::error_code error;
    socket.write(net::buffer(std::string(R"({"op":"start","id":0})")), error);
    long most = 0;
    const auto gap = std::chrono::duration<double>(1.0 / EXPORTS_PER_SECOND);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; !error && std::chrono::steady_clock::now() - start < FLOOD_TIME; ++i) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(gap * i));
        socket.write(net::buffer(R"({"op":"export","format":"json","id":)" + std::to_string(i) + "}"), error);
        most = std::max(most, ResidentKib());
    }
    socket.next_layer().close(error);
    return most;
}

}  // namespace

void MeasureExportFlood() {
    InstantPad pad;
    tavro_serve::WebService service(pad, {0, {}, {}, {}});
    std::string error;
    std::string note;
    if (!service.Listen(error, note)) {
        std::printf("export flood: %s\n", error.c_str());
        return;
    }
    std::thread network([&service] { service.Run(false); });
    const long idle = ResidentKib();
    const long most = FloodWithExports(service.Port());
    std::this_thread::sleep_for(SETTLE_TIME);
    const long after = ResidentKib();
    service.Stop();
    network.join();
    std::printf(
        "export  %d-point capture, JSON downloads at %.0f/s for %lld s, never read: resident %ld KiB idle, "
        "%ld KiB at most (+%ld KiB), %ld KiB after it left\n",
        CAPTURE_POINTS, EXPORTS_PER_SECOND, static_cast<long long>(FLOOD_TIME.count()), idle, most, most - idle, after);
}
