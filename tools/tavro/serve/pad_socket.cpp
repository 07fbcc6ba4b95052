/*
 * Carries one WebSocket connection through a chain of asynchronous steps: the handshake joins the
 * hub and starts a read loop, while outgoing messages wait in the queue and WriteNext starts one
 * write, or the final close, at a time. Each pending operation holds a shared pointer to the
 * socket, so a PadSocket must be owned by a shared_ptr before Accept is called. The state has no
 * lock, so calls and handlers must not overlap.
 */
#include "serve/pad_socket.h"

#include "serve/json_text.h"

namespace tavro_serve {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

// A rate as people write it: "20", "2.5".
std::string RateText(double per_second) {
    // to_string gives six decimals: "2.500000" is cut to "2.5" and "20.000000" to "20.". The point
    // stops the erasing, so the zero of 20 survives.
    std::string text = std::to_string(per_second);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

}  // namespace

PadSocket::PadSocket(boost::asio::ip::tcp::socket tcp, ServiceContext& shared, std::string client_origin)
    : socket(std::move(tcp)),
      context(shared),
      slot(shared.pad_connections),
      id(shared.next_client++),
      origin(std::move(client_origin)),
      queue(shared.limits.max_queued_pen_reports),
      rate(shared.limits.messages_per_second, shared.limits.message_burst, RateLimit::Clock::now()) {}

// The hub was given a reference to this object, so it must be told before the object goes.
PadSocket::~PadSocket() { Leave(); }

void PadSocket::Accept(const beast::http::request<beast::http::string_body>& request) {
    // The WebSocket stream has its own timeouts, set on the next line; the deadline of the TCP
    // stream below would interfere with them.
    beast::get_lowest_layer(socket).expires_never();
    socket.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    socket.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(beast::http::field::server, "tavro"); }));
    socket.read_message_max(context.limits.max_message_bytes);
    socket.auto_fragment(false);
    socket.async_accept(request, beast::bind_front_handler(&PadSocket::OnAccept, shared_from_this()));
}

void PadSocket::OnAccept(beast::error_code error) {
    if (error) {
        return;
    }
    // Set before Connect, so that a Leave made during that call still reaches Disconnect.
    joined = true;
    context.hub.Connect(id, *this, origin);
    ReadNext();
}

void PadSocket::ReadNext() {
    socket.async_read(incoming, beast::bind_front_handler(&PadSocket::OnRead, shared_from_this()));
}

// Frames that break the protocol (bad UTF-8, a message over the size
// limit, broken fragments) end the read with an error; the stream has sent
// its close code by then.
void PadSocket::OnRead(beast::error_code error, size_t) {
    if (error) {
        Leave();
        return;
    }
    const std::string text = beast::buffers_to_string(incoming.data());
    incoming.consume(incoming.size());
    // Messages are dropped once a close is decided, but reading goes on, because Beast handles
    // pings and the client's close frame during reads.
    if (closing || close_after) {
        ReadNext();
        return;
    }
    if (!socket.got_text()) {
        SendAnswer("{\"type\":\"error\",\"id\":null,\"error\":\"binary messages are not understood: send JSON text\"}");
        CloseAfterSending(static_cast<uint16_t>(websocket::close_code::unknown_data), "text messages only");
    } else if (!rate.Allow(RateLimit::Clock::now())) {
        SendAnswer(
            "{\"type\":\"error\",\"id\":null,\"error\":" +
            JsonString("too many messages: at most " + RateText(context.limits.messages_per_second) + " a second") +
            "}");
        CloseAfterSending(static_cast<uint16_t>(websocket::close_code::policy_error), "message rate limit");
    } else {
        context.hub.Receive(id, text);
    }
    ReadNext();
}

void PadSocket::SendAnswer(std::string text) { QueueAnswer(std::move(text), false); }

void PadSocket::SendExport(std::string text) { QueueAnswer(std::move(text), true); }

void PadSocket::QueueAnswer(std::string text, bool download) {
    queue.PushAnswer(std::move(text), download);
    // Pen data is bounded on its own; answers pile up only when the client
    // asks and never reads.
    if (queue.WaitingAnswerBytes() > context.limits.max_queued_answer_bytes) {
        // There is no close handshake here, as a client that does not read would hold it up.
        // Operations still pending end with an error, and their Leave then does nothing.
        Leave();
        boost::system::error_code ignored;
        beast::get_lowest_layer(socket).socket().close(ignored);
        return;
    }
    WriteNext();
}

void PadSocket::SendPen(std::string text, size_t reports) {
    queue.PushPen(std::move(text), reports);
    WriteNext();
}

void PadSocket::CloseAfterSending(uint16_t code, const std::string& reason) {
    // The first code and reason stand; later calls do not replace them.
    if (!close_after) {
        close_after.emplace();
        close_after->code = code;
        close_after->reason = reason;
    }
    WriteNext();
}

void PadSocket::WriteNext() {
    if (write_pending || closing) {
        return;
    }
    std::optional<std::string> next = queue.NextToSend();
    if (next) {
        // The buffer only points at this string, so it must stay unchanged until OnWrite;
        // write_pending sees to that.
        writing = std::move(*next);
        write_pending = true;
        socket.text(true);
        socket.async_write(boost::asio::buffer(writing),
                           beast::bind_front_handler(&PadSocket::OnWrite, shared_from_this()));
    } else if (close_after) {
        // Reached only when the queue has nothing to send, so an error answer goes out before its
        // close.
        closing = true;
        socket.async_close(*close_after, [self = shared_from_this()](beast::error_code) { self->Leave(); });
    }
}

void PadSocket::OnWrite(beast::error_code error, size_t) {
    write_pending = false;
    if (error) {
        Leave();
        return;
    }
    queue.Sent();
    WriteNext();
}

void PadSocket::Leave() {
    if (joined) {
        // Cleared first, so that a second or nested Leave does not disconnect twice.
        joined = false;
        context.hub.Disconnect(id);
    }
}

}  // namespace tavro_serve
