/*
 * Serves HID devices held in memory. Writes are put together into messages for a pad model, and
 * what the model or a test sends is queued as reports that ReadReport hands out on simulated poll
 * ticks. Model output is collected when a complete message arrives and again on each pass of the
 * read loop. One mutex guards the devices and handles: the public methods take it and the private
 * helpers rely on it being held. Devices are never erased, so an index stays valid as the device's
 * identity.
 */
#include "simulated_hid_device.h"

#include <algorithm>
#include <stdexcept>

namespace padsim {

namespace {

// The header byte holds this flag in its top bit and the byte count in the low seven. A full chunk
// with more behind it is 0x80 | 63 = 0xBF; a last chunk of 7 bytes is 0x07.
constexpr uint8_t MORE_FOLLOWS = 0x80;
constexpr uint8_t COUNT_MASK = 0x7F;
constexpr const char* PATH_PREFIX = "simhid:";
// A full-speed interrupt endpoint polled every millisecond.
constexpr std::chrono::milliseconds FASTEST_REPORT_GAP{1};
constexpr size_t PEN_REPORT_BYTES = 5;

std::string DevicePath(size_t index) { return PATH_PREFIX + std::to_string(index); }

}  // namespace

int SimulatedHidBackend::AddDevice(uint16_t vendor_id, uint16_t product_id, PadConfig config) {
    const std::lock_guard<std::mutex> lock(mutex);
    return AddDeviceLocked(vendor_id, product_id, std::make_unique<PadModel>(std::move(config)));
}

int SimulatedHidBackend::AddOtherDevice(uint16_t vendor_id, uint16_t product_id) {
    const std::lock_guard<std::mutex> lock(mutex);
    return AddDeviceLocked(vendor_id, product_id, nullptr);
}

// The caller must hold the mutex. A null model marks a device that takes writes but answers none.
int SimulatedHidBackend::AddDeviceLocked(uint16_t vendor_id, uint16_t product_id, std::unique_ptr<PadModel> model) {
    auto device = std::make_unique<Device>();
    device->vendor_id = vendor_id;
    device->product_id = product_id;
    device->model = std::move(model);
    // Each device counts its ticks from the moment it was added, so two devices need not share
    // tick times.
    device->first_tick = Clock::now();
    devices.push_back(std::move(device));
    return static_cast<int>(devices.size() - 1);
}

// The entry is only marked absent, so later indices and paths do not shift. The notify lets a
// blocked read look again, find no device and fail at once instead of at its timeout.
void SimulatedHidBackend::RemoveDevice(int device) {
    const std::lock_guard<std::mutex> lock(mutex);
    DeviceAt(device).present = false;
    input_changed.notify_all();
}

void SimulatedHidBackend::QueueInputMessage(int device, const std::vector<uint8_t>& message) {
    const std::lock_guard<std::mutex> lock(mutex);
    QueueMessageLocked(DeviceAt(device), message, Clock::now());
    input_changed.notify_all();
}

void SimulatedHidBackend::QueueInputReport(int device, const std::vector<uint8_t>& report) {
    const std::lock_guard<std::mutex> lock(mutex);
    QueueReportLocked(DeviceAt(device), report, Clock::now());
    input_changed.notify_all();
}

void SimulatedHidBackend::SetReportDelay(int device, std::chrono::milliseconds delay) {
    const std::lock_guard<std::mutex> lock(mutex);
    // A delay of 0 becomes 1 ms. A read already waiting worked out its due time from the old
    // delay, so it is woken to do so again.
    DeviceAt(device).report_delay = std::max(delay, FASTEST_REPORT_GAP);
    input_changed.notify_all();
}

// The observer runs inside ReadReport under a mutex that is not recursive, so it must not call
// back into this backend.
void SimulatedHidBackend::SetReportObserver(int device, ReportReachedHost observer) {
    const std::lock_guard<std::mutex> lock(mutex);
    DeviceAt(device).report_observer = std::move(observer);
}

// Input reports are sized when they are queued, so those already waiting keep their old length.
void SimulatedHidBackend::SetReportLengths(int device, int input_length, int output_length) {
    const std::lock_guard<std::mutex> lock(mutex);
    Device& entry = DeviceAt(device);
    entry.input_length = input_length;
    entry.output_length = output_length;
}

// The lock covers the lookup, not what the caller later does with the reference.
PadModel& SimulatedHidBackend::Model(int device) {
    const std::lock_guard<std::mutex> lock(mutex);
    Device& entry = DeviceAt(device);
    if (!entry.model) {
        throw std::logic_error("the device has no pad model");
    }
    return *entry.model;
}

int SimulatedHidBackend::OpenHandleCount() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(open_handles.size());
}

std::vector<std::vector<uint8_t>> SimulatedHidBackend::WrittenReports(int device) const {
    const std::lock_guard<std::mutex> lock(mutex);
    return DeviceAt(device).written;
}

bool SimulatedHidBackend::EnumerateDevices(std::vector<std::string>& paths) {
    const std::lock_guard<std::mutex> lock(mutex);
    paths.clear();
    // Removed devices are skipped without renumbering: with device 0 gone, device 1 is still
    // listed as "simhid:1".
    for (size_t index = 0; index < devices.size(); ++index) {
        if (devices[index]->present) {
            paths.push_back(DevicePath(index));
        }
    }
    return true;
}

platform::HidHandle SimulatedHidBackend::OpenDevice(const std::string& path) {
    const std::lock_guard<std::mutex> lock(mutex);
    for (size_t index = 0; index < devices.size(); ++index) {
        if (devices[index]->present && DevicePath(index) == path) {
            // Numbers are not reused, so a closed handle cannot come to mean a later open. Several
            // handles on one device share its input queue: a report read through one is gone for
            // the others.
            const platform::HidHandle handle = next_handle++;
            open_handles[handle] = static_cast<int>(index);
            return handle;
        }
    }
    return platform::INVALID_HID_HANDLE;
}

bool SimulatedHidBackend::GetAttributes(platform::HidHandle handle, platform::HidAttributes& attributes) {
    const std::lock_guard<std::mutex> lock(mutex);
    const Device* device = DeviceOf(handle);
    if (device == nullptr) {
        return false;
    }
    attributes.vendor_id = device->vendor_id;
    attributes.product_id = device->product_id;
    return true;
}

bool SimulatedHidBackend::GetCaps(platform::HidHandle handle, platform::HidCaps& caps) {
    const std::lock_guard<std::mutex> lock(mutex);
    const Device* device = DeviceOf(handle);
    if (device == nullptr) {
        return false;
    }
    caps.input_report_length = device->input_length;
    caps.output_report_length = device->output_length;
    return true;
}

platform::IoResult SimulatedHidBackend::ReadReport(platform::HidHandle handle, uint8_t* buffer, int length,
                                                   int timeout_ms, const platform::WakeSignal* wake_signal) {
    // Taken before the lock, so time spent waiting for the mutex counts towards the timeout. A
    // negative timeout acts as 0, which means a single look.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // Looked up again on each pass, because the wait releases the mutex and the device may be
        // removed meanwhile.
        Device* device = DeviceOf(handle);
        if (device == nullptr) {
            return {platform::IoStatus::Failed, 0};
        }
        const Clock::time_point now = Clock::now();
        CollectModelOutput(*device, now);
        Clock::time_point wake = deadline;
        if (!device->input.empty()) {
            // A report is due at the later of the first tick after it was queued and the last
            // report's tick plus the delay. Say three are queued at 3.4 ms, the last tick was 2 ms
            // and the delay is 1 ms: they fall due at 4, 5 and 6 ms, and a host reading at 10 ms
            // gets all three without waiting.
            const PendingReport& next = device->input.front();
            const Clock::time_point due =
                std::max(TickAtOrAfter(*device, next.queued), device->last_input_tick + device->report_delay);
            if (due <= now) {
                // A report is taken off the queue whole, so bytes that do not fit the caller's
                // buffer are lost.
                const size_t count = std::min(next.bytes.size(), static_cast<size_t>(std::max(length, 0)));
                std::copy_n(next.bytes.begin(), count, buffer);
                // Must come before pop_front, since next refers to the front of the queue. The
                // observer gets the full report, even when the buffer was shorter.
                if (device->report_observer) {
                    device->report_observer(next.bytes, due);
                }
                device->input.pop_front();
                // The due tick is kept, not the time of the read; otherwise a late host would push
                // back the reports that follow.
                device->last_input_tick = due;
                return {platform::IoStatus::Completed, static_cast<int>(count)};
            }
            wake = std::min(wake, due);
        }
        // Checked after the queue, so a report that is already due is returned even with a timeout
        // of 0 or a set wake signal.
        if (now >= deadline) {
            return {platform::IoStatus::TimedOut, 0};
        }
        if (wake_signal != nullptr && wake_signal->IsSet()) {
            return {platform::IoStatus::Woken, 0};
        }
        // Pen reports fall due as time passes, and a wake signal is seen
        // only by looking: look again at the next tick.
        if ((device->model && device->model->Capturing()) || wake_signal != nullptr) {
            // The added clock unit asks for a tick strictly after now. When now lies exactly on a
            // tick, the wait would otherwise end at once and the loop would spin.
            wake = std::min(wake, TickAtOrAfter(*device, now + Clock::duration(1)));
        }
        input_changed.wait_until(lock, wake);
    }
}

platform::IoStatus SimulatedHidBackend::WriteReport(platform::HidHandle handle, const uint8_t* buffer, int length,
                                                    int /*timeout_ms*/) {
    const std::lock_guard<std::mutex> lock(mutex);
    Device* device = DeviceOf(handle);
    // A write of any other length is refused, as the HID class driver does.
    if (device == nullptr || length != device->output_length) {
        return platform::IoStatus::Failed;
    }
    // Recorded before it is interpreted, so tests also see writes to devices without a model.
    device->written.emplace_back(buffer, buffer + length);
    TakeOutputChunk(*device, buffer, length);
    return platform::IoStatus::Completed;
}

void SimulatedHidBackend::CloseDevice(platform::HidHandle handle) {
    const std::lock_guard<std::mutex> lock(mutex);
    open_handles.erase(handle);
}

SimulatedHidBackend::Device& SimulatedHidBackend::DeviceAt(int device) const {
    // A negative index turns into a huge size_t, so at() throws std::out_of_range for it as for
    // one past the end.
    return *devices.at(static_cast<size_t>(device));
}

SimulatedHidBackend::Device* SimulatedHidBackend::DeviceOf(platform::HidHandle handle) const {
    const auto found = open_handles.find(handle);
    if (found == open_handles.end()) {
        return nullptr;
    }
    Device& device = DeviceAt(found->second);
    // The handle of a removed device stays in the map, and in OpenHandleCount, until it is closed.
    return device.present ? &device : nullptr;
}

Clock::time_point SimulatedHidBackend::TickAtOrAfter(const Device& device, Clock::time_point then) {
    if (then <= device.first_tick) {
        return device.first_tick;
    }
    const Clock::duration tick = FASTEST_REPORT_GAP;
    // Division rounded up. With a nanosecond clock, 2,300,000 ns after the first tick gives
    // 3,299,999 / 1,000,000 = 3, while exactly 2,000,000 ns stays at tick 2.
    const auto ticks = (then - device.first_tick + tick - Clock::duration(1)) / tick;
    return device.first_tick + ticks * tick;
}

void SimulatedHidBackend::QueueMessageLocked(Device& device, const std::vector<uint8_t>& message,
                                             Clock::time_point now) {
    // A message of 130 bytes becomes chunks of 63, 63 and 4 with headers 0xBF, 0xBF and 0x04. One
    // of exactly 63 bytes fits a single report with header 0x3F, and an empty message queues
    // nothing.
    for (size_t offset = 0; offset < message.size(); offset += SIMULATED_CHUNK_SIZE) {
        const size_t left = message.size() - offset;
        const size_t chunk = std::min(left, static_cast<size_t>(SIMULATED_CHUNK_SIZE));
        // Byte 0, the report id, stays zero, and so does the space after a short chunk.
        std::vector<uint8_t> report(SIMULATED_REPORT_LENGTH, 0);
        report[1] = static_cast<uint8_t>(left > chunk ? (MORE_FOLLOWS | SIMULATED_CHUNK_SIZE) : chunk);
        std::copy_n(message.begin() + static_cast<std::ptrdiff_t>(offset), chunk, report.begin() + 2);
        QueueReportLocked(device, std::move(report), now);
    }
}

void SimulatedHidBackend::QueueReportLocked(Device& device, std::vector<uint8_t> report, Clock::time_point now) {
    report.resize(static_cast<size_t>(std::max(device.input_length, 0)), 0);
    device.input.push_back({std::move(report), now});
}

void SimulatedHidBackend::CollectModelOutput(Device& device, Clock::time_point now) {
    if (!device.model) {
        return;
    }
    for (const std::vector<uint8_t>& reply : device.model->TakeReplies()) {
        QueueMessageLocked(device, reply, now);
    }
    // A pad sends each pen report as a message of its own, when it is due,
    // however long the host takes to read.
    const std::vector<uint8_t> pen_reports = device.model->TakePenReports(now);
    // Cuts the model's bytes into reports of five: 10 bytes make two messages. Trailing bytes
    // short of a full report are left out.
    for (size_t at = 0; at + PEN_REPORT_BYTES <= pen_reports.size(); at += PEN_REPORT_BYTES) {
        QueueMessageLocked(device,
                           std::vector<uint8_t>(pen_reports.begin() + static_cast<long>(at),
                                                pen_reports.begin() + static_cast<long>(at + PEN_REPORT_BYTES)),
                           now);
    }
}

void SimulatedHidBackend::TakeOutputChunk(Device& device, const uint8_t* report, int length) {
    if (length < 2) {
        return;
    }
    const uint8_t header = report[1];
    // The count is held to what the report really contains: a header claiming 127 bytes in a
    // 65-byte report yields 63, so the insert never reads past the buffer.
    const int count = std::min({header & COUNT_MASK, SIMULATED_CHUNK_SIZE, length - 2});
    device.incoming_message.insert(device.incoming_message.end(), report + 2, report + 2 + count);
    if ((header & MORE_FOLLOWS) != 0) {
        return;
    }
    // A last chunk of zero bytes with nothing gathered before it is no message and does not reach
    // the model.
    if (device.model && !device.incoming_message.empty()) {
        const Clock::time_point now = Clock::now();
        device.model->ReceiveFromHost(device.incoming_message.data(), device.incoming_message.size(), now);
        // Collected now so that replies are stamped with the time of the write, not of the next
        // read; the notify then lets a waiting read find them.
        CollectModelOutput(device, now);
        input_changed.notify_all();
    }
    // Cleared without a model too, or the next message would be appended to this one.
    device.incoming_message.clear();
}

}  // namespace padsim
