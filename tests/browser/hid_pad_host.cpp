// tavro serve's service over a simulated HID pad, for the browser tests:
// the driver is built in this program over padsim's HID backend and reads
// its configuration next to the program. Prints the page's address as tavro
// serve does, then serves until SIGINT or SIGTERM.

#include <cstdio>
#include <string>

#include "config_file.h"
#include "hosted_driver.h"
#include "own_driver.h"
#include "pad_worker.h"
#include "simulated_hid_device.h"
#include "web_service.h"

int main() {
    const std::string config_directory = testing_support::ProgramDirectory();
    testing_support::WriteConfigFile(config_directory, R"(<Interface><USBHID VID="1a2b" PID="3c4d"/></Interface>)");
    padsim::SimulatedHidBackend backend;
    backend.AddDevice(0x1A2B, 0x3C4D);
    const testing_support::HostedDriver driver(testing_support::OwnPlatform(backend, config_directory));
    tavro_serve::PadWorker pad(driver.Exports(), "USBHID");
    tavro_serve::WebService service(pad, {0, {}, {}, {}});
    std::string error;
    std::string note;
    if (!service.Listen(error, note)) {
        std::fprintf(stderr, "hid_pad_host: %s\n", error.c_str());
        return 1;
    }
    std::printf("tavro serve: the USBHID pad at http://localhost:%d/\n", service.Port());
    std::fflush(stdout);
    service.Run(true);
    return 0;
}
