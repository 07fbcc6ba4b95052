#pragma once

// What the connections of the service share, all on the network thread.

#include <boost/asio/io_context.hpp>
#include <string>
#include <vector>

#include "pad_hub.h"
#include "web_service.h"

namespace tavro_serve {

struct ServiceContext {
    boost::asio::io_context& io;
    PadHub& hub;
    const ServiceLimits& limits;
    int port = 0;
    std::vector<std::string> allowed_origins;
    int connections = 0;
    ClientId next_client = 1;
};

// Counts a connection for as long as it lives.
class ConnectionSlot {
public:
    explicit ConnectionSlot(ServiceContext& shared) : context(shared) { ++context.connections; }
    ~ConnectionSlot() { --context.connections; }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

private:
    ServiceContext& context;
};

}  // namespace tavro_serve
