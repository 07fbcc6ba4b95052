#include "transport/hid_message_channel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "reason/failure_note.h"

namespace tavro {

using platform::HidHandle;
using platform::INVALID_HID_HANDLE;
using platform::IoResult;
using platform::IoStatus;

IoStatus HidMessageChannel::Open(uint32_t wanted_vendor_id, uint32_t wanted_product_id) {
    Close();
    // The ids are stored before the search and stay after a failed one, so only IsOpen() tells
    // whether a device was found.
    vendor_id = wanted_vendor_id;
    product_id = wanted_product_id;
    return FindDevice() ? IoStatus::Completed : IoStatus::Failed;
}

bool HidMessageChannel::FindDevice() {
    std::vector<std::string> paths;
    if (!backend.EnumerateDevices(paths)) {
        NoteFailure(ReasonCode::SystemError, "the list of HID devices could not be had");
        return false;
    }
    HidSearch search;
    for (const std::string& path : paths) {
        platform::OpenFailure failure;
        const HidHandle handle = backend.OpenDeviceWithReason(path, failure);
        if (handle == INVALID_HID_HANDLE) {
            if (search.refused++ == 0) {
                search.first_refusal = failure;
            }
            continue;
        }
        // A handle whose checks threw is not left open.
        try {
            const DeviceCheck check = CheckDevice(handle, search);
            if (check == DeviceCheck::Pad) {
                device_handle = handle;
                device_path = path;
                return true;
            }
            backend.CloseDevice(handle);
            if (check == DeviceCheck::UnusablePad) {
                NoteFailure(ReasonCode::SystemError, path + " has the pad's ids, but its reports are longer than the " +
                                                         std::to_string(HID_REPORT_BUFFER_SIZE) +
                                                         " bytes the driver reads and writes");
                return false;
            }
        } catch (...) {
            backend.CloseDevice(handle);
            throw;
        }
    }
    NoteHidNotFound(vendor_id, product_id, search);
    return false;
}

HidMessageChannel::DeviceCheck HidMessageChannel::CheckDevice(HidHandle handle, HidSearch& search) {
    platform::HidAttributes attributes{};
    if (!backend.GetAttributes(handle, attributes)) {
        return DeviceCheck::OtherDevice;
    }
    if (attributes.vendor_id != vendor_id || attributes.product_id != product_id) {
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04X:%04X", attributes.vendor_id, attributes.product_id);
        search.present_ids.emplace_back(ids);
        return DeviceCheck::OtherDevice;
    }
    // The first device with both ids is the pad. One whose reports do not
    // fit the report buffers is refused rather than overrun them.
    if (!backend.GetCaps(handle, caps) || caps.input_report_length > HID_REPORT_BUFFER_SIZE ||
        caps.output_report_length > HID_REPORT_BUFFER_SIZE || caps.input_report_length < 0 ||
        caps.output_report_length < 0) {
        return DeviceCheck::UnusablePad;
    }
    return DeviceCheck::Pad;
}

IoStatus HidMessageChannel::WriteFrame(const uint8_t* frame, int length) {
    // A length of 0 sends no report and still returns Completed.
    for (int offset = 0; offset < length; offset += HID_CHUNK_SIZE) {
        const int left = length - offset;
        const int chunk = std::min(left, HID_CHUNK_SIZE);
        std::memset(report_buffer, 0, sizeof report_buffer);
        uint8_t* report_data = report_buffer + HID_REPORT_ID_SIZE;
        // A 100-byte frame goes out as header 0xBF with 63 bytes, then header 37 with 37 bytes. At
        // exactly 63 bytes left the bit stays clear, so no empty report has to follow.
        report_data[0] = static_cast<uint8_t>(left > HID_CHUNK_SIZE ? (HID_MORE_FOLLOWS | HID_CHUNK_SIZE) : chunk);
        std::memcpy(report_data + HID_CHUNK_HEADER_SIZE, frame + offset, static_cast<size_t>(chunk));
        const IoStatus written =
            backend.WriteReport(device_handle, report_buffer, caps.output_report_length, HID_WRITE_TIMEOUT_MS);
        // Stops at the first report that does not complete; the chunks before it have already gone
        // out.
        if (written != IoStatus::Completed) {
            return written;
        }
    }
    return IoStatus::Completed;
}

IoResult HidMessageChannel::ReadReport(uint8_t* destination, int timeout_ms, const platform::WakeSignal* wake) {
    // ReadMessage tests this header whatever the status, so it must be 0 on the returns that copy
    // nothing.
    destination[0] = 0;
    // Cleared first so that a short report never shows bytes of an earlier one.
    std::memset(report_buffer, 0, sizeof report_buffer);
    const IoResult result =
        backend.ReadReport(device_handle, report_buffer, caps.input_report_length, timeout_ms, wake);
    if (result.status != IoStatus::Completed) {
        return {result.status, 0};
    }
    const uint8_t* report_data = report_buffer + HID_REPORT_ID_SIZE;
    if (result.count == 0 || report_data[0] == 0) {
        return {IoStatus::Completed, 0};
    }
    // Copies all 64 bytes whatever the header's count, so destination needs that much room.
    std::memcpy(destination, report_data, HID_REPORT_DATA_SIZE);
    return {IoStatus::Completed, HID_REPORT_DATA_SIZE};
}

IoResult HidMessageChannel::ReadMessage(uint8_t* destination, int capacity, MessageWait wait,
                                        const platform::WakeSignal* wake) {
    uint8_t report[HID_REPORT_DATA_SIZE];
    int gathered = 0;
    for (int reports = 0; reports < HID_MAX_MESSAGE_REPORTS; ++reports) {
        // Only the wait for a message's first report is cut short: once a
        // message has begun, the rest of it follows within moments.
        const IoResult read = reports == 0 ? ReadReport(report, wait.first_report_ms, wake)
                                           : ReadReport(report, wait.next_report_ms, nullptr);
        if (read.status == IoStatus::Failed) {
            return {IoStatus::Failed, gathered};
        }
        const uint8_t header = report[0];
        if (header == 0) {
            if (reports == 0) {
                // Passes on Completed for an empty message, or the status that ended the wait.
                return {read.status, 0};
            }
            // A report announced another that did not come.
            return {IoStatus::TimedOut, gathered};
        }
        // A count above 63 names more bytes than a report carries.
        const int count = std::min<int>(header & HID_COUNT_MASK, HID_CHUNK_SIZE);
        // With a capacity of 100, two full chunks store 63 and then 37 bytes. Once full, stored is
        // 0 but the loop reads on, so the rest of this message is not left to be taken for the
        // next one.
        const int stored = std::min(count, capacity - gathered);
        std::memcpy(destination + gathered, report + HID_CHUNK_HEADER_SIZE, static_cast<size_t>(stored));
        gathered += stored;
        if ((header & HID_MORE_FOLLOWS) == 0) {
            break;
        }
    }
    return {IoStatus::Completed, gathered};
}

void HidMessageChannel::Close() {
    if (device_handle != INVALID_HID_HANDLE) {
        backend.CloseDevice(device_handle);
        // Resetting the handle makes a repeated Close() harmless, which Open() relies on.
        device_handle = INVALID_HID_HANDLE;
    }
}

}  // namespace tavro
