#pragma once

// A HID backend of simulated devices for tests: pads served by a PadModel,
// and other devices that send only what a test queues. Output reports are
// put back together into messages for the model; its replies and pen
// reports go out as input reports of 63-byte chunks, at most one each
// interval tick of 1 ms, as the host polls a full-speed device. The ticks
// keep their time however late the host reads: what fell due meanwhile waits
// in the host's buffer, so the device sends up to 1000 reports a second.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pad_model.h"
#include "platform/hid_device.h"

namespace padsim {

// The layout of a report, report-id byte included: 1 + header + 63 bytes.
inline constexpr int SIMULATED_REPORT_LENGTH = 65;
inline constexpr int SIMULATED_CHUNK_SIZE = 63;

// Told of each input report as the host reads it, with the tick at which it
// reached the host; called with the backend's lock held.
using ReportReachedHost = std::function<void(const std::vector<uint8_t>& report, Clock::time_point tick)>;

class SimulatedHidBackend final : public platform::HidBackend {
public:
    SimulatedHidBackend() = default;
    SimulatedHidBackend(const SimulatedHidBackend&) = delete;
    SimulatedHidBackend& operator=(const SimulatedHidBackend&) = delete;

    // A pad answering through a model; returns the device's index.
    int AddDevice(uint16_t vendor_id, uint16_t product_id, PadConfig config = {});
    // A device without a model: it reads what was queued and ignores writes.
    int AddOtherDevice(uint16_t vendor_id, uint16_t product_id);
    // Unplugs the device: it leaves the list and its open handles fail.
    void RemoveDevice(int device);

    // Input for the driver: a whole message, cut into chunks with headers.
    void QueueInputMessage(int device, const std::vector<uint8_t>& message);
    // Input for the driver: one report as it is, report-id byte first;
    // padded with zeros or cut to the device's input report length.
    void QueueInputReport(int device, const std::vector<uint8_t>& report);
    // Least time between two input reports (at least 1 ms).
    void SetReportDelay(int device, std::chrono::milliseconds delay);
    void SetReportObserver(int device, ReportReachedHost observer);
    // Report lengths the device's caps give, report-id byte included.
    void SetReportLengths(int device, int input_length, int output_length);

    PadModel& Model(int device);
    int OpenHandleCount() const;
    // Every output report written to the device, oldest first.
    std::vector<std::vector<uint8_t>> WrittenReports(int device) const;

    bool EnumerateDevices(std::vector<std::string>& paths) override;
    platform::HidHandle OpenDevice(const std::string& path) override;
    bool GetAttributes(platform::HidHandle handle, platform::HidAttributes& attributes) override;
    bool GetCaps(platform::HidHandle handle, platform::HidCaps& caps) override;
    platform::IoResult ReadReport(platform::HidHandle handle, uint8_t* buffer, int length, int timeout_ms,
                                  const platform::WakeSignal* wake) override;
    platform::IoStatus WriteReport(platform::HidHandle handle, const uint8_t* buffer, int length,
                                   int timeout_ms) override;
    void CloseDevice(platform::HidHandle handle) override;

private:
    struct PendingReport {
        std::vector<uint8_t> bytes;
        Clock::time_point queued;
    };

    struct Device {
        uint16_t vendor_id = 0;
        uint16_t product_id = 0;
        std::unique_ptr<PadModel> model;
        bool present = true;
        int input_length = SIMULATED_REPORT_LENGTH;
        int output_length = SIMULATED_REPORT_LENGTH;
        std::chrono::milliseconds report_delay{1};
        // The device's interval ticks fall on whole milliseconds from here.
        Clock::time_point first_tick{};
        // The tick at which the last report read reached the host.
        Clock::time_point last_input_tick{};
        ReportReachedHost report_observer;
        std::deque<PendingReport> input;
        std::vector<uint8_t> incoming_message;
        std::vector<std::vector<uint8_t>> written;
    };

    mutable std::mutex mutex;
    std::condition_variable input_changed;
    std::vector<std::unique_ptr<Device>> devices;
    std::map<platform::HidHandle, int> open_handles;
    platform::HidHandle next_handle = 1;

    int AddDeviceLocked(uint16_t vendor_id, uint16_t product_id, std::unique_ptr<PadModel> model);
    Device& DeviceAt(int device) const;
    // The present device a handle was opened on, or nullptr.
    Device* DeviceOf(platform::HidHandle handle) const;
    // The device's first interval tick at or after then.
    static Clock::time_point TickAtOrAfter(const Device& device, Clock::time_point then);
    void QueueMessageLocked(Device& device, const std::vector<uint8_t>& message, Clock::time_point now);
    void QueueReportLocked(Device& device, std::vector<uint8_t> report, Clock::time_point now);
    // Moves what the model has to send into the input queue.
    void CollectModelOutput(Device& device, Clock::time_point now);
    void TakeOutputChunk(Device& device, const uint8_t* report, int length);
};

}  // namespace padsim
