#pragma once

// A TCP connection to a port on the loopback interface, for lines of text.
// One implementation per operating system.

#include <cstdint>
#include <string>

namespace pad_service {

class ServiceSocket {
public:
    ServiceSocket() = default;
    ~ServiceSocket();
    ServiceSocket(const ServiceSocket&) = delete;
    ServiceSocket& operator=(const ServiceSocket&) = delete;

    bool Connect(int port);
    bool SendLine(const std::string& line);
    // The next line, without its line end; false when the peer hung up.
    bool ReceiveLine(std::string& line);

private:
    intptr_t handle = -1;
    std::string pending;
};

}  // namespace pad_service
