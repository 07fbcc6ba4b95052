// tavro serve's service over a simulated HID pad, for the browser tests: it
// loads the simulated HID driver that lies beside the program, whose
// configuration it writes there. Prints the page's address as tavro serve
// does, then serves until SIGINT or SIGTERM.
//
// The line "unplug" on stdin unplugs the pad and "plug" plugs a new one in;
// each is answered with "unplugged" or "plugged" on stdout once done. The
// program ends once the service has stopped and stdin has closed.

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "config_file.h"
#include "loader/driver_exports.h"
#include "platform/module.h"
#include "serve/pad_worker.h"
#include "serve/web_service.h"
#include "simulated_hid_driver.h"

namespace {

struct PlugExports {
    decltype(&TestPad_Unplug) unplug = nullptr;
    decltype(&TestPad_Plug) plug = nullptr;
};

bool FindPlugExports(platform::ModuleHandle library, PlugExports& exports) {
    exports.unplug = reinterpret_cast<decltype(&TestPad_Unplug)>(platform::FindModuleSymbol(library, "TestPad_Unplug"));
    exports.plug = reinterpret_cast<decltype(&TestPad_Plug)>(platform::FindModuleSymbol(library, "TestPad_Plug"));
    return exports.unplug != nullptr && exports.plug != nullptr;
}

void TakePlugCommands(PlugExports exports) {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "unplug") {
            exports.unplug();
            std::printf("unplugged\n");
        } else if (line == "plug") {
            exports.plug(0, 0);
            std::printf("plugged\n");
        }
        std::fflush(stdout);
    }
}

}  // namespace

int main() {
    const std::string directory = testing_support::ProgramDirectory();
    testing_support::WriteConfigFile(directory, R"(<Interface><USBHID VID="1a2b" PID="3c4d"/></Interface>)");
    const std::string library_path = directory + "/libTavro_OPOS.so";
    const platform::ModuleHandle library = platform::LoadModule(library_path.c_str());
    driver_loader::DriverExports driver;
    PlugExports plug_exports;
    if (library == nullptr || !driver_loader::FindDriverExports(library, driver) ||
        !FindPlugExports(library, plug_exports)) {
        std::fprintf(stderr, "hid_pad_host: %s is not the simulated HID driver\n", library_path.c_str());
        return 1;
    }
    tavro_serve::PadWorker pad(driver, "USBHID");
    tavro_serve::WebService service(pad, {0, {}, {}, {}});
    std::string error;
    std::string note;
    if (!service.Listen(error, note)) {
        std::fprintf(stderr, "hid_pad_host: %s\n", error.c_str());
        return 1;
    }
    std::thread plug_commands(TakePlugCommands, plug_exports);
    std::printf("tavro serve: the USBHID pad at http://localhost:%d/\n", service.Port());
    std::fflush(stdout);
    service.Run(true);
    plug_commands.join();
    return 0;
}
