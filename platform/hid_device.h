#pragma once

// The HID device interface the HID transport runs on: enumeration, ids,
// report lengths and timed report I/O. One backend per operating system
// (SystemHidBackend); tests and the simulator give the driver their own in
// its place.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/io_result.h"
#include "platform/open_failure.h"
#include "platform/wake_signal.h"

namespace platform {

using HidHandle = intptr_t;
inline constexpr HidHandle INVALID_HID_HANDLE = -1;

struct HidAttributes {
    uint16_t vendor_id;
    uint16_t product_id;
};

// Report lengths counted as Windows counts them: the report-id byte included.
struct HidCaps {
    int input_report_length;
    int output_report_length;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;

    // Paths of the HID devices present, in a stable order; false when no
    // list can be had.
    virtual bool EnumerateDevices(std::vector<std::string>& paths) = 0;
    virtual HidHandle OpenDevice(const std::string& path) = 0;
    // OpenDevice, and on failure *failure says why; a backend that knows no
    // more leaves it as it is.
    virtual HidHandle OpenDeviceWithReason(const std::string& path, OpenFailure& failure) {
        static_cast<void>(failure);
        return OpenDevice(path);
    }
    virtual bool GetAttributes(HidHandle handle, HidAttributes& attributes) = 0;
    virtual bool GetCaps(HidHandle handle, HidCaps& caps) = 0;
    // Reads one input report into buffer, report-id byte first (0 for a
    // device without numbered reports), waiting at most timeout_ms, or until
    // wake (when given) is set. A backend that cannot wait on both may
    // ignore wake: the time-out still bounds the read. Completed with the
    // report's length (0 for a report that ended with an error); a read that
    // timed out or was woken has been cancelled; Failed when the read could
    // not be started or cancelled: the device is gone.
    virtual IoResult ReadReport(HidHandle handle, uint8_t* buffer, int length, int timeout_ms,
                                const WakeSignal* wake) = 0;
    // Writes one output report, report-id byte first. TimedOut when it had
    // not gone out within timeout_ms: a write still pending then has been
    // cancelled and has ended before this returns.
    virtual IoStatus WriteReport(HidHandle handle, const uint8_t* buffer, int length, int timeout_ms) = 0;
    virtual void CloseDevice(HidHandle handle) = 0;
};

}  // namespace platform
