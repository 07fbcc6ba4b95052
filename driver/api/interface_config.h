#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace tavro {

inline constexpr int SERIAL_SETTINGS_TEXT_SIZE = 128;

// Settings the file does not give stay absent: the driver has no defaults.
struct UsbHidSettings {
    std::optional<uint32_t> vendor_id;
    std::optional<uint32_t> product_id;
};

struct Rs232Settings {
    std::optional<int32_t> port_number;
    std::optional<int32_t> baud_rate;
    std::optional<int32_t> byte_size;
    std::optional<int32_t> stop_bits;
    std::optional<char> parity;
    // A tty path used instead of the device the port number names.
    std::optional<std::string> device;
};

// "cfg_TavroPad_Interface.xml" in the directory the driver library was
// loaded from.
std::string InterfaceConfigPath();

// Loads the file; false when it is missing or not well-formed.
bool LoadInterfaceDocument(tinyxml2::XMLDocument& document, const std::string& path);

// The first top-level "Interface" element, or nullptr.
const tinyxml2::XMLElement* FindInterfaceElement(const tinyxml2::XMLDocument& document);

// Both take nullptr for a document that did not load.
UsbHidSettings ReadUsbHidSettings(const tinyxml2::XMLDocument* document);
Rs232Settings ReadRs232Settings(const tinyxml2::XMLDocument* document);

// Hexadecimal digits up to the first other character; no prefix, no blanks;
// only the low 32 bits are kept. nullptr gives 0.
uint32_t ParseHexText(const char* text);

// Leading white space, one optional sign, decimal digits up to the first
// other character; 0 without digits. Saturates at the 32-bit limits.
int32_t ParseDecimalText(const char* text);

// "\\.\COM<port>/baud=<baud>/parity=<letter>/stop=<stop>/data=<data>".
std::string FormatSerialSettings(int32_t port_number, int32_t baud_rate, char parity, int32_t stop_bits,
                                 int32_t byte_size);

}  // namespace tavro
