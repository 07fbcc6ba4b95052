#pragma once

// A pseudo-terminal for tests: the test holds the master side and plays the
// device; the code under test opens the slave path as its serial port.

#include <asm/termbits.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace serial_test {

// Bytes to send after a pause.
struct SendStep {
    int delay_ms;
    std::vector<uint8_t> bytes;
};

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool IsOpen() const { return master >= 0; }
    const std::string& SlavePath() const { return slave_path; }

    void Send(const std::vector<uint8_t>& bytes);
    // Sends the steps one after another on a thread of their own; each
    // delay counts from the step before.
    void SendSteps(std::vector<SendStep> steps);
    // What the slave side wrote, gathered until quiet_ms pass with nothing.
    std::vector<uint8_t> Receive(int quiet_ms = 100);
    // The slave's attributes, as the master side sees them.
    bool SlaveAttributes(termios2& attributes) const;
    // The slave's output speed in bits per second, any rate.
    uint32_t SlaveSpeed() const;
    // Closes the master: the slave side sees a hang-up.
    void CloseMaster();

private:
    int master = -1;
    std::string slave_path;
    std::thread sender;

    void JoinSender();
};

}  // namespace serial_test
