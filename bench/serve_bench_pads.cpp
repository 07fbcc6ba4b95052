/*
 * Builds the two simulated pads and slips a stamping callback between driver and service.
 * Exports() hands out a copy of the driver's table whose start_capture is StartStamped; that
 * remembers the service's callback and starts the real capture with StampDeliveries, which stamps
 * the numbered reports and passes the bytes on. The remembered table and callback are globals
 * shared by both kinds of pad, so only the pad whose Exports() was called last can be captured
 * from.
 */
#include "serve_bench_pads.h"

#include <filesystem>

#include "capture/pen_decoder.h"
#include "config_file.h"
#include "driver_copy.h"
#include "hosted_driver.h"
#include "own_driver.h"
#include "pty_server.h"
#include "simulated_hid_device.h"
#include "tavro_opos.h"

namespace {

constexpr int BAUD_RATE = 115200;
constexpr uint16_t PAD_VENDOR_ID = 0x1A2B;
constexpr uint16_t PAD_PRODUCT_ID = 0x3C4D;

std::atomic<Arrivals*> recorded_deliveries{nullptr};
driver_loader::DriverExports wrapped_exports;
CaptureCallback service_callback = nullptr;

void TAVRO_CALL StampDeliveries(const uint8_t* data, int32_t count, int32_t user_value) {
    Arrivals* deliveries = recorded_deliveries.load();
    const int64_t now = BenchNow();
    // Bytes after the last whole report are not decoded, but the service still gets the buffer
    // unchanged. Without a place to record, the loop is skipped and only the forwarding remains.
    for (int32_t at = 0; deliveries != nullptr && at + tavro::PEN_REPORT_SIZE <= count; at += tavro::PEN_REPORT_SIZE) {
        const std::optional<tavro::DecodedPenReport> report = tavro::DecodePenReport(data + at);
        if (report && report->pen_down) {
            const size_t sequence = static_cast<size_t>(SequenceOf(report->x, report->y));
            if (sequence < deliveries->size()) {
                (*deliveries)[sequence].store(now);
            }
        }
    }
    // Called after the stamping, so the service's share of the latency begins at the stamp.
    service_callback(data, count, user_value);
}

TavroResultCode TAVRO_CALL StartStamped(CaptureCallback callback, int32_t user_value) {
    // Stored before the capture starts, because the first delivery may come before start_capture
    // has returned.
    service_callback = callback;
    return wrapped_exports.start_capture(StampDeliveries, user_value);
}

driver_loader::DriverExports Stamped(const driver_loader::DriverExports& exports) {
    wrapped_exports = exports;
    driver_loader::DriverExports stamped = exports;
    stamped.start_capture = StartStamped;
    return stamped;
}

padsim::PadConfig QuietPad() {
    padsim::PadConfig config;
    // A signature that sends nothing: the benchmark sends every report.
    config.signature = {padsim::PenSample{false, 0, 0}};
    return config;
}

class SerialBenchPad final : public BenchPad {
public:
    SerialBenchPad() : pad(QuietPad()) {}
    // The order matters: the configuration needs the path of the started pad, and it is written
    // before the driver is loaded.
    bool SetUp() { return pad.Start() && driver.WriteSerialConfig(pad.SlavePath(), BAUD_RATE) && driver.Load(); }
    const char* Name() const override { return "serial"; }
    void Send(const std::vector<uint8_t>& report) override { pad.SendRaw(report); }
    driver_loader::DriverExports Exports() override { return Stamped(driver); }
    std::string Link() const override { return "RS232"; }

private:
    padsim::PtyPadServer pad;
    serial_test::DriverCopy driver;
};

// The driver is built in the benchmark over the simulated pad and reads its
// configuration from a directory of its own.
class HidBenchPad final : public BenchPad {
public:
    // The members are built in the order they are declared, so backend exists before the pad is
    // added to it and before the driver is given it.
    HidBenchPad()
        : config_directory(serial_test::MakeTemporaryDirectory()),
          pad(backend.AddDevice(PAD_VENDOR_ID, PAD_PRODUCT_ID, QuietPad())),
          driver(testing_support::OwnPlatform(backend, config_directory)) {}
    ~HidBenchPad() override {
        std::error_code ignored;
        std::filesystem::remove_all(config_directory, ignored);
    }
    bool SetUp() {
        if (config_directory.empty()) {
            return false;
        }
        // The IDs are the hexadecimal form of the two constants the device was added with; the two
        // places must agree.
        testing_support::WriteConfigFile(config_directory, R"(<Interface><USBHID VID="1a2b" PID="3c4d"/></Interface>)");
        return true;
    }
    const char* Name() const override { return "hid"; }
    void Send(const std::vector<uint8_t>& report) override { backend.QueueInputMessage(pad, report); }
    driver_loader::DriverExports Exports() override { return Stamped(driver.Exports()); }
    std::string Link() const override { return "USBHID"; }

private:
    std::string config_directory;
    padsim::SimulatedHidBackend backend;
    int pad;
    testing_support::HostedDriver driver;
};

}  // namespace

// Sequence 2500 is x 452 and y 2: the second byte holds the upper bits, 3 << 3 = 0x18, followed by
// the low seven bits of each, 0x44 and 0x02. Only 20 bits fit, so numbers repeat from 1048576 on.
std::vector<uint8_t> NumberedReport(int sequence) {
    const int x = sequence & 1023;
    const int y = (sequence >> 10) & 1023;
    return {0x90, static_cast<uint8_t>(((x >> 7) << 3) | (y >> 7)), static_cast<uint8_t>(x & 0x7F),
            static_cast<uint8_t>(y & 0x7F), 0x00};
}

int SequenceOf(int x, int y) { return x | (y << 10); }

void RecordDeliveriesIn(Arrivals* deliveries) { recorded_deliveries.store(deliveries); }

std::unique_ptr<BenchPad> MakeSerialBenchPad() {
    auto pad = std::make_unique<SerialBenchPad>();
    // The caller owns the pad and deletes it through BenchPad, which its virtual destructor
    // allows.
    return pad->SetUp() ? std::move(pad) : nullptr;
}

std::unique_ptr<BenchPad> MakeHidBenchPad() {
    auto pad = std::make_unique<HidBenchPad>();
    return pad->SetUp() ? std::move(pad) : nullptr;
}
