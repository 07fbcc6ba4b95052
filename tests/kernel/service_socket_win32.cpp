/*
 * Carries newline-ended text over an IPv4 loopback TCP connection with Winsock. A connected object
 * holds one WSAStartup reference along with its socket, and its destructor gives both back. Bytes
 * received past the end of a line are kept in pending for the next call.
 */
#include <winsock2.h>

#include "service_socket.h"

namespace pad_service {

namespace {

SOCKET SocketOf(intptr_t handle) { return static_cast<SOCKET>(handle); }

}  // namespace

ServiceSocket::~ServiceSocket() {
    // The handle leaves -1 just when Connect succeeds, so this test also tells whether a
    // WSAStartup is still to be matched.
    if (handle != -1) {
        closesocket(SocketOf(handle));
        WSACleanup();
    }
}

bool ServiceSocket::Connect(int port) {
    WSADATA version{};
    if (WSAStartup(MAKEWORD(2, 2), &version) != 0) {
        return false;
    }
    const SOCKET socket_handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket_handle == INVALID_SOCKET ||
        connect(socket_handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (socket_handle != INVALID_SOCKET) {
            closesocket(socket_handle);
        }
        // The destructor skips an object whose handle is still -1, so a failed Connect has to
        // balance its own WSAStartup here.
        WSACleanup();
        return false;
    }
    handle = static_cast<intptr_t>(socket_handle);
    return true;
}

bool ServiceSocket::SendLine(const std::string& line) {
    const std::string text = line + "\n";
    return send(SocketOf(handle), text.data(), static_cast<int>(text.size()), 0) == static_cast<int>(text.size());
}

bool ServiceSocket::ReceiveLine(std::string& line) {
    char buffer[4096];
    for (size_t end = pending.find('\n'); end == std::string::npos; end = pending.find('\n')) {
        const int count = recv(SocketOf(handle), buffer, sizeof buffer, 0);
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
