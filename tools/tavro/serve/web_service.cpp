#include "serve/web_service.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <mutex>
#include <optional>

#include "serve/http_session.h"
#include "serve/request_guard.h"
#include "serve/service_context.h"

namespace tavro_serve {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr std::chrono::milliseconds ACCEPT_ERROR_PAUSE{100};

}  // namespace

struct WebService::Parts {
    Parts(PadCommands& pad, ServiceSettings given, RecordedPad recorded)
        : pad_commands(pad),
          settings(std::move(given)),
          io(std::make_unique<net::io_context>()),
          hub(
              pad, [this](std::function<void()> task) { PostToNetwork(std::move(task)); },
              settings.limits.owner_idle_yield, std::move(recorded)),
          allowed_users(ServiceUserId()),
          context{*io, hub, settings.limits, allowed_users, 0, {}, 0, 0, {}, 1},
          accept_pause(std::in_place, *io) {
        for (const uint32_t uid : settings.extra_users) {
            allowed_users.Allow(uid);
        }
    }

    // The pad's threads end first, so that none posts into what goes
    // next; the connections still open end with the network context, while
    // the hub they leave is still there.
    ~Parts() {
        pad_commands.Shutdown();
        {
            std::lock_guard<std::mutex> lock(post_mutex);
            posts_open = false;
        }
        acceptors.clear();
        accept_pause.reset();
        io.reset();
    }

    // The pad's threads hand their answers over here, until the service
    // goes away.
    void PostToNetwork(std::function<void()> task) {
        std::lock_guard<std::mutex> lock(post_mutex);
        if (posts_open) {
            net::post(*io, std::move(task));
        }
    }

    PadCommands& pad_commands;
    ServiceSettings settings;
    std::unique_ptr<net::io_context> io;
    PadHub hub;
    AllowedUsers allowed_users;
    ServiceContext context;
    // After an accept fails (out of descriptors), a pause before the next;
    // gone before the network context it waits in.
    std::optional<net::steady_timer> accept_pause;
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
    std::mutex post_mutex;
    bool posts_open = true;

    bool ListenOn(const net::ip::address& address, int port, boost::system::error_code& error) {
        auto acceptor = std::make_unique<tcp::acceptor>(*io);
        const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
        acceptor->open(endpoint.protocol(), error);
        if (!error && address.is_v6()) {
            // The socket options have to be set between open and bind to affect the binding. Each
            // later step runs only while error is clear, so the caller sees the first failure.
            acceptor->set_option(net::ip::v6_only(true), error);
        }
        if (!error) {
            acceptor->set_option(net::socket_base::reuse_address(true), error);
        }
        if (!error) {
            acceptor->bind(endpoint, error);
        }
        if (!error) {
            acceptor->listen(net::socket_base::max_listen_connections, error);
        }
        if (error) {
            return false;
        }
        // Stored only once it listens; a failed acceptor closes as its pointer goes out of scope.
        acceptors.push_back(std::move(acceptor));
        return true;
    }

    void AcceptNext(tcp::acceptor& acceptor) {
        acceptor.async_accept([this, &acceptor](boost::system::error_code error, tcp::socket socket) {
            if (error == net::error::operation_aborted) {
                return;
            }
            if (error) {
                // The connection waits in the backlog; trying again at once
                // would only fail again, at full speed.
                accept_pause->expires_after(ACCEPT_ERROR_PAUSE);
                accept_pause->async_wait([this, &acceptor](boost::system::error_code waited) {
                    if (!waited) {
                        AcceptNext(acceptor);
                    }
                });
                return;
            }
            Serve(std::move(socket));
            AcceptNext(acceptor);
        });
    }

    void Serve(tcp::socket socket) {
        auto session = std::make_shared<HttpSession>(std::move(socket), context);
        if (!session->FromAllowedUser()) {
            session->RefuseUser();
        } else if (context.connections < settings.limits.max_connections + settings.limits.reserved_for_pages ||
                   context.idle.CloseOldest()) {
            session->Start();
        } else {
            session->RefuseAsFull();
        }
    }
};

WebService::WebService(PadCommands& pad, ServiceSettings settings, RecordedPad recorded)
    : parts(std::make_unique<Parts>(pad, std::move(settings), std::move(recorded))) {}

WebService::~WebService() = default;

// Browsers may send "localhost" to either loopback address: another program
// on the one left free would receive the shop's page, so the service starts
// only with both, or with 127.0.0.1 on a host that has no ::1 at all.
bool WebService::Listen(std::string& error, std::string& note) {
    boost::system::error_code failure;
    if (!parts->ListenOn(net::ip::address_v4::loopback(), parts->settings.port, failure)) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(parts->settings.port) + ": " + failure.message();
        return false;
    }
    const int port = parts->acceptors.front()->local_endpoint().port();
    if (!parts->ListenOn(net::ip::address_v6::loopback(), port, failure)) {
        if (failure != net::error::address_family_not_supported &&
            failure != boost::system::errc::address_not_available) {
            parts->acceptors.clear();
            error = "cannot listen on [::1]:" + std::to_string(port) + ": " + failure.message() +
                    " (another program may hold it; a browser could reach that program as localhost)";
            return false;
        }
        note = "serving on 127.0.0.1 only: this host has no [::1] (" + failure.message() + ")";
    }
    parts->context.port = port;
    parts->context.allowed_origins = OwnOrigins(port);
    for (const std::string& origin : parts->settings.extra_origins) {
        parts->context.allowed_origins.push_back(origin);
    }
    return true;
}

int WebService::Port() const { return parts->context.port; }

void WebService::Run(bool stop_on_signals) {
    for (const std::unique_ptr<tcp::acceptor>& acceptor : parts->acceptors) {
        parts->AcceptNext(*acceptor);
    }
    net::signal_set signals(*parts->io);
    if (stop_on_signals) {
        signals.add(SIGINT);
        signals.add(SIGTERM);
        signals.async_wait([this](boost::system::error_code, int) { Stop(); });
    }
    parts->io->run();
}

// Makes run() return without waiting for open connections. A Stop() that comes before Run() still
// counts, as the io_context stays stopped and run() then returns at once.
void WebService::Stop() { parts->io->stop(); }

}  // namespace tavro_serve
