#pragma once

// One HTTP connection: the user of the process at its other end is checked
// first, then each request (Host, then Origin) before anything else; it is
// answered with a built-in file, or upgraded to a PadSocket on /pad.

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <memory>
#include <optional>

#include "serve/service_context.h"

namespace tavro_serve {

class HttpSession final : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(boost::asio::ip::tcp::socket socket, ServiceContext& shared);

    ~HttpSession();

    // Whether the process at the other end runs as a user the service
    // serves, as the kernel tells.
    bool FromAllowedUser() const;
    // Answers 403 at once, before reading anything.
    void RefuseUser();
    // Reads and answers requests until the client closes or times out.
    void Start();
    // Answers 503 at once: the service has as many connections as it takes.
    void RefuseAsFull();

private:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<boost::beast::http::string_body>;

    boost::beast::tcp_stream stream;
    ServiceContext& context;
    std::optional<ConnectionSlot> slot;
    // Set while the connection waits for a request and may be closed to
    // make room.
    std::optional<uint64_t> idle_ticket;
    boost::beast::flat_buffer buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser;
    Response response;

    void ReadNext();
    void NoLongerIdle();
    // 400 for what is ambiguous: a repeated Host or Origin, a transfer
    // coding this service does not read. True when it refused.
    bool RefusedAsAmbiguous(const Request& request);
    void OnRead(boost::beast::error_code error, size_t bytes);
    void Answer(const Request& request);
    // A refusal: status and a line of text that says why.
    void Refuse(boost::beast::http::status status, const std::string& reason, bool keep_alive);
    void Send(bool keep_alive);
    void Upgrade(const Request& request);
};

}  // namespace tavro_serve
