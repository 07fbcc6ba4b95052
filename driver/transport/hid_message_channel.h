#pragma once

#include <cstdint>
#include <string>

#include "platform/hid_device.h"
#include "reason/open_reason.h"
#include "platform/io_result.h"

namespace tavro {

// A report: the report id (0), a chunk header (count of message bytes, bit 7
// set when more reports follow), then the chunk of message bytes.
inline constexpr int HID_REPORT_ID_SIZE = 1;
inline constexpr int HID_CHUNK_HEADER_SIZE = 1;
inline constexpr int HID_CHUNK_SIZE = 63;
// Header bit: another report of the same message follows.
inline constexpr uint8_t HID_MORE_FOLLOWS = 0x80;
inline constexpr uint8_t HID_COUNT_MASK = 0x7F;
// Report buffers: room for the longest report a pad may have.
inline constexpr int HID_REPORT_BUFFER_SIZE = 68;
// A ReadReport destination: the chunk header and its bytes.
inline constexpr int HID_REPORT_DATA_SIZE = HID_CHUNK_HEADER_SIZE + HID_CHUNK_SIZE;
static_assert(HID_REPORT_BUFFER_SIZE >= HID_REPORT_ID_SIZE + HID_REPORT_DATA_SIZE);
inline constexpr int HID_WRITE_TIMEOUT_MS = 100;
// No message the pad sends spans more reports than a 512-byte reply.
inline constexpr int HID_MAX_MESSAGE_REPORTS = 9;

// How long a message read waits for its first report, and for each further
// one that the report before it announced.
struct MessageWait {
    int first_report_ms;
    int next_report_ms;
};

// The pad's messages to and from a USB HID device: below a HidLink, it
// finds the device and carries each message as a run of reports, each with
// a chunk of the message.
class HidMessageChannel {
public:
    explicit HidMessageChannel(platform::HidBackend& hid_backend) : backend(hid_backend) {}

    // Searches the present devices for the first one with these ids (compared
    // as 16-bit values) and opens it; an earlier handle is closed first.
    // Failed when there is none.
    platform::IoStatus Open(uint32_t vendor_id, uint32_t product_id);
    // Sends the frame as zero-padded output reports of 63-byte chunks.
    platform::IoStatus WriteFrame(const uint8_t* frame, int length);
    // Reads one report into destination (header and 63 bytes; header 0 when
    // nothing came, or when wake was set first).
    platform::IoResult ReadReport(uint8_t* destination, int timeout_ms, const platform::WakeSignal* wake);
    // Gathers one message; stores at most capacity bytes and drops the rest.
    // Completed: a whole message (count 0 for one without bytes). TimedOut
    // or Woken with count 0: no message began. TimedOut with bytes: the
    // message broke off, a report announced another that never came. Failed:
    // the device is gone. wake ends only the wait for a message's first
    // report.
    platform::IoResult ReadMessage(uint8_t* destination, int capacity, MessageWait wait,
                                   const platform::WakeSignal* wake);
    void Close();

    bool IsOpen() const { return device_handle != platform::INVALID_HID_HANDLE; }
    uint32_t VendorId() const { return vendor_id; }
    uint32_t ProductId() const { return product_id; }
    // The path of the device last found, also once it is closed.
    const char* DevicePath() const { return device_path.c_str(); }

private:
    platform::HidBackend& backend;
    uint32_t vendor_id = 0;
    uint32_t product_id = 0;
    platform::HidCaps caps{};
    platform::HidHandle device_handle = platform::INVALID_HID_HANDLE;
    std::string device_path;
    uint8_t report_buffer[HID_REPORT_BUFFER_SIZE] = {};

    enum class DeviceCheck { Pad, UnusablePad, OtherDevice };

    bool FindDevice();
    // The ids of a device that is not the pad go into search.
    DeviceCheck CheckDevice(platform::HidHandle handle, HidSearch& search);
};

}  // namespace tavro
