// The USB HID link: the driver over padsim's simulated HID pads, linked to
// the program, reads its configuration beside itself; the configuration
// names the accepting or the refusing pad.

#include <fstream>

#include "cpp_simulated_pad.h"

namespace cpp_wrapper_test {

tavro::Link TestLink() { return tavro::Link::UsbHid; }
tavro::Link UnconfiguredLink() { return tavro::Link::Rs232; }
const char* LinkName() { return "USBHID"; }
std::string DriverPath() { return TAVRO_SIMULATED_DRIVER; }

void ServePad(bool refusing) {
    std::ofstream(std::string(TAVRO_SIMULATED_DRIVER_DIR) + "/" TAVRO_CONFIG_FILE_NAME)
        << "<Interface><USBHID VID=\"1a2b\" PID=\"" << (refusing ? "3c4e" : "3c4d") << "\"/></Interface>";
}

}  // namespace cpp_wrapper_test
