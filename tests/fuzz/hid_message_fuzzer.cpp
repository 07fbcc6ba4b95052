// HID message reassembly over a device whose input reports, time-outs and
// failures the fuzz input chooses: the report length the device declares,
// then, for each message read, the destination's size and the reports the
// device gives. The destination is exactly as large as asked, on the heap,
// so that a write past it is caught.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "platform/hid_device.h"
#include "transport/hid_message_channel.h"

namespace {

constexpr uint16_t FUZZED_VENDOR_ID = 0x1A2B;
constexpr uint16_t FUZZED_PRODUCT_ID = 0x3C4D;
// Longest destination tried: past the longest reply, so that the capacity
// bound is what stops a long message.
constexpr int MAX_CAPACITY = 700;

class FuzzedHidBackend : public platform::HidBackend {
public:
    FuzzedHidBackend(FuzzInput& fuzz_input, int input_report_length)
        : input(fuzz_input), caps{input_report_length, tavro::HID_REPORT_DATA_SIZE + 1} {}

    int reads = 0;

    bool EnumerateDevices(std::vector<std::string>& paths) override {
        paths = {"fuzzed"};
        return true;
    }
    platform::HidHandle OpenDevice(const std::string&) override { return 1; }
    bool GetAttributes(platform::HidHandle, platform::HidAttributes& attributes) override {
        attributes = {FUZZED_VENDOR_ID, FUZZED_PRODUCT_ID};
        return true;
    }
    bool GetCaps(platform::HidHandle, platform::HidCaps& device_caps) override {
        device_caps = caps;
        return true;
    }
    // Each read takes a kind byte; a completed one then a count byte and up
    // to that many report bytes, never more than length.
    platform::IoResult ReadReport(platform::HidHandle, uint8_t* buffer, int length, int,
                                  const platform::WakeSignal*) override {
        ++reads;
        if (input.Empty()) {
            return {platform::IoStatus::TimedOut, 0};
        }
        switch (input.Byte() % 8) {
            case 0:
                return {platform::IoStatus::TimedOut, 0};
            case 1:
                return {platform::IoStatus::Woken, 0};
            case 2:
                return {platform::IoStatus::Failed, 0};
            default:
                break;
        }
        const int wanted = std::min<int>(input.Byte(), length);
        return {platform::IoStatus::Completed, input.Copy(buffer, wanted)};
    }
    platform::IoStatus WriteReport(platform::HidHandle, const uint8_t*, int, int) override {
        return platform::IoStatus::Completed;
    }
    void CloseDevice(platform::HidHandle) override {}

private:
    FuzzInput& input;
    platform::HidCaps caps;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // -2 to 70: lengths the transport must refuse as well as those it takes.
    const int input_report_length = input.Byte() % (tavro::HID_REPORT_BUFFER_SIZE + 5) - 2;
    FuzzedHidBackend backend(input, input_report_length);
    tavro::HidMessageChannel channel(backend);
    if (channel.Open(FUZZED_VENDOR_ID, FUZZED_PRODUCT_ID) == platform::IoStatus::Completed) {
        while (!input.Empty()) {
            const int capacity = 1 + input.Below(MAX_CAPACITY);
            auto destination = std::make_unique<uint8_t[]>(static_cast<size_t>(capacity));
            backend.reads = 0;
            const int gathered = channel.ReadMessage(destination.get(), capacity, {100, 100}, nullptr).count;
            if (gathered < 0 || gathered > capacity || backend.reads > tavro::HID_MAX_MESSAGE_REPORTS) {
                __builtin_trap();
            }
        }
    }
    channel.Close();
    return 0;
}
