// tavro serve's service over a simulated HID pad, for the browser tests:
// the driver is built in this program over padsim's HID backend and reads
// its configuration next to the program. Prints the page's address as tavro
// serve does, then serves until SIGINT or SIGTERM.
//
// The line "unplug" on stdin unplugs the pad and "plug" plugs a new one in;
// each is answered with "unplugged" or "plugged" on stdout once done. The
// program ends once the service has stopped and stdin has closed.

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include "config_file.h"
#include "hosted_driver.h"
#include "own_driver.h"
#include "serve/pad_worker.h"
#include "simulated_hid_device.h"
#include "serve/web_service.h"

namespace {

constexpr uint16_t VENDOR_ID = 0x1A2B;
constexpr uint16_t PRODUCT_ID = 0x3C4D;

void TakePlugCommands(padsim::SimulatedHidBackend& backend, int device) {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "unplug") {
            backend.RemoveDevice(device);
            std::printf("unplugged\n");
        } else if (line == "plug") {
            device = backend.AddDevice(VENDOR_ID, PRODUCT_ID);
            std::printf("plugged\n");
        }
        std::fflush(stdout);
    }
}

}  // namespace

int main() {
    const std::string config_directory = testing_support::ProgramDirectory();
    testing_support::WriteConfigFile(config_directory, R"(<Interface><USBHID VID="1a2b" PID="3c4d"/></Interface>)");
    padsim::SimulatedHidBackend backend;
    const int device = backend.AddDevice(VENDOR_ID, PRODUCT_ID);
    const testing_support::HostedDriver driver(testing_support::OwnPlatform(backend, config_directory));
    tavro_serve::PadWorker pad(driver.Exports(), "USBHID");
    tavro_serve::WebService service(pad, {0, {}, {}, {}});
    std::string error;
    std::string note;
    if (!service.Listen(error, note)) {
        std::fprintf(stderr, "hid_pad_host: %s\n", error.c_str());
        return 1;
    }
    std::thread plug_commands(TakePlugCommands, std::ref(backend), device);
    std::printf("tavro serve: the USBHID pad at http://localhost:%d/\n", service.Port());
    std::fflush(stdout);
    service.Run(true);
    plug_commands.join();
    return 0;
}
