// tavro serve's service over a simulated HID pad, for the browser tests:
// the driver is compiled into this program with padsim's HID backend in
// place of hidraw, and reads its configuration next to the program. Prints
// the page's address as tavro serve does, then serves until SIGINT or
// SIGTERM.

#include <cstdio>
#include <string>

#include "config_file.h"
#include "pad_worker.h"
#include "simulated_hid_device.h"
#include "tavro_opos.h"
#include "web_service.h"

int main() {
    testing_support::WriteConfigFile(testing_support::ProgramDirectory(),
                                     R"(<Interface><USBHID VID="1a2b" PID="3c4d"/></Interface>)");
    padsim::SimulatedHidBackend backend;
    backend.AddDevice(0x1A2B, 0x3C4D);
    platform::UseHidBackend(&backend);
    const driver_loader::DriverExports exports{Pay_Open,           Pay_Close,         Pay_GetVersion,
                                               Tavro_StartCapture, Tavro_ExitCapture, Tavro_ClearSignature};
    int status = 0;
    {
        tavro_serve::PadWorker pad(exports, "USBHID");
        tavro_serve::WebService service(pad, {0, {}, {}});
        std::string error;
        std::string note;
        if (service.Listen(error, note)) {
            std::printf("tavro serve: the USBHID pad at http://localhost:%d/\n", service.Port());
            std::fflush(stdout);
            service.Run(true);
        } else {
            std::fprintf(stderr, "hid_pad_host: %s\n", error.c_str());
            status = 1;
        }
    }
    platform::UseHidBackend(nullptr);
    return status;
}
