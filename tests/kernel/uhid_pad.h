#pragma once

// A signature pad plugged in through the kernel's uhid interface: a HID
// device with vendor-defined 64-byte input and output reports and no report
// ids, answered on its own thread by the pad model. The driver reaches it
// through the real hidraw node the kernel makes for it.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pad_model.h"

namespace kernel_test {

class UhidPad {
public:
    UhidPad(uint16_t vendor_id, uint16_t product_id, padsim::PadConfig config = {});
    ~UhidPad();
    UhidPad(const UhidPad&) = delete;
    UhidPad& operator=(const UhidPad&) = delete;

    // True once the kernel took the device.
    bool Created() const { return created; }
    // The device's unique name (HID_UNIQ), which the system's device paths
    // carry.
    const std::string& UniqueName() const { return unique_name; }
    // Waits until the device's /dev/hidrawN exists; its path, or "" on time-out.
    std::string WaitForHidrawNode(int timeout_ms) const;
    // Where no devtmpfs makes the nodes: waits for the kernel's hidraw
    // device, then makes its node in /dev under a passing name and renames
    // it into place, so that a watcher of /dev sees it appear whole, once.
    // The node goes again when the device is removed. Its path, or "".
    std::string PublishHidrawNode(int timeout_ms);
    // Removes the device at once.
    void Unplug();
    // Removes the device when the next whole message arrives, unanswered.
    void UnplugOnNextMessage() { unplug_on_next_message = true; }
    // Sends no pen data from now until the next reply has gone out, as when
    // the pen rests while the host sends a command during a capture. The
    // driver reopens the device for a command and takes the first message
    // that comes as the reply: a pen message sent meanwhile would be taken.
    void HoldPenDataUntilNextReply();
    // True once the device has been removed.
    bool Unplugged() const { return unplugged; }

    const padsim::PadModel& Model() const { return model; }
    // Every pen report byte sent so far, in the order sent.
    std::vector<uint8_t> PenBytesSent() const;

private:
    padsim::PadModel model;
    std::string unique_name;
    int uhid_fd = -1;
    bool created = false;
    std::atomic<bool> stop{false};
    std::atomic<bool> unplug_on_next_message{false};
    std::atomic<bool> unplugged{false};
    mutable std::mutex send_mutex;
    bool pen_data_held = false;
    std::vector<uint8_t> pen_bytes_sent;
    std::string published_node;
    std::vector<uint8_t> incoming_message;
    std::thread server;

    // The sysfs name (hidrawN) of the device's hidraw node, or "" on time-out.
    std::string WaitForHidrawName(int timeout_ms) const;
    void Serve();
    void TakeOutputReport(const uint8_t* data, size_t size);
    void SendMessage(const std::vector<uint8_t>& message);
    void SendPending();
    void Destroy();
};

}  // namespace kernel_test
