#pragma once

// What the connections of the service share, all on the network thread.

#include <boost/asio/io_context.hpp>
#include <string>
#include <vector>

#include "serve/idle_connections.h"
#include "serve/pad_hub.h"
#include "serve/peer_user.h"
#include "serve/web_service.h"

namespace tavro_serve {

struct ServiceContext {
    boost::asio::io_context& io;
    PadHub& hub;
    const ServiceLimits& limits;
    const AllowedUsers& allowed_users;
    int port = 0;
    std::vector<std::string> allowed_origins;
    // HTTP connections, and the WebSocket connections on /pad, which have
    // slots of their own that no HTTP connection takes.
    int connections = 0;
    int pad_connections = 0;
    IdleConnections idle;
    ClientId next_client = 1;
};

// Counts a connection for as long as it lives.
class ConnectionSlot {
public:
    ConnectionSlot(int& shared_count) : count(shared_count) { ++count; }
    ~ConnectionSlot() { --count; }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

private:
    int& count;
};

}  // namespace tavro_serve
