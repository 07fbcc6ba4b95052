#pragma once

#include <cstdint>

#include "platform/io_result.h"
#include "platform/serial_port.h"

namespace tavro {

inline constexpr int SERIAL_SETTINGS_MIN_LENGTH = 10;
inline constexpr int SERIAL_SETTINGS_MAX_LENGTH = 256;
// Room for the longest settings text and its terminator.
inline constexpr int SERIAL_SETTINGS_BUFFER_SIZE = SERIAL_SETTINGS_MAX_LENGTH + 1;

// The bytes to and from a serial port: below a SerialLink, it opens the port
// from a settings text such as "\\.\COM3/baud=9600/parity=N/stop=1/data=8"
// (the port's device name, then the line settings, joined by "/") and reads
// within time-outs.
class SerialByteChannel {
public:
    explicit SerialByteChannel(platform::SerialBackend& serial_backend) : backend(serial_backend) {}

    // Opens and configures the port. device_path, when given, is opened in
    // place of the device named in the text. Failed when refused or failed.
    platform::IoStatus Open(const char* settings_text, const char* device_path = nullptr);
    void Close();
    // Completed once all count bytes went out; Failed otherwise.
    platform::IoResult Write(const uint8_t* data, int count);
    // One read of up to count bytes within the time-outs, ended early by
    // wake: Completed with the bytes that came, TimedOut or Woken when none
    // came, Failed when the port failed.
    platform::IoResult Read(uint8_t* buffer, int count, platform::ReadTimeouts timeouts,
                            const platform::WakeSignal* wake);
    // Waits up to wait_ms for first_count bytes (a gap of interval_ms after
    // a byte ends the wait), then takes what else has already arrived, up to
    // capacity bytes; as Read.
    platform::IoResult ReadArrived(uint8_t* buffer, int first_count, int capacity, int interval_ms, int wait_ms,
                                   const platform::WakeSignal* wake);
    // Drops whatever the port has queued.
    void Purge();
    // The device name of the port last opened, also once it is closed; empty
    // before the first open.
    const char* PortName() const { return port_name; }

private:
    platform::SerialBackend& backend;
    platform::SerialHandle port_handle = platform::INVALID_SERIAL_HANDLE;
    char port_name[SERIAL_SETTINGS_BUFFER_SIZE] = {};

    platform::IoStatus FailOpen();
};

}  // namespace tavro
