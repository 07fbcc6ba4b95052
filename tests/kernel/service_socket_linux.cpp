/*
 * Carries newline-ended text over an IPv4 loopback TCP connection with POSIX sockets. Connect has
 * to succeed before lines are sent or received, and bytes read past one line wait in pending for
 * the next call.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "service_socket.h"

namespace pad_service {

ServiceSocket::~ServiceSocket() {
    if (handle >= 0) {
        close(static_cast<int>(handle));
    }
}

bool ServiceSocket::Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    handle = fd;
    return true;
}

bool ServiceSocket::SendLine(const std::string& line) {
    const std::string text = line + "\n";
    // MSG_NOSIGNAL makes a send on a closed connection fail here; without it SIGPIPE would end the
    // test process.
    return send(static_cast<int>(handle), text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

bool ServiceSocket::ReceiveLine(std::string& line) {
    char buffer[4096];
    // One recv may bring part of a line or several: after "ok 1\nok" the caller gets "ok 1" and
    // "ok" stays in pending.
    for (size_t end = pending.find('\n'); end == std::string::npos; end = pending.find('\n')) {
        const ssize_t count = recv(static_cast<int>(handle), buffer, sizeof buffer, 0);
        if (count <= 0) {
            return false;
        }
        pending.append(buffer, static_cast<size_t>(count));
    }
    const size_t end = pending.find('\n');
    line = pending.substr(0, end);
    pending.erase(0, end + 1);
    return true;
}

}  // namespace pad_service
