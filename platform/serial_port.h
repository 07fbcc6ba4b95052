#pragma once

// The serial port interface the serial transport runs on. One backend per
// operating system; tests give the driver their own in its place.

#include <cstdint>

#include "platform/io_result.h"
#include "platform/open_failure.h"
#include "platform/wake_signal.h"

namespace platform {

using SerialHandle = intptr_t;
inline constexpr SerialHandle INVALID_SERIAL_HANDLE = -1;

// How long one port read may wait: it returns once its count has arrived,
// interval_ms after the last byte, or total_ms after it began.
struct ReadTimeouts {
    int interval_ms;
    int total_ms;
};

// The port's read time-outs when the caller has no better figure.
inline constexpr int READ_INTERVAL_TIMEOUT_MS = 50;
inline constexpr int READ_TOTAL_TIMEOUT_MS = 200;
inline constexpr ReadTimeouts DEFAULT_READ_TIMEOUTS{READ_INTERVAL_TIMEOUT_MS, READ_TOTAL_TIMEOUT_MS};

class SerialBackend {
public:
    virtual ~SerialBackend() = default;

    // Opens a port for exclusive use. device_name is a COM port name
    // ("\\.\COM3") or a device path. INVALID_SERIAL_HANDLE on failure.
    virtual SerialHandle OpenPort(const char* device_name) = 0;
    // OpenPort, and on failure *failure says why; a backend that knows no
    // more leaves it as it is.
    virtual SerialHandle OpenPortWithReason(const char* device_name, OpenFailure& failure) {
        static_cast<void>(failure);
        return OpenPort(device_name);
    }
    // Applies a mode-style line-settings text ("baud=9600 parity=N stop=1
    // data=8") with no flow control, DTR and RTS raised, and the read
    // time-outs above. False when the text is not valid or the port refuses.
    virtual bool ConfigurePort(SerialHandle handle, const char* line_settings) = 0;
    // Drops whatever is queued in either direction.
    virtual void PurgePort(SerialHandle handle) = 0;
    // Completed once all count bytes went out; Failed, with the bytes that
    // did, when the write failed.
    virtual IoResult WritePort(SerialHandle handle, const uint8_t* data, int count) = 0;
    // Completed with the bytes read when any came; TimedOut when none came
    // in time; Failed when the read failed before any came. A read given
    // wake also ends, with the bytes it has, once wake is set (Woken when it
    // has none); a backend that cannot wait on both may ignore it, and the
    // read time-outs still bound the read. A total of 0 takes only what has
    // arrived.
    virtual IoResult ReadPort(SerialHandle handle, uint8_t* buffer, int count, ReadTimeouts timeouts,
                              const WakeSignal* wake) = 0;
    virtual void ClosePort(SerialHandle handle) = 0;
};

}  // namespace platform
