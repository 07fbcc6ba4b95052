// The claim is a UNIX socket bound to a name in the abstract namespace: the
// kernel lets one socket at a time own a name and frees it when the socket
// closes, including when the process dies. Nothing lives in the file system,
// so no other user can plant or remove the name.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

#include "platform/claim.h"

namespace platform {

namespace {

constexpr auto CLAIM_RETRY_PAUSE = std::chrono::milliseconds(5);

// Binds a new socket to the abstract name; the descriptor, or -1 with errno
// set.
int BindAbstractName(const char* name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t name_length = std::strlen(name);
    if (name_length + 1 > sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // sun_path[0] stays zero: that selects the abstract namespace.
    std::memcpy(address.sun_path + 1, name, name_length);
    const auto address_length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name_length);

    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return -1;
    }
    if (bind(descriptor, reinterpret_cast<const sockaddr*>(&address), address_length) != 0) {
        const int bind_error = errno;
        close(descriptor);
        errno = bind_error;
        return -1;
    }
    return descriptor;
}

}  // namespace

ProcessClaim::~ProcessClaim() { Release(); }

bool ProcessClaim::Acquire(const char* name, int timeout_ms) {
    if (Held()) {
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const int descriptor = BindAbstractName(name);
        if (descriptor >= 0) {
            handle = descriptor;
            return true;
        }
        if (errno != EADDRINUSE || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(CLAIM_RETRY_PAUSE);
    }
}

void ProcessClaim::Release() {
    if (!Held()) {
        return;
    }
    close(static_cast<int>(handle));
    handle = NO_CLAIM_HANDLE;
}

bool ProcessClaim::Held() const { return handle != NO_CLAIM_HANDLE; }

}  // namespace platform
