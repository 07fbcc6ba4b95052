#pragma once

// A device on a pseudo-terminal that answers every write with bytes that
// are no reply frame, as a pad at another baud rate does: the test holds the
// master side, the driver opens the slave path.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace tavro_tool {

class GarblingPad {
public:
    // Fewer bytes than the shortest reply frame, with no frame's start
    // (02), end (03) or acknowledgement (06) among them.
    static constexpr uint8_t GARBLE[] = {0xFE, 0x7F, 0x3C, 0x9A};

    GarblingPad() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            return;
        }
        slave_path = ptsname(master);
        // Held open, so that the master does not read as hung up while the
        // driver has the slave closed.
        slave_keeper = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        answering = std::thread([this] { Answer(); });
    }
    ~GarblingPad() {
        stop = true;
        if (answering.joinable()) {
            answering.join();
        }
        close(slave_keeper);
        close(master);
    }
    GarblingPad(const GarblingPad&) = delete;
    GarblingPad& operator=(const GarblingPad&) = delete;

    const std::string& SlavePath() const { return slave_path; }

private:
    int master = -1;
    int slave_keeper = -1;
    std::string slave_path;
    std::atomic<bool> stop{false};
    std::thread answering;

    void Answer() {
        while (!stop) {
            pollfd ready{master, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0 || (ready.revents & POLLIN) == 0) {
                continue;
            }
            uint8_t received[256];
            if (read(master, received, sizeof received) > 0) {
                static_cast<void>(write(master, GARBLE, sizeof GARBLE));
            }
        }
    }
};

}  // namespace tavro_tool
