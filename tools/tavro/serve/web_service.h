#pragma once

// The HTTP and WebSocket service: the page, the client module and the /pad
// endpoint, on the loopback interface only, one network thread for every
// connection.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "serve/pad_commands.h"
#include "serve/pad_hub.h"

namespace tavro_serve {

inline constexpr int DEFAULT_PORT = 8457;

struct ServiceLimits {
    size_t max_message_bytes = 1024;
    double messages_per_second = 20.0;
    double message_burst = 40.0;
    // HTTP connections served; past this only requests of the service's own
    // and allowed pages are, in reserved_for_pages more, so that requests in
    // flight from another page cannot keep the shop's page out. With all
    // of them taken, the one that has waited longest for its next request
    // is closed, and when none waits a new one gets 503.
    int max_connections = 32;
    int reserved_for_pages = 16;
    // WebSocket connections of allowed pages on /pad, apart from the above.
    int max_pad_connections = 16;
    // Pen reports waiting for a client that does not keep up, before the
    // oldest are dropped: 20 s of drawing.
    size_t max_queued_pen_reports = 4000;
    // Bytes of answers waiting for a client that does not read them; past
    // this the connection is dropped, as nothing more can reach that client.
    size_t max_queued_answer_bytes = 4 * 1024 * 1024;
    // A holder that runs no capture and asks nothing for this long gives the
    // pad up to a page that asks.
    std::chrono::milliseconds owner_idle_yield = DEFAULT_IDLE_YIELD;
    std::chrono::seconds request_timeout{10};
};

struct ServiceSettings {
    int port = DEFAULT_PORT;  // 0: any free port
    // Origins allowed besides the service's own page, as NormalizeOrigin
    // gives them.
    std::vector<std::string> extra_origins;
    ServiceLimits limits;
    // Users whose processes may connect, besides the service's own.
    std::vector<uint32_t> extra_users;
};

class WebService {
public:
    // recorded: what the records of its captures say of the pad.
    WebService(PadCommands& pad, ServiceSettings settings, RecordedPad recorded = {});
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    // Listens on 127.0.0.1 and ::1; false and the reason in error when
    // either is taken or refused. Only a host without ::1 is served on
    // 127.0.0.1 alone, with a note saying so.
    bool Listen(std::string& error, std::string& note);
    // The port listened on.
    int Port() const;
    // Serves until Stop() or SIGINT/SIGTERM when stop_on_signals.
    void Run(bool stop_on_signals);
    // From any thread.
    void Stop();

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};

}  // namespace tavro_serve
