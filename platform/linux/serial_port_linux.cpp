// The serial port on Linux: a tty opened for exclusive use, configured raw,
// read with poll() against the port's time-outs. A forked child does not
// keep the port's lock (child_release.h).

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "platform/linux/child_release.h"
#include "platform/linux/open_facts.h"
#include "platform/linux/line_settings.h"
#include "platform/linux/poll_wait.h"
#include "platform/linux/port_name.h"
#include "platform/linux/termios_settings.h"
#include "platform/never_destroyed.h"
#include "platform/system_backends.h"
#include "platform/system_error.h"

namespace platform {
namespace {

using Clock = PollClock;

// A write the line has taken no byte of for this long has stalled: the far
// end reads no more (a USB serial device that stopped reading, a
// pseudo-terminal nobody reads). It fails rather than hold the link, and
// every command and close waiting behind it, for ever. A line without flow
// control drains at its rate and never waits this long for room.
constexpr std::chrono::milliseconds WRITE_STALL_TIMEOUT{2000};

int Descriptor(SerialHandle handle) { return static_cast<int>(handle); }

// Raises DTR and RTS. A tty without modem lines (a pseudo-terminal) has
// none to raise, which is no fault.
bool RaiseModemLines(int descriptor) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    return ioctl(descriptor, TIOCMBIS, &lines) == 0 || errno == ENOTTY || errno == EINVAL;
}

class LinuxSerialBackend final : public SerialBackend {
public:
    SerialHandle OpenPort(const char* device_name) override {
        OpenFailure failure;
        return OpenPortWithReason(device_name, failure);
    }

    SerialHandle OpenPortWithReason(const char* device_name, OpenFailure& failure) override {
        if (device_name == nullptr) {
            return INVALID_SERIAL_HANDLE;
        }
        const std::string path = DevicePathForPortName(device_name);
        const int descriptor = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) {
            failure = ExplainOpenError(path, errno, NodeKind::SerialPort);
            return INVALID_SERIAL_HANDLE;
        }
        // The lock settles two openers that both got past open() before
        // either set TIOCEXCL, and keeps out a privileged opener, whom
        // TIOCEXCL lets through.
        if (flock(descriptor, LOCK_EX | LOCK_NB) != 0 || ioctl(descriptor, TIOCEXCL) != 0) {
            const int error = errno;
            close(descriptor);
            failure = ExplainOpenError(path, error, NodeKind::SerialPort);
            return INVALID_SERIAL_HANDLE;
        }
        ReleaseInForkedChild(descriptor);
        return descriptor;
    }

    bool ConfigurePort(SerialHandle handle, const char* line_settings) override {
        const int descriptor = Descriptor(handle);
        if (handle == INVALID_SERIAL_HANDLE || line_settings == nullptr) {
            return false;
        }
        const std::optional<LineSettings> settings = ParseLineSettings(line_settings);
        termios2 attributes{};
        if (!settings || ioctl(descriptor, TCGETS2, &attributes) != 0) {
            return false;
        }
        // A pseudo-terminal keeps eight data bits and no parity whatever it
        // is told and reports no error; neither does this.
        ApplyRawLineSettings(attributes, *settings);
        return ioctl(descriptor, TCSETS2, &attributes) == 0 && RaiseModemLines(descriptor);
    }

    void PurgePort(SerialHandle handle) override {
        if (handle != INVALID_SERIAL_HANDLE) {
            ioctl(Descriptor(handle), TCFLSH, TCIOFLUSH);
        }
    }

    IoResult WritePort(SerialHandle handle, const uint8_t* data, int count) override {
        if (handle == INVALID_SERIAL_HANDLE || count < 0 || (count > 0 && data == nullptr)) {
            return {IoStatus::Failed, 0};
        }
        const int descriptor = Descriptor(handle);
        int written = 0;
        while (written < count) {
            const ssize_t n = write(descriptor, data + written, static_cast<size_t>(count - written));
            if (n > 0) {
                written += static_cast<int>(n);
            } else if (n < 0 && errno == EAGAIN) {
                if (WaitForDescriptor(descriptor, POLLOUT, Clock::now() + WRITE_STALL_TIMEOUT, nullptr) !=
                    PollOutcome::Ready) {
                    NoteIoFailure(0);
                    return {IoStatus::Failed, written};
                }
            } else if (n == 0 || errno != EINTR) {
                NoteIoFailure(n == 0 ? 0 : errno);
                return {IoStatus::Failed, written};
            }
        }
        return {IoStatus::Completed, written};
    }

    // Until count bytes arrived, the interval after the last byte, the total
    // after the start, or wake is set. A hang-up or error fails the read
    // unless some bytes came first: then those are the answer, and the next
    // read reports the failure.
    IoResult ReadPort(SerialHandle handle, uint8_t* buffer, int count, ReadTimeouts timeouts,
                      const WakeSignal* wake) override {
        if (handle == INVALID_SERIAL_HANDLE || count < 0 || (count > 0 && buffer == nullptr)) {
            return {IoStatus::Failed, 0};
        }
        const int descriptor = Descriptor(handle);
        const Clock::time_point total_deadline = Clock::now() + std::chrono::milliseconds(timeouts.total_ms);
        Clock::time_point deadline = total_deadline;
        int gathered = 0;
        IoStatus ended = IoStatus::Completed;
        while (gathered < count) {
            const PollOutcome outcome = WaitForDescriptor(descriptor, POLLIN, deadline, wake);
            if (outcome == PollOutcome::TimedOut) {
                ended = IoStatus::TimedOut;
                break;
            }
            if (outcome == PollOutcome::Woken) {
                ended = IoStatus::Woken;
                break;
            }
            if (outcome == PollOutcome::Failed) {
                NoteIoFailure(0);
                ended = IoStatus::Failed;
                break;
            }
            const ssize_t n = read(descriptor, buffer + gathered, static_cast<size_t>(count - gathered));
            if (n > 0) {
                gathered += static_cast<int>(n);
                deadline = std::min(total_deadline, Clock::now() + std::chrono::milliseconds(timeouts.interval_ms));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // Readable yet nothing to read: the line hung up.
                NoteIoFailure(n == 0 ? 0 : errno);
                ended = IoStatus::Failed;
                break;
            }
        }
        return gathered > 0 ? IoResult{IoStatus::Completed, gathered} : IoResult{ended, 0};
    }

    void ClosePort(SerialHandle handle) override {
        if (handle == INVALID_SERIAL_HANDLE) {
            return;
        }
        ioctl(Descriptor(handle), TIOCNXCL);
        StopReleasingInForkedChild(Descriptor(handle));
        close(Descriptor(handle));
    }
};

}  // namespace

// Never destroyed: a capture thread may still read through it while the
// process exits.
SerialBackend& SystemSerialBackend() {
    static NeverDestroyed<LinuxSerialBackend> backend;
    return backend.value;
}

}  // namespace platform
