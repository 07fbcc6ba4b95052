/*
 * Serves one TCP connection: reads a request, decides whether it may be answered, and sends a web
 * file or a refusal. Control runs from ReadNext through OnRead and Answer to Send, which goes back
 * to ReadNext when the connection is kept and otherwise shuts it down. Pending reads and writes
 * hold a shared pointer to the session, which keeps it alive; buffer, parser and response are
 * members because those operations use them after the starting call has returned. A WebSocket
 * upgrade hands the socket to a PadSocket and ends the session's part.
 */
#include "serve/http_session.h"

#include <boost/beast/websocket.hpp>

#include "serve/pad_socket.h"
#include "serve/peer_user.h"
#include "serve/request_guard.h"
#include "serve/web_files.h"

namespace tavro_serve {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Going past this limit or the next makes the read fail, which OnRead answers with a status of its
// own for each.
constexpr size_t MAX_HEADER_BYTES = 8192;
constexpr size_t MAX_BODY_BYTES = 1024;
constexpr const char* PAD_PATH = "/pad";
// Beast writes an HTTP version as major * 10 + minor. A refusal may come
// before a request could be read, so it is always HTTP/1.1.
constexpr unsigned HTTP_1_1 = 11;

// The page may talk only to this service, and no other page may frame it.
constexpr const char* PAGE_POLICY =
    "default-src 'self'; connect-src 'self'; img-src 'self' data: blob:; style-src 'self'; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

// "/pad?x=1" gives "/pad"; without a question mark the whole target is kept. Percent escapes are
// not decoded, so an escaped spelling does not match.
std::string PathOf(beast::string_view target) {
    const std::string path(target);
    return path.substr(0, path.find('?'));
}

}  // namespace

HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, ServiceContext& shared)
    : stream(std::move(socket)), context(shared) {}

HttpSession::~HttpSession() { NoLongerIdle(); }

bool HttpSession::FromAllowedUser() const {
    boost::system::error_code error;
    const auto local = stream.socket().local_endpoint(error);
    const auto remote = stream.socket().remote_endpoint(error);
    if (error) {
        return false;
    }
    // Asks which user owns the other end of the loopback connection. When no user is found the
    // answer is no.
    const std::optional<uint32_t> uid = LoopbackPeerUid(local, remote);
    return uid && context.allowed_users.Allows(*uid);
}

void HttpSession::RefuseUser() {
    Refuse(http::status::forbidden,
           "this service serves only the user it runs as and the users given with --allow-user", false);
}

// The slot is tied to context.connections, which Answer compares with the limit. The session must
// already be owned by a shared_ptr, since ReadNext calls shared_from_this.
void HttpSession::Start() {
    slot.emplace(context.connections);
    ReadNext();
}

// May be called repeatedly: the ticket is cleared with the removal, so the destructor does nothing
// after OnRead has done it.
void HttpSession::NoLongerIdle() {
    if (idle_ticket) {
        context.idle.Remove(*idle_ticket);
        idle_ticket.reset();
    }
}

void HttpSession::RefuseAsFull() {
    Refuse(http::status::service_unavailable,
           "too many connections: the service takes at most " + std::to_string(context.limits.max_connections), false);
}

void HttpSession::ReadNext() {
    // A Beast parser reads one message only, so each request gets a new one. The buffer is not
    // cleared, as it may already hold the start of the next request.
    parser.emplace();
    parser->header_limit(MAX_HEADER_BYTES);
    parser->body_limit(MAX_BODY_BYTES);
    stream.expires_after(context.limits.request_timeout);
    // The callback holds a weak pointer, so being listed as idle does not keep a session alive. It
    // clears the ticket first, so NoLongerIdle will not remove the entry again; closing the socket
    // then ends the pending read with an error.
    idle_ticket = context.idle.Add([weak = weak_from_this()] {
        if (const std::shared_ptr<HttpSession> self = weak.lock()) {
            self->idle_ticket.reset();
            boost::system::error_code ignored;
            self->stream.socket().close(ignored);
        }
    });
    http::async_read(stream, buffer, *parser, beast::bind_front_handler(&HttpSession::OnRead, shared_from_this()));
}

void HttpSession::OnRead(beast::error_code error, size_t) {
    // Comes before everything else, so that a connection whose request is being answered is no
    // longer listed as idle.
    NoLongerIdle();
    // The errors up to the timeout test have to be picked out before the general one below: the
    // parser's limits and the end of the stream share their category with malformed requests and
    // would be answered as such.
    if (error == http::error::header_limit || error == http::error::buffer_overflow) {
        Refuse(http::status::request_header_fields_too_large, "request header too large", false);
        return;
    }
    if (error == http::error::body_limit) {
        Refuse(http::status::payload_too_large, "request body too large", false);
        return;
    }
    if (error == http::error::end_of_stream || error == beast::error::timeout) {
        stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, error);
        return;
    }
    if (error) {
        // A request the parser rejects gets an answer; a broken connection
        // does not.
        if (error.category() == http::make_error_code(http::error::bad_method).category()) {
            Refuse(http::status::bad_request, "malformed request", false);
        }
        return;
    }
    Answer(parser->get());
}

bool HttpSession::RefusedAsAmbiguous(const Request& request) {
    // Answer looks at a single value of each; with two, the one it checked might not be the one
    // the sender's side goes by.
    if (request.count(http::field::host) > 1 || request.count(http::field::origin) > 1) {
        Refuse(http::status::bad_request, "a request has one Host and at most one Origin", false);
        return true;
    }
    const auto coding = request.find(http::field::transfer_encoding);
    // The whole value has to match, in any case of letters: "Chunked" passes, "gzip, chunked" does
    // not.
    if (coding != request.end() && !beast::iequals(coding->value(), "chunked")) {
        Refuse(http::status::bad_request, "the only transfer coding this service reads is chunked", false);
        return true;
    }
    return false;
}

// A request without Origin (an image, a style sheet, or a page of another
// origin that hides its own) gets its answer and the connection closes, so
// that such requests cannot keep connections open.
void HttpSession::Answer(const Request& request) {
    if (RefusedAsAmbiguous(request)) {
        return;
    }
    const auto origin = request.find(http::field::origin);
    const bool has_origin = origin != request.end();
    const bool keep_alive = request.keep_alive() && has_origin;
    const std::string host(request[http::field::host]);
    if (!HostAllowed(host, context.port)) {
        Refuse(http::status::forbidden,
               "Host '" + host + "' is not this service: use localhost, 127.0.0.1 or [::1] with port " +
                   std::to_string(context.port),
               false);
        return;
    }
    if (has_origin && !OriginAllowed(std::string(origin->value()), context.allowed_origins)) {
        Refuse(http::status::forbidden, "origin '" + std::string(origin->value()) + "' is not allowed", false);
        return;
    }
    // An Origin that is not allowed has returned above, so from here on this is true exactly when
    // there is an Origin.
    const bool origin_allowed = has_origin && OriginAllowed(std::string(origin->value()), context.allowed_origins);
    // What a browser says of where a request comes from: a page of another
    // site has no business here unless its origin is allowed, but a person
    // may follow a link or open the service's page from one.
    const std::string site(request["Sec-Fetch-Site"]);
    // A page on another port of localhost counts as "same-site", so that value is treated like
    // "cross-site". Clients that do not send the header give an empty text and pass.
    const bool from_another_site = site == "cross-site" || site == "same-site";
    const bool navigation = request["Sec-Fetch-Mode"] == "navigate" && request.method() == http::verb::get;
    if (from_another_site && !origin_allowed && !navigation) {
        Refuse(http::status::forbidden, "requests from pages of other sites are not served", false);
        return;
    }
    const std::string path = PathOf(request.target());
    // "none" is what a browser sends when the user opened the address directly. Past the
    // connection limit such requests and those of allowed pages are still answered, the others are
    // not.
    const bool from_own_page = origin_allowed || site == "same-origin" || site == "none";
    if (context.connections > context.limits.max_connections && !from_own_page) {
        RefuseAsFull();
        return;
    }
    if (path == PAD_PATH) {
        if (!beast::websocket::is_upgrade(request)) {
            Refuse(http::status::upgrade_required, "/pad is a WebSocket endpoint", keep_alive);
        } else if (!has_origin) {
            // Browsers do not hold WebSockets to the same-origin policy but do send Origin with
            // the handshake, so the check of that header is what limits which pages may connect.
            Refuse(http::status::forbidden, "a WebSocket upgrade needs an Origin header", false);
        } else if (context.pad_connections >= context.limits.max_pad_connections) {
            Refuse(http::status::service_unavailable,
                   "too many pages connected: the service takes at most " +
                       std::to_string(context.limits.max_pad_connections),
                   false);
        } else {
            Upgrade(request);
        }
        return;
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
        Refuse(http::status::method_not_allowed, "only GET and HEAD", keep_alive);
        return;
    }
    const WebFile* file = FindWebFile(path);
    if (file == nullptr) {
        Refuse(http::status::not_found, "no such page", keep_alive);
        return;
    }
    // Assigned anew, so no header of an earlier answer on a kept connection, such as the allowed
    // origin, is left over.
    response = {http::status::ok, request.version()};
    response.set(http::field::content_type, std::string(file->content_type));
    if (path == "/") {
        response.set("Content-Security-Policy", PAGE_POLICY);
    }
    if (has_origin) {
        // An allowed page elsewhere may import the client module.
        response.set(http::field::access_control_allow_origin, origin->value());
        // The headers differ with the Origin, so a cache may not give one origin's answer to
        // another.
        response.set(http::field::vary, "Origin");
    }
    response.body() = request.method() == http::verb::head ? "" : std::string(file->body);
    response.prepare_payload();
    // HEAD promises the length that GET would send. It has to be set after prepare_payload, which
    // sees the empty body and would put 0.
    if (request.method() == http::verb::head) {
        response.content_length(file->body.size());
    }
    Send(keep_alive);
}

// Starts a write that uses the response member, so callers return right after it: a second answer
// would overwrite the first while it is being sent.
void HttpSession::Refuse(http::status status, const std::string& reason, bool keep_alive) {
    response = {status, HTTP_1_1};
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = "tavro: " + reason + "\n";
    response.prepare_payload();
    Send(keep_alive);
}

void HttpSession::Send(bool keep_alive) {
    response.set(http::field::server, "tavro");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.keep_alive(keep_alive);
    // The captured pointer keeps the session and its response alive until the write is done. When
    // the connection is not kept, the session can end with this handler.
    http::async_write(stream, response, [self = shared_from_this(), keep_alive](beast::error_code error, size_t) {
        if (!error && keep_alive) {
            self->ReadNext();
        } else {
            self->stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, error);
        }
    });
}

void HttpSession::Upgrade(const Request& request) {
    const std::string origin(request[http::field::origin]);
    // The stream has given up its socket after this, so the session must not read or write again.
    auto pad_socket = std::make_shared<PadSocket>(stream.release_socket(), context, origin);
    // The connection stops holding an ordinary slot here; pad connections have a limit of their
    // own, checked in Answer.
    slot.reset();
    // The request lives in this session's parser, which goes away with the session, so the
    // reference is good only during this call.
    pad_socket->Accept(request);
}

}  // namespace tavro_serve
