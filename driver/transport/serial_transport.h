#pragma once

#include <cstdint>

#include "platform/serial_port.h"

namespace tavro {

inline constexpr int SERIAL_SETTINGS_MIN_LENGTH = 10;
inline constexpr int SERIAL_SETTINGS_MAX_LENGTH = 256;
// Room for the longest settings text and its terminator.
inline constexpr int SERIAL_SETTINGS_BUFFER_SIZE = SERIAL_SETTINGS_MAX_LENGTH + 1;
inline constexpr int SERIAL_READ_CHUNK = 512;

// The link to a pad on a serial port, opened from a settings text such as
// "\\.\COM3/baud=9600/parity=N/stop=1/data=8": the port's device name, then
// the line settings, joined by "/".
class SerialTransport {
public:
    // Opens and configures the port. device_path, when given, is opened in
    // place of the device named in the text. 0 when refused or failed.
    int Open(const char* settings_text, const char* device_path = nullptr);
    void Close();
    // Bytes written, 0 when the write failed.
    int Write(const uint8_t* data, int count);
    // Gathers a reply until a read brings nothing; at most capacity bytes.
    // -1 when a read failed.
    int ReadReply(uint8_t* buffer, int capacity);
    // One read of up to count bytes; -1 when it failed.
    int ReadRaw(uint8_t* buffer, int count);

    bool IsOpen() const { return port_open != 0; }
    // The line settings the last open applied, blank-separated.
    const char* LineSettings() const { return line_settings; }

private:
    int32_t port_open = 0;
    platform::SerialHandle port_handle = platform::INVALID_SERIAL_HANDLE;
    char line_settings[SERIAL_SETTINGS_BUFFER_SIZE] = {};

    int FailOpen();
};

}  // namespace tavro
