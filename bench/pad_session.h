#pragma once

// A simulated pad on one link with the driver opened on it: the serial link
// through a private copy of the driver library and a paced pseudo-terminal
// at a baud rate, USB HID through a driver built in this program over a
// simulated device, reading its configuration from a directory of its own.
// The pen reports are stamped into TheStreamRecord() as they leave the pad:
// on the serial link when their last byte is written, over HID at the
// interval tick that carries them to the host.

#include <memory>
#include <string>
#include <thread>

#include "call_timing.h"
#include "driver_copy.h"
#include "hosted_driver.h"
#include "loader/driver_exports.h"
#include "pad_model.h"
#include "pty_server.h"
#include "simulated_hid_device.h"
#include "simulator_time.h"

enum class LinkKind { Serial, Hid };

struct LinkChoice {
    LinkKind kind;
    int baud_rate;  // the serial link's

    std::string Name() const;
};

class PadSession {
public:
    PadSession(LinkChoice link, padsim::PadConfig pad);
    ~PadSession();
    PadSession(const PadSession&) = delete;
    PadSession& operator=(const PadSession&) = delete;

    // Starts the pad and opens the driver on it; false with the reason.
    bool Open(std::string& why);
    const driver_loader::DriverExports& Driver() const { return exports; }
    padsim::PadModel& Model();

    // The least time a command frame and its reply frame take on the link,
    // from the sizes of their payloads.
    Milliseconds CommandFloor(size_t command_payload, size_t reply_payload) const;
    // What one pen report needs at the least: its time on the serial line;
    // over HID the device's interval.
    Milliseconds ReportFloor() const;

    // Runs Tavro_StartCapture with RecordDelivery on a thread of its own and
    // waits for the first pen report to reach the callback; false when none
    // does. TheStreamRecord() is to be reset first.
    bool StartCapture();
    void EndCapture();
    std::thread& CaptureThread() { return capture; }
    // The CPU time the capturing thread spent in the simulated HID device.
    double SimulatorCpuMilliseconds() const { return timed_backend ? timed_backend->WatchedCpuMilliseconds() : 0.0; }

private:
    LinkChoice link;
    padsim::PadConfig pad_config;
    std::unique_ptr<padsim::PtyPadServer> server;
    std::unique_ptr<serial_test::DriverCopy> driver_copy;
    std::unique_ptr<padsim::SimulatedHidBackend> backend;
    std::unique_ptr<SimulatorTimeHidBackend> timed_backend;
    int hid_device = -1;
    std::string hid_config_directory;
    // Over timed_backend, so it is destroyed first.
    std::unique_ptr<testing_support::HostedDriver> hosted_driver;
    driver_loader::DriverExports exports;
    std::thread capture;
    bool opened = false;
};
