// Arbitrary configuration file contents through the reader (UTF-16 with a
// byte order mark decoded first), what a reason says of their encoding, and
// the settings text it builds.

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/config_text.h"
#include "config/interface_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // What a failure reason says of the raw text's encoding.
    tavro::ConfigEncodingProblem(text);
    // As the driver reads a file: UTF-16 with its mark becomes UTF-8 first.
    const bool decoded = tavro::ConfigTextAsUtf8(text);
    tinyxml2::XMLDocument document;
    const bool loaded = decoded && document.Parse(text.c_str(), text.size()) == tinyxml2::XML_SUCCESS;
    const tinyxml2::XMLDocument* settings_source = loaded ? &document : nullptr;
    tavro::ReadUsbHidSettings(settings_source);
    const tavro::Rs232Settings serial = tavro::ReadRs232Settings(settings_source);
    if (serial.port_number && serial.baud_rate && serial.byte_size && serial.stop_bits && serial.parity) {
        const std::string settings = tavro::FormatSerialSettings(*serial.port_number, *serial.baud_rate, *serial.parity,
                                                                 *serial.stop_bits, *serial.byte_size);
        if (settings.size() > 78) {
            __builtin_trap();
        }
    }
    tavro::ParseHexText(text.c_str());
    tavro::ParseDecimalText(text.c_str());
    return 0;
}
