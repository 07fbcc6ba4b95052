/*
 * Sets up a simulated pad and a driver on it, over a pseudo-terminal or a simulated HID device,
 * and runs a capture on a separate thread. Open fills exports from whichever driver it made, and
 * from then on the same calls serve both links. Pen reports are stamped on leaving the pad through
 * a callback that Open installs, and on arrival by RecordDelivery. Open comes first, then
 * StartCapture, then EndCapture, which the destructor repeats if needed.
 */
#include "pad_session.h"

#include <chrono>
#include <filesystem>

#include "allocation_counter.h"
#include "config_file.h"
#include "line_timing.h"
#include "own_driver.h"
#include "pen_stream.h"
#include "tavro_opos.h"

namespace {

constexpr uint16_t PAD_VENDOR_ID = 0x1A2B;
constexpr uint16_t PAD_PRODUCT_ID = 0x3C4D;
constexpr const char* HID_CONFIG = R"(<?xml version="1.0"?><Interface><USBHID VID="1a2b" PID="3c4d"/></Interface>)";
constexpr size_t FRAME_OVERHEAD = 6;  // start, two length bytes, XOR, sum, end
constexpr size_t PEN_REPORT_BYTES = 5;
constexpr Milliseconds HID_INTERVAL{1.0};
constexpr std::chrono::seconds CAPTURE_START_WAIT{3};

padsim::LineFormat EightNoneOne(int baud_rate) { return {static_cast<unsigned>(baud_rate), 8, false, 1}; }

}  // namespace

std::string LinkChoice::Name() const {
    return kind == LinkKind::Hid ? std::string("hid") : "serial " + std::to_string(baud_rate);
}

PadSession::PadSession(LinkChoice chosen, padsim::PadConfig pad) : link(chosen), pad_config(std::move(pad)) {}

// The order matters: the capture ends before the driver is closed, and the configuration directory
// goes only after that.
PadSession::~PadSession() {
    EndCapture();
    if (opened) {
        exports.pay_close();
    }
    if (!hid_config_directory.empty()) {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(hid_config_directory, ignored);
    }
}

bool PadSession::Open(std::string& why) {
    if (link.kind == LinkKind::Serial) {
        padsim::PtyServeOptions options;
        options.paced = true;
        options.pen_report_written = [](const uint8_t* report, padsim::Clock::time_point written) {
            TheStreamRecord().Written(report, written);
        };
        server = std::make_unique<padsim::PtyPadServer>(pad_config, options);
        driver_copy = std::make_unique<serial_test::DriverCopy>();
        if (!server->Start() || !driver_copy->WriteSerialConfig(server->SlavePath(), link.baud_rate) ||
            !driver_copy->Load()) {
            why = "could not start the simulated pad or load the driver copy";
            return false;
        }
        exports = *driver_copy;
        opened = exports.pay_open(nullptr, "RS232") == RESULT_SUCCESS;
    } else {
        hid_config_directory = serial_test::MakeTemporaryDirectory();
        if (hid_config_directory.empty()) {
            why = "could not make a directory for the configuration";
            return false;
        }
        testing_support::WriteConfigFile(hid_config_directory, HID_CONFIG);
        backend = std::make_unique<padsim::SimulatedHidBackend>();
        hid_device = backend->AddDevice(PAD_VENDOR_ID, PAD_PRODUCT_ID, pad_config);
        backend->SetReportObserver(hid_device, [](const std::vector<uint8_t>& report, padsim::Clock::time_point tick) {
            // Report id, chunk header, then a message of one pen report.
            if (report.size() >= 2 + PEN_REPORT_BYTES && report[1] == PEN_REPORT_BYTES) {
                TheStreamRecord().Written(report.data() + 2, tick);
            }
        });
        // The driver talks to the pad through this wrapper, which measures the time spent inside
        // the simulated device so that it can be told apart from the driver's own.
        timed_backend = std::make_unique<SimulatorTimeHidBackend>(*backend);
        hosted_driver = std::make_unique<testing_support::HostedDriver>(
            testing_support::OwnPlatform(*timed_backend, hid_config_directory));
        exports = hosted_driver->Exports();
        opened = exports.pay_open(nullptr, "USBHID") == RESULT_SUCCESS;
    }
    if (!opened) {
        why = "Pay_Open over the simulated pad failed";
    }
    return opened;
}

// Valid only after Open has made the pad, since before that both pointers are null.
padsim::PadModel& PadSession::Model() { return server ? server->Model() : backend->Model(hid_device); }

// Over HID only the reply counts, rounded up to whole reports: a 241-byte payload makes a 247-byte
// frame, which takes four reports and so 4 ms. On the serial line both frames count: two 1-byte
// payloads make 14 bytes, about 7.3 ms at 19200 baud.
Milliseconds PadSession::CommandFloor(size_t command_payload, size_t reply_payload) const {
    const size_t command_bytes = command_payload + FRAME_OVERHEAD;
    const size_t reply_bytes = reply_payload + FRAME_OVERHEAD;
    if (link.kind == LinkKind::Hid) {
        const size_t reports = (reply_bytes + padsim::SIMULATED_CHUNK_SIZE - 1) / padsim::SIMULATED_CHUNK_SIZE;
        return HID_INTERVAL * static_cast<double>(reports);
    }
    return padsim::ByteTime(EightNoneOne(link.baud_rate)) * static_cast<double>(command_bytes + reply_bytes);
}

Milliseconds PadSession::ReportFloor() const {
    if (link.kind == LinkKind::Hid) {
        return HID_INTERVAL;
    }
    return padsim::ByteTime(EightNoneOne(link.baud_rate)) * static_cast<double>(PEN_REPORT_BYTES);
}

bool PadSession::StartCapture() {
    const driver_loader::DriverExports driver = exports;
    // start_capture holds this thread until the capture ends. RecordDelivery switches allocation
    // counting on from within it, and the lambda switches it off again afterwards.
    capture = std::thread([driver] {
        driver.start_capture(RecordDelivery, 0);
        CountAllocationsOnThisThread(false);
    });
    if (timed_backend) {
        timed_backend->WatchThread(capture.get_id());
    }
    const auto deadline = std::chrono::steady_clock::now() + CAPTURE_START_WAIT;
    while (TheStreamRecord().DeliveredCount() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // On false the thread may still be capturing, and it is EndCapture or the destructor that
    // stops and joins it.
    return TheStreamRecord().DeliveredCount() > 0;
}

// exit_capture has to come before the join, which would otherwise wait on a capture nobody ended.
// Once joined the thread is no longer joinable, so a second call does nothing.
void PadSession::EndCapture() {
    if (capture.joinable()) {
        exports.exit_capture();
        capture.join();
    }
}
