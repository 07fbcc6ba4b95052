// The HID backend on Linux: the hidraw device nodes.

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/numbered_name.h"
#include "platform/linux/open_facts.h"
#include "platform/linux/poll_wait.h"
#include "platform/linux/report_descriptor.h"
#include "platform/never_destroyed.h"
#include "platform/system_backends.h"
#include "platform/system_error.h"

namespace platform {

namespace {

using Clock = PollClock;

constexpr const char* SYSFS_ROOT = "/sys";
constexpr const char* DEVICE_DIRECTORY = "/dev/";

// Asks for the size first because the second request needs it filled in. The size must also fit
// HID_MAX_DESCRIPTOR_SIZE, the capacity of the value array that the kernel fills and the parser
// then reads.
std::optional<ReportDescriptorSummary> ReadDescriptorSummary(int fd) {
    int size = 0;
    if (ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size < 0 || size > HID_MAX_DESCRIPTOR_SIZE) {
        return std::nullopt;
    }
    hidraw_report_descriptor descriptor{};
    descriptor.size = static_cast<__u32>(size);
    if (ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) {
        return std::nullopt;
    }
    return ParseReportDescriptor(descriptor.value, descriptor.size);
}

// A handle is the hidraw file descriptor itself. OpenDevice reads the report descriptor once and
// keeps its summary until CloseDevice; GetCaps and ReadReport depend on that summary, while
// GetAttributes and WriteReport go straight to the descriptor.
class HidrawBackend final : public HidBackend {
public:
    bool EnumerateDevices(std::vector<std::string>& paths) override {
        const std::optional<std::vector<std::string>> names = HidrawNames(SYSFS_ROOT);
        if (!names) {
            return false;
        }
        // Cleared only once the list is there, so a false return leaves the caller's paths
        // untouched.
        paths.clear();
        for (const std::string& name : *names) {
            paths.push_back(DEVICE_DIRECTORY + name);
        }
        return true;
    }

    HidHandle OpenDevice(const std::string& path) override {
        OpenFailure failure;
        return OpenDeviceWithReason(path, failure);
    }

    HidHandle OpenDeviceWithReason(const std::string& path, OpenFailure& failure) override {
        // O_NONBLOCK makes a read that finds nothing after all return EAGAIN instead of blocking
        // past the caller's deadline.
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            failure = ExplainOpenError(path, errno, NodeKind::Hidraw);
            return INVALID_HID_HANDLE;
        }
        const std::lock_guard<std::mutex> lock(handles_mutex);
        // A device whose report descriptor cannot be read still opens. Its entry is then empty:
        // GetCaps returns false and ReadReport returns Failed, but ids can be asked for and
        // reports written.
        descriptors[fd] = ReadDescriptorSummary(fd);
        return fd;
    }

    bool GetAttributes(HidHandle handle, HidAttributes& attributes) override {
        hidraw_devinfo info{};
        if (ioctl(static_cast<int>(handle), HIDIOCGRAWINFO, &info) < 0) {
            return false;
        }
        // hidraw_devinfo holds the ids as signed 16-bit numbers. The cast restores those from
        // 0x8000 up: 0x8001 arrives as -32767 and becomes 32769 again.
        attributes.vendor_id = static_cast<uint16_t>(info.vendor);
        attributes.product_id = static_cast<uint16_t>(info.product);
        return true;
    }

    bool GetCaps(HidHandle handle, HidCaps& caps) override {
        const std::optional<ReportDescriptorSummary> summary = Summary(handle);
        if (!summary) {
            return false;
        }
        caps = summary->caps;
        return true;
    }

    IoResult ReadReport(HidHandle handle, uint8_t* buffer, int length, int timeout_ms,
                        const WakeSignal* wake) override {
        const std::optional<ReportDescriptorSummary> summary = Summary(handle);
        if (!summary || length < 1) {
            return {IoStatus::Failed, 0};
        }
        // hidraw leaves the report id out when the device numbers none; the
        // caller expects a 0 in its place.
        const int id_bytes = summary->numbered_reports ? 0 : 1;
        const int fd = static_cast<int>(handle);
        // One deadline serves every turn of the loop, so retries after a signal do not lengthen
        // the wait. A negative timeout_ms counts as 0.
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
        // Stands as the id of an unnumbered report; a numbered report is read from buffer[0] on
        // and overwrites it with its own id.
        buffer[0] = 0;
        for (;;) {
            const PollOutcome wait = WaitForDescriptor(fd, POLLIN, deadline, wake);
            if (wait == PollOutcome::TimedOut) {
                return {IoStatus::TimedOut, 0};
            }
            if (wait == PollOutcome::Woken) {
                return {IoStatus::Woken, 0};
            }
            if (wait == PollOutcome::Failed) {
                NoteIoFailure(0);
                return {IoStatus::Failed, 0};
            }
            // For an unnumbered device and length 65, up to 64 bytes go to buffer + 1, and a
            // 64-byte report is returned as 65.
            const ssize_t count = read(fd, buffer + id_bytes, static_cast<size_t>(length - id_bytes));
            if (count >= 0) {
                return {IoStatus::Completed, static_cast<int>(count) + id_bytes};
            }
            // After EINTR or EAGAIN nothing has been read, so the loop waits again for what is
            // left of the time.
            if (errno != EINTR && errno != EAGAIN) {
                NoteIoFailure(errno);
                return {IoStatus::Failed, 0};
            }
        }
    }

    IoStatus WriteReport(HidHandle handle, const uint8_t* buffer, int length, int timeout_ms) override {
        if (length < 1) {
            return IoStatus::Failed;
        }
        const int fd = static_cast<int>(handle);
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
        for (;;) {
            // No wake signal is passed, so a write ends only by readiness, time-out or failure.
            const PollOutcome outcome = WaitForDescriptor(fd, POLLOUT, deadline, nullptr);
            if (outcome == PollOutcome::TimedOut) {
                return IoStatus::TimedOut;
            }
            if (outcome != PollOutcome::Ready) {
                NoteIoFailure(0);
                return IoStatus::Failed;
            }
            // Unlike the read, the buffer goes out unshifted: hidraw expects the id byte first in
            // a write, 0 for a device without numbered reports.
            const ssize_t written = write(fd, buffer, static_cast<size_t>(length));
            if (written >= 0) {
                // One write is one report, so a short count is a failure; sending the rest would
                // start another report.
                return written == length ? IoStatus::Completed : IoStatus::Failed;
            }
            if (errno != EINTR && errno != EAGAIN) {
                NoteIoFailure(errno);
                return IoStatus::Failed;
            }
        }
    }

    void CloseDevice(HidHandle handle) override {
        const int fd = static_cast<int>(handle);
        {
            // Erased before close(): once closed, the number can be given to an open on another
            // thread, and a later erase would remove that device's new entry. The inner block
            // frees the mutex before the close.
            const std::lock_guard<std::mutex> lock(handles_mutex);
            descriptors.erase(fd);
        }
        close(fd);
    }

private:
    // Guards the map only. Reads and writes run without it, so a read waiting on one device does
    // not hold up the others.
    std::mutex handles_mutex;
    // What each open handle's report descriptor said; nothing when it could
    // not be read or made no sense.
    std::map<int, std::optional<ReportDescriptorSummary>> descriptors;

    std::optional<ReportDescriptorSummary> Summary(HidHandle handle) {
        // Returns a copy, which stays valid after the lock is freed even if the entry is erased.
        // An unknown handle and an unreadable descriptor look the same to the caller.
        const std::lock_guard<std::mutex> lock(handles_mutex);
        const auto found = descriptors.find(static_cast<int>(handle));
        return found != descriptors.end() ? found->second : std::nullopt;
    }
};

}  // namespace

// Never destroyed: a capture thread may still read through it while the
// process exits.
HidBackend& SystemHidBackend() {
    static NeverDestroyed<HidrawBackend> backend;
    return backend.value;
}

}  // namespace platform
