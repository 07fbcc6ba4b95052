#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace tavro {

inline constexpr int SERIAL_SETTINGS_TEXT_SIZE = 128;
// A larger configuration file is refused rather than read.
inline constexpr size_t MAX_CONFIG_FILE_BYTES = 1024 * 1024;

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

// Where a driver looks for "cfg_TavroPad_Interface.xml": beside the
// library, then, only when nothing lies there, in the system's directory.
struct ConfigPlaces {
    // "" when the library's path cannot be had: the open then fails.
    std::string library_directory;
    // "" for none.
    std::string system_directory;
};

// The installed driver's places: the directory the driver library was
// loaded from and TAVRO_SYSTEM_CONFIG_DIR (none on Windows).
ConfigPlaces InstalledConfigPlaces();
// The configuration file's path in directory; "" for no directory.
std::string ConfigFileIn(const std::string& directory);

enum class ConfigLoad {
    Loaded,
    Missing,  // nothing exists at the path
    Refused,  // not a regular file, larger than MAX_CONFIG_FILE_BYTES, unreadable, not well-formed, or in
              // UTF-16 that is not (config_text.h)
};

// Why no settings came from the configuration: the kinds the driver's
// failure reasons tell apart, and a sentence with the facts (the path, the
// error, the line).
enum class ConfigFault { Missing, Unreadable, Malformed, Encoding };
struct ConfigProblem {
    ConfigFault fault = ConfigFault::Missing;
    std::string sentence;
};

// Loads one file into document; when it does not load and problem is
// given, *problem says why.
ConfigLoad LoadInterfaceDocument(tinyxml2::XMLDocument& document, const std::string& path,
                                 ConfigProblem* problem = nullptr);
// Loads the file beside the library or, only when nothing is there, the
// system's one; true when one of them loaded, and *loaded_path (when given)
// is its path. When none loaded, *problem (when given) says why.
bool LoadInterfaceConfig(tinyxml2::XMLDocument& document, const ConfigPlaces& places, ConfigProblem* problem = nullptr,
                         std::string* loaded_path = nullptr);

// The first top-level "Interface" element, or nullptr.
const tinyxml2::XMLElement* FindInterfaceElement(const tinyxml2::XMLDocument& document);

// Both take nullptr for a document that did not load.
UsbHidSettings ReadUsbHidSettings(const tinyxml2::XMLDocument* document);
Rs232Settings ReadRs232Settings(const tinyxml2::XMLDocument* document);

// Hexadecimal digits up to the first other character; no prefix, no blanks;
// only the low 32 bits are kept. nullptr gives 0.
uint32_t ParseHexText(const char* text);

// The value of a hexadecimal digit (either case), or -1 for any other
// character.
int HexDigitValue(char c);

// Leading white space, one optional sign, decimal digits up to the first
// other character; 0 without digits. Saturates at the 32-bit limits.
int32_t ParseDecimalText(const char* text);

// "\\.\COM<port>/baud=<baud>/parity=<letter>/stop=<stop>/data=<data>".
std::string FormatSerialSettings(int32_t port_number, int32_t baud_rate, char parity, int32_t stop_bits,
                                 int32_t byte_size);

}  // namespace tavro
