#include "transport/serial_transport.h"

#include <algorithm>
#include <cstring>

#include "protocol/frame.h"

namespace tavro {

using platform::ActiveSerialBackend;
using platform::INVALID_SERIAL_HANDLE;

namespace {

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

int SerialTransport::ReadReply(uint8_t* buffer, int capacity, PenBacklog* pen_data) {
    platform::SerialBackend& backend = ActiveSerialBackend();
    int gathered = 0;
    int read_in_all = 0;
    for (;;) {
        const FrameSearch search = FindFrame(buffer, gathered, capacity);
        if (search.length > 0) {
            return TakeFrame(buffer, gathered, search, pen_data);
        }
        // During a capture, what cannot begin the reply is pen data.
        if (pen_data != nullptr && search.start > 0) {
            pen_data->Keep(buffer, search.start);
            std::memmove(buffer, buffer + search.start, static_cast<size_t>(gathered - search.start));
            gathered -= search.start;
        }
        const int room = capacity - gathered;
        if (room == 0 || read_in_all >= capacity + PenBacklog::CAPACITY) {
            return gathered;
        }
        // Ask for no more than the reply still needs, so that the read ends
        // with its last byte rather than waiting for the line to go quiet.
        const int n = backend.ReadPort(port_handle, buffer + gathered, std::min(search.missing, room),
                                      platform::DEFAULT_READ_TIMEOUTS, nullptr);
        if (n < 0) {
            return -1;
        }
        // A lone first byte (a bare acknowledgement) answers at once.
        if (n == 1 && read_in_all == 0 && buffer[0] != FRAME_END) {
            return 1;
        }
        if (n == 0) {
            return gathered;
        }
        gathered += n;
        read_in_all += n;
    }
}

int SerialTransport::TakeFrame(uint8_t* buffer, int gathered, const FrameSearch& frame, PenBacklog* pen_data) {
    const int frame_end = frame.start + frame.length;
    if (pen_data != nullptr) {
        pen_data->Keep(buffer, frame.start);
        pen_data->Keep(buffer + frame_end, gathered - frame_end);
    }
    std::memmove(buffer, buffer + frame.start, static_cast<size_t>(frame.length));
    return frame.length;
}

void SerialTransport::Purge() { ActiveSerialBackend().PurgePort(port_handle); }

int SerialTransport::ReadRaw(uint8_t* buffer, int count, const platform::WakeSignal* wake) {
    return ActiveSerialBackend().ReadPort(port_handle, buffer, count, platform::DEFAULT_READ_TIMEOUTS, wake);
}

}  // namespace tavro
