#include "transport/serial_transport.h"

#include <cstring>

namespace tavro {

using platform::ActiveSerialBackend;
using platform::INVALID_SERIAL_HANDLE;

namespace {

constexpr uint8_t FRAME_END_BYTE = 0x03;

// Copies text without blanks and tabs, turning each "/" into a blank, so that
// only "/" separates the parts of a settings text.
void RewriteSettings(const char* text, char* rewritten) {
    for (; *text != '\0'; ++text) {
        if (*text == ' ' || *text == '\t') {
            continue;
        }
        *rewritten++ = *text == '/' ? ' ' : *text;
    }
    *rewritten = '\0';
}

}  // namespace

int SerialTransport::Open(const char* settings_text, const char* device_path) {
    if (port_open != 0 || settings_text == nullptr) {
        return 0;
    }
    const size_t length = std::strlen(settings_text);
    if (length < SERIAL_SETTINGS_MIN_LENGTH || length > SERIAL_SETTINGS_MAX_LENGTH) {
        return 0;
    }
    char rewritten[SERIAL_SETTINGS_BUFFER_SIZE];
    RewriteSettings(settings_text, rewritten);
    char* separator = std::strchr(rewritten, ' ');
    // A text without line settings would leave the port as whoever used it
    // last set it up; refuse it.
    if (separator == nullptr) {
        return 0;
    }
    *separator = '\0';
    std::strcpy(line_settings, separator + 1);

    platform::SerialBackend& backend = ActiveSerialBackend();
    port_handle = backend.OpenPort(device_path != nullptr ? device_path : rewritten);
    if (port_handle == INVALID_SERIAL_HANDLE || !backend.ConfigurePort(port_handle, line_settings)) {
        return FailOpen();
    }
    backend.PurgePort(port_handle);
    port_open = 1;
    return 1;
}

int SerialTransport::FailOpen() {
    Close();
    return 0;
}

void SerialTransport::Close() {
    if (port_handle != INVALID_SERIAL_HANDLE) {
        ActiveSerialBackend().ClosePort(port_handle);
        port_handle = INVALID_SERIAL_HANDLE;
    }
    port_open = 0;
}

int SerialTransport::Write(const uint8_t* data, int count) {
    const int written = ActiveSerialBackend().WritePort(port_handle, data, count);
    return written < 0 ? 0 : written;
}

int SerialTransport::ReadReply(uint8_t* buffer, int capacity) {
    uint8_t work[SERIAL_READ_CHUNK];
    int gathered = 0;
    for (;;) {
        const int n = ActiveSerialBackend().ReadPort(port_handle, work, SERIAL_READ_CHUNK);
        if (n < 0) {
            return -1;
        }
        // A lone first byte (a bare acknowledgement) answers at once.
        if (n == 1 && work[0] != FRAME_END_BYTE && gathered == 0) {
            buffer[0] = work[0];
            return 1;
        }
        if (gathered + n > capacity || n == 0) {
            return gathered;
        }
        std::memcpy(buffer + gathered, work, static_cast<size_t>(n));
        gathered += n;
    }
}

int SerialTransport::ReadRaw(uint8_t* buffer, int count) {
    return ActiveSerialBackend().ReadPort(port_handle, buffer, count);
}

}  // namespace tavro
