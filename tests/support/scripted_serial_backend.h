#pragma once

// A serial port whose reads follow a script, for tests of the exports and
// the capture loop without a device: every write is recorded and may queue
// the reads that answer it.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace testing_support {

class ScriptedSerialBackend : public platform::SerialBackend {
public:
    using Responder = std::function<void(ScriptedSerialBackend&, const std::vector<uint8_t>& written)>;
    using ReadObserver = std::function<void()>;

    // The next read returns these bytes (at most the count asked for; the
    // rest stays queued for the following read). A purge of the port drops
    // what is queued.
    void QueueRead(const std::vector<uint8_t>& bytes);
    // The next read returns nothing, as a read that timed out.
    void QueueQuietRead();
    void QueueReadFailure();
    void SetResponder(Responder responder);
    // Called at the start of every read, on the reading thread.
    void SetReadObserver(ReadObserver observer);
    void FailNextOpen() { fail_open = true; }
    // The next write fails after written bytes (-1 for none) and reaches
    // nobody: the responder does not see it.
    void FailNextWrite(int written);

    std::vector<std::vector<uint8_t>> Writes() const;
    std::string OpenedDevice() const;
    std::string AppliedSettings() const;
    int OpenPorts() const;
    int ReadCalls() const;

    platform::SerialHandle OpenPort(const char* device_name) override;
    bool ConfigurePort(platform::SerialHandle handle, const char* line_settings) override;
    void PurgePort(platform::SerialHandle handle) override;
    platform::IoResult WritePort(platform::SerialHandle handle, const uint8_t* data, int count) override;
    platform::IoResult ReadPort(platform::SerialHandle handle, uint8_t* buffer, int count,
                                platform::ReadTimeouts timeouts, const platform::WakeSignal* wake) override;
    void ClosePort(platform::SerialHandle handle) override;

private:
    struct ScriptedRead {
        enum class Kind { Bytes, Quiet, Failure } kind;
        std::vector<uint8_t> bytes;
    };

    mutable std::mutex mutex;
    std::vector<ScriptedRead> reads;
    std::vector<std::vector<uint8_t>> writes;
    Responder responder;
    ReadObserver read_observer;
    std::string opened_device;
    std::string applied_settings;
    int open_ports = 0;
    int read_calls = 0;
    bool fail_open = false;
    bool fail_write = false;
    int failed_write_count = 0;
};

// A reply frame as the pad sends it: 02, length, payload, XOR, sum, 03.
std::vector<uint8_t> PadFrame(const std::vector<uint8_t>& payload);
// An accepted reply carrying data; a refusal carrying its code.
std::vector<uint8_t> AckReply(const std::vector<uint8_t>& data = {});
std::vector<uint8_t> RefusalReply(uint8_t code);

}  // namespace testing_support
