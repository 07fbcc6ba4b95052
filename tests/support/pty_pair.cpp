/*
 * Plays a device on the master end of a pseudo-terminal. The constructor leaves master at -1
 * unless every setup step succeeds. Send and Receive run on the calling thread, while SendSteps
 * calls Send from a background thread.
 */
#include "pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>

namespace serial_test {

PtyPair::PtyPair() {
    const int descriptor = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    const char* name = grantpt(descriptor) == 0 && unlockpt(descriptor) == 0 ? ptsname(descriptor) : nullptr;
    if (name == nullptr) {
        close(descriptor);
        return;
    }
    slave_path = name;
    master = descriptor;
}

PtyPair::~PtyPair() { CloseMaster(); }

void PtyPair::Send(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    // A write may take only part: if 6 of 10 bytes go out, the next pass offers the last 4.
    while (sent < bytes.size()) {
        const ssize_t n = write(master, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) {
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

void PtyPair::SendSteps(std::vector<SendStep> steps) {
    // Assigning over a joinable thread would end the program, so a second script waits for the
    // first.
    JoinSender();
    sender = std::thread([this, steps = std::move(steps)] {
        for (const SendStep& step : steps) {
            std::this_thread::sleep_for(std::chrono::milliseconds(step.delay_ms));
            Send(step.bytes);
        }
    });
}

std::vector<uint8_t> PtyPair::Receive(int quiet_ms) {
    std::vector<uint8_t> received;
    pollfd entry{master, POLLIN, 0};
    // Each chunk restarts the wait: with quiet_ms 100 and data at 0 and 80 ms, this returns near
    // 180.
    while (poll(&entry, 1, quiet_ms) > 0 && (entry.revents & POLLIN) != 0) {
        uint8_t chunk[256];
        const ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        received.insert(received.end(), chunk, chunk + n);
    }
    return received;
}

// On a pseudo-terminal's master, the attribute calls reach the slave.
bool PtyPair::SlaveAttributes(termios2& attributes) const { return ioctl(master, TCGETS2, &attributes) == 0; }

uint32_t PtyPair::SlaveSpeed() const {
    termios2 attributes{};
    return SlaveAttributes(attributes) ? attributes.c_ospeed : 0;
}

void PtyPair::CloseMaster() {
    // Joining first keeps the sender from writing to a closed descriptor.
    JoinSender();
    if (master >= 0) {
        close(master);
        master = -1;
    }
}

void PtyPair::JoinSender() {
    if (sender.joinable()) {
        sender.join();
    }
}

}  // namespace serial_test
