#pragma once

// One WebSocket connection on /pad: text messages in, through the rate
// limit, to the hub; the hub's messages out through the client's queue, one
// write at a time.

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <memory>
#include <optional>
#include <string>

#include "serve/client_queue.h"
#include "serve/rate_limit.h"
#include "serve/service_context.h"

namespace tavro_serve {

class PadSocket final : public ClientLink, public std::enable_shared_from_this<PadSocket> {
public:
    PadSocket(boost::asio::ip::tcp::socket socket, ServiceContext& shared, std::string client_origin);
    ~PadSocket() override;

    // Completes the upgrade the request asked for.
    void Accept(const boost::beast::http::request<boost::beast::http::string_body>& request);

    void SendAnswer(std::string text) override;
    void SendExport(std::string text) override;
    bool ExportWaiting() const override { return queue.DownloadWaiting(); }
    void SendPen(std::string text, size_t reports) override;
    void CloseAfterSending(uint16_t code, const std::string& reason) override;

private:
    boost::beast::websocket::stream<boost::beast::tcp_stream> socket;
    ServiceContext& context;
    ConnectionSlot slot;
    const ClientId id;
    const std::string origin;
    boost::beast::flat_buffer incoming;
    ClientQueue queue;
    RateLimit rate;
    std::string writing;
    bool write_pending = false;
    bool joined = false;
    std::optional<boost::beast::websocket::close_reason> close_after;
    bool closing = false;

    void OnAccept(boost::beast::error_code error);
    void ReadNext();
    void OnRead(boost::beast::error_code error, size_t bytes);
    void WriteNext();
    void OnWrite(boost::beast::error_code error, size_t bytes);
    void Leave();
    void QueueAnswer(std::string text, bool download);
};

}  // namespace tavro_serve
