#include "transport/serial_byte_channel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "reason/failure_note.h"
#include "reason/open_reason.h"

namespace tavro {

using platform::INVALID_SERIAL_HANDLE;
using platform::IoResult;
using platform::IoStatus;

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

IoStatus SerialByteChannel::Open(const char* settings_text, const char* device_path) {
    if (port_handle != INVALID_SERIAL_HANDLE || settings_text == nullptr) {
        NoteFailure(ReasonCode::SystemError, "the serial port is open already");
        return IoStatus::Failed;
    }
    const size_t length = std::strlen(settings_text);
    if (length < SERIAL_SETTINGS_MIN_LENGTH || length > SERIAL_SETTINGS_MAX_LENGTH) {
        NoteFailure(ReasonCode::ConfigNoSetting, std::string("the serial settings \"") + settings_text +
                                                     "\" are shorter or longer than a port's settings can be");
        return IoStatus::Failed;
    }
    char rewritten[SERIAL_SETTINGS_BUFFER_SIZE];
    RewriteSettings(settings_text, rewritten);
    char* separator = std::strchr(rewritten, ' ');
    // A text without line settings would leave the port as whoever used it
    // last set it up; refuse it.
    if (separator == nullptr) {
        return IoStatus::Failed;
    }
    *separator = '\0';
    const char* line_settings = separator + 1;

    const char* name = device_path != nullptr ? device_path : rewritten;
    std::snprintf(port_name, sizeof port_name, "%s", name);
    platform::OpenFailure failure;
    port_handle = backend.OpenPortWithReason(name, failure);
    if (port_handle == INVALID_SERIAL_HANDLE) {
        NotePortOpenFailure(name, failure);
        return FailOpen();
    }
    if (!backend.ConfigurePort(port_handle, line_settings)) {
        NoteLineSettingsRefused(name, line_settings);
        return FailOpen();
    }
    backend.PurgePort(port_handle);
    return IoStatus::Completed;
}

IoStatus SerialByteChannel::FailOpen() {
    Close();
    return IoStatus::Failed;
}

void SerialByteChannel::Close() {
    if (port_handle != INVALID_SERIAL_HANDLE) {
        backend.ClosePort(port_handle);
        port_handle = INVALID_SERIAL_HANDLE;
    }
}

IoResult SerialByteChannel::Write(const uint8_t* data, int count) {
    const IoResult written = backend.WritePort(port_handle, data, count);
    if (written.status != IoStatus::Completed || written.count != count) {
        return {IoStatus::Failed, written.count};
    }
    return written;
}

void SerialByteChannel::Purge() { backend.PurgePort(port_handle); }

IoResult SerialByteChannel::Read(uint8_t* buffer, int count, platform::ReadTimeouts timeouts,
                                 const platform::WakeSignal* wake) {
    const IoResult read = backend.ReadPort(port_handle, buffer, count, timeouts, wake);
    if (read.status == IoStatus::Failed || read.count > 0) {
        return read;
    }
    // A backend that ignores wake reports the time-out of a read it cut short.
    return {wake != nullptr && wake->IsSet() ? IoStatus::Woken : IoStatus::TimedOut, 0};
}

IoResult SerialByteChannel::ReadArrived(uint8_t* buffer, int first_count, int capacity, int interval_ms, int wait_ms,
                                        const platform::WakeSignal* wake) {
    const int first = std::clamp(first_count, 1, std::max(capacity, 1));
    const IoResult read = Read(buffer, first, {interval_ms, wait_ms}, wake);
    if (read.status != IoStatus::Completed || read.count >= capacity) {
        return read;
    }
    // What else has already arrived; a failure shows at the next read.
    const IoResult more = Read(buffer + read.count, capacity - read.count, {interval_ms, 0}, nullptr);
    return {IoStatus::Completed, read.count + more.count};
}

}  // namespace tavro
