#pragma once

// The service on a loopback port of its own, in this process, with a
// stand-in pad, and the clients the tests talk to it with.

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serve/pad_commands.h"
#include "serve/web_service.h"

namespace serve_test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// Answers at once and records each call; a capture runs until Exit or
// Release, and Draw feeds it pen data.
class FakePad final : public tavro_serve::PadCommands {
public:
    void Version(tavro_serve::AnswerHandler done) override {
        Record("version");
        done({RESULT_SUCCESS, "success", "FAKE-PAD 2.1"});
    }
    void Clear(tavro_serve::AnswerHandler done) override {
        Record("clear");
        const TavroResultCode result = clear_result.load();
        tavro_serve::PadAnswer answer{result, result == RESULT_SUCCESS ? "success" : "refused", {}};
        if (result != RESULT_SUCCESS) {
            std::lock_guard<std::mutex> lock(mutex);
            answer.reason = clear_reason;
        }
        done(answer);
    }
    void Start(tavro_serve::ChunkHandler on_chunk, tavro_serve::AnswerHandler ended) override {
        Record("start");
        std::lock_guard<std::mutex> lock(mutex);
        chunk_handler = std::move(on_chunk);
        end_handler = std::move(ended);
    }
    void Exit(tavro_serve::AnswerHandler done) override {
        Record("exit");
        EndCapture();
        done({RESULT_SUCCESS, "success", {}});
    }
    void Release() override {
        Record("release");
        EndCapture();
    }
    void Shutdown() override { EndCapture(); }

    // False when no capture runs.
    bool Draw(const std::vector<uint8_t>& bytes, int64_t t) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!chunk_handler) {
            return false;
        }
        chunk_handler({bytes, t});
        return true;
    }
    bool Capturing() {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<bool>(chunk_handler);
    }
    // What Clear answers.
    std::atomic<TavroResultCode> clear_result{RESULT_SUCCESS};
    // The driver's reason a failed Clear carries.
    void SetClearReason(std::string reason) {
        std::lock_guard<std::mutex> lock(mutex);
        clear_reason = std::move(reason);
    }

    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

private:
    std::mutex mutex;
    std::vector<std::string> calls;
    std::string clear_reason;
    tavro_serve::ChunkHandler chunk_handler;
    tavro_serve::AnswerHandler end_handler;

    void Record(const char* call) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    void EndCapture() {
        tavro_serve::AnswerHandler ended;
        {
            std::lock_guard<std::mutex> lock(mutex);
            chunk_handler = nullptr;
            ended = std::move(end_handler);
            end_handler = nullptr;
        }
        if (ended) {
            ended({RESULT_SUCCESS, "success", {}});
        }
    }
};

// The service on a thread of its own, on a free port.
class RunningService {
public:
    explicit RunningService(tavro_serve::PadCommands& pad, tavro_serve::ServiceLimits limits = {},
                            std::vector<std::string> extra_origins = {})
        : service(pad, {0, std::move(extra_origins), limits, {}}) {
        std::string error;
        std::string note;
        listening = service.Listen(error, note);
        if (listening) {
            runner = std::thread([this] { service.Run(false); });
        }
    }
    ~RunningService() {
        if (listening) {
            service.Stop();
            runner.join();
        }
    }
    int Port() const { return service.Port(); }
    std::string Origin() const { return "http://localhost:" + std::to_string(service.Port()); }
    bool Listening() const { return listening; }

private:
    tavro_serve::WebService service;
    bool listening = false;
    std::thread runner;
};

inline constexpr std::chrono::seconds CLIENT_WAIT{5};

// Blocking reads end after CLIENT_WAIT, so that a test fails instead of
// hanging.
inline void LimitWaits(tcp::socket& socket) {
    timeval wait{static_cast<time_t>(CLIENT_WAIT.count()), 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
}

// Sends text as it is and gives back everything the service answers until
// it closes the connection or stops answering.
inline std::string RawExchange(int port, const std::string& text) {
    net::io_context io;
    tcp::socket socket(io);
    boost::system::error_code error;
    socket.connect({net::ip::address_v4::loopback(), static_cast<unsigned short>(port)}, error);
    if (error) {
        return "connect failed: " + error.message();
    }
    LimitWaits(socket);
    net::write(socket, net::buffer(text), error);
    std::string answer;
    char buffer[4096];
    while (!error) {
        const size_t count = socket.read_some(net::buffer(buffer), error);
        answer.append(buffer, count);
    }
    return answer;
}

// A WebSocket client of /pad.
class PadClient {
public:
    // Connects with these headers; Refused() tells the HTTP status when the
    // upgrade was declined.
    PadClient(int port, const std::string& origin, std::string host = "") : socket(io) {
        if (host.empty()) {
            host = "localhost:" + std::to_string(port);
        }
        boost::system::error_code error;
        socket.next_layer().connect({net::ip::address_v4::loopback(), static_cast<unsigned short>(port)}, error);
        if (error) {
            status = -1;
            return;
        }
        LimitWaits(socket.next_layer());
        socket.set_option(websocket::stream_base::decorator([origin](websocket::request_type& request) {
            if (!origin.empty()) {
                request.set(beast::http::field::origin, origin);
            }
        }));
        websocket::response_type response;
        socket.handshake(response, host, "/pad", error);
        status = static_cast<int>(response.result_int());
        open = !error;
    }

    bool Open() const { return open; }
    int Status() const { return status; }

    // False once the connection no longer takes data.
    bool SendText(const std::string& text) { return Write(text, false); }
    bool SendBinary(const std::string& bytes) { return Write(bytes, true); }
    // The text in two frames of one message.
    void SendInPieces(const std::string& first, const std::string& second) {
        boost::system::error_code error;
        socket.text(true);
        socket.write_some(false, net::buffer(first), error);
        socket.write_some(true, net::buffer(second), error);
    }

    // Bytes straight onto the connection, past the WebSocket framing.
    void SendRawBytes(const std::string& bytes) {
        boost::system::error_code error;
        net::write(socket.next_layer(), net::buffer(bytes), error);
    }

    // The next message; "" once the connection has closed, with the close
    // code in CloseCode().
    std::string Read() {
        beast::flat_buffer buffer;
        boost::system::error_code error;
        socket.read(buffer, error);
        if (error) {
            open = false;
            return {};
        }
        return beast::buffers_to_string(buffer.data());
    }
    // Reads until a message containing part arrives; "" when the
    // connection closes first.
    std::string ReadUntil(const std::string& part) {
        for (std::string message = Read(); open || !message.empty(); message = Read()) {
            if (message.find(part) != std::string::npos) {
                return message;
            }
        }
        return {};
    }
    int CloseCode() const { return socket.reason().code; }
    void Close() {
        boost::system::error_code error;
        socket.close(websocket::close_code::normal, error);
        open = false;
    }

private:
    net::io_context io;
    websocket::stream<tcp::socket> socket;
    int status = 0;
    bool open = false;

    bool Write(const std::string& bytes, bool binary) {
        boost::system::error_code error;
        socket.binary(binary);
        socket.write(net::buffer(bytes), error);
        return !error;
    }
};

}  // namespace serve_test
