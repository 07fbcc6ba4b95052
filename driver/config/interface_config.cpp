#include "config/interface_config.h"

#include <tinyxml2.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "config/config_text.h"
#include "platform/module.h"
#include "tavro_opos.h"
#include "tavro_paths.h"

namespace tavro {
namespace {

struct ParityKeyword {
    const char* keyword;
    char letter;
};

// "Old" is the file's keyword for odd parity.
constexpr std::array<ParityKeyword, 3> PARITY_KEYWORDS = {{{"None", 'N'}, {"Even", 'E'}, {"Old", 'O'}}};

bool NameIs(const char* name, const char* wanted) { return name != nullptr && std::strcmp(name, wanted) == 0; }

// Calls handle(attribute) for every attribute of every child element named
// element_name of the first top-level "Interface", in document order.
template <typename Handler>
void WalkElements(const tinyxml2::XMLDocument* document, const char* element_name, Handler handle) {
    if (document == nullptr) {
        return;
    }
    const tinyxml2::XMLElement* interface_element = FindInterfaceElement(*document);
    if (interface_element == nullptr) {
        return;
    }
    for (const tinyxml2::XMLNode* child = interface_element->FirstChild(); child != nullptr;
         child = child->NextSibling()) {
        const tinyxml2::XMLElement* element = child->ToElement();
        if (element == nullptr || !NameIs(element->Name(), element_name)) {
            continue;
        }
        for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
             attribute = attribute->Next()) {
            handle(*attribute);
        }
    }
}

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Loads path into document; problem says why when it does not load. A file
// that does not parse is put down to its encoding when the encoding is
// what stands out (config_text.h), else to its XML.
ConfigLoad LoadAndExplain(tinyxml2::XMLDocument& document, const std::string& path, ConfigProblem& problem) {
    std::string content;
    std::string refusal;
    switch (platform::ReadRegularFile(path, MAX_CONFIG_FILE_BYTES, content, &refusal)) {
        case platform::FileRead::Missing:
            problem = {ConfigFault::Missing, "no file at " + path};
            return ConfigLoad::Missing;
        case platform::FileRead::Refused:
            problem = {ConfigFault::Unreadable, path + " cannot be read: " + refusal};
            return ConfigLoad::Refused;
        case platform::FileRead::Read:
            break;
    }
    const std::string encoding_problem = ConfigEncodingProblem(content);
    if (!ConfigTextAsUtf8(content)) {
        problem = {ConfigFault::Encoding, path + " " + encoding_problem};
        return ConfigLoad::Refused;
    }
    if (document.Parse(content.data(), content.size()) == tinyxml2::XML_SUCCESS) {
        return ConfigLoad::Loaded;
    }
    if (!encoding_problem.empty()) {
        problem = {ConfigFault::Encoding, path + " " + encoding_problem};
    } else {
        problem = {ConfigFault::Malformed, path + " is not well-formed XML: " + document.ErrorName() + " at line " +
                                               std::to_string(document.ErrorLineNum())};
    }
    return ConfigLoad::Refused;
}

}  // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// "" when the library's own path cannot be had: a directory made of nothing
// would name a file at the drive's root, which anyone may have put there.
ConfigPlaces InstalledConfigPlaces() {
    const std::string module_path = platform::DriverModulePath();
    const size_t separator = module_path.rfind(platform::PathSeparator());
    if (separator == std::string::npos) {
        return {{}, TAVRO_SYSTEM_CONFIG_DIR};
    }
    return {module_path.substr(0, separator), TAVRO_SYSTEM_CONFIG_DIR};
}

std::string ConfigFileIn(const std::string& directory) {
    return directory.empty() ? std::string() : directory + platform::PathSeparator() + TAVRO_CONFIG_FILE_NAME;
}

ConfigLoad LoadInterfaceDocument(tinyxml2::XMLDocument& document, const std::string& path, ConfigProblem* problem) {
    ConfigProblem found;
    const ConfigLoad load = LoadAndExplain(document, path, found);
    if (load != ConfigLoad::Loaded && problem != nullptr) {
        *problem = std::move(found);
    }
    return load;
}

// Without the library's path the open fails: no other file stands in for
// the one beside it.
bool LoadInterfaceConfig(tinyxml2::XMLDocument& document, const ConfigPlaces& places, ConfigProblem* problem,
                         std::string* loaded_path) {
    ConfigProblem found;
    const std::string path = ConfigFileIn(places.library_directory);
    bool loaded = false;
    if (path.empty()) {
        found = {ConfigFault::Missing, "the driver library's own path could not be found, so no " +
                                           std::string(TAVRO_CONFIG_FILE_NAME) + " beside it either"};
    } else {
        std::string used_path = path;
        ConfigLoad load = LoadAndExplain(document, path, found);
        const std::string system_path = ConfigFileIn(places.system_directory);
        if (load == ConfigLoad::Missing && !system_path.empty()) {
            used_path = system_path;
            load = LoadAndExplain(document, system_path, found);
            if (load == ConfigLoad::Missing) {
                found.sentence = "no file at " + path + " (beside the driver library) nor at " + system_path;
            }
        } else if (load == ConfigLoad::Missing) {
            found.sentence = "no file at " + path + " (beside the driver library)";
        }
        loaded = load == ConfigLoad::Loaded;
        if (loaded && loaded_path != nullptr) {
            *loaded_path = used_path;
        }
    }
    if (!loaded && problem != nullptr) {
        *problem = std::move(found);
    }
    return loaded;
}

const tinyxml2::XMLElement* FindInterfaceElement(const tinyxml2::XMLDocument& document) {
    for (const tinyxml2::XMLNode* node = document.FirstChild(); node != nullptr; node = node->NextSibling()) {
        const tinyxml2::XMLElement* element = node->ToElement();
        if (element != nullptr && NameIs(element->Name(), "Interface")) {
            return element;
        }
    }
    return nullptr;
}

UsbHidSettings ReadUsbHidSettings(const tinyxml2::XMLDocument* document) {
    UsbHidSettings settings;
    WalkElements(document, "USBHID", [&settings](const tinyxml2::XMLAttribute& attribute) {
        if (NameIs(attribute.Name(), "VID")) {
            settings.vendor_id = ParseHexText(attribute.Value());
        } else if (NameIs(attribute.Name(), "PID")) {
            settings.product_id = ParseHexText(attribute.Value());
        }
    });
    return settings;
}

Rs232Settings ReadRs232Settings(const tinyxml2::XMLDocument* document) {
    Rs232Settings settings;
    WalkElements(document, "RS232", [&settings](const tinyxml2::XMLAttribute& attribute) {
        const char* name = attribute.Name();
        const char* value = attribute.Value();
        if (NameIs(name, "PortNumber")) {
            settings.port_number = ParseDecimalText(value);
        } else if (NameIs(name, "BaudRate")) {
            settings.baud_rate = ParseDecimalText(value);
        } else if (NameIs(name, "ByteSize")) {
            settings.byte_size = ParseDecimalText(value);
        } else if (NameIs(name, "StopBits")) {
            settings.stop_bits = ParseDecimalText(value);
        } else if (NameIs(name, "Device")) {
            settings.device = std::string(value);
        } else if (NameIs(name, "Parity")) {
            for (const ParityKeyword& parity : PARITY_KEYWORDS) {
                if (NameIs(value, parity.keyword)) {
                    settings.parity = parity.letter;
                }
            }
        }
    });
    return settings;
}

uint32_t ParseHexText(const char* text) {
    uint32_t value = 0;
    if (text == nullptr) {
        return value;
    }
    for (int digit = HexDigitValue(*text); digit >= 0; digit = HexDigitValue(*++text)) {
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

int32_t ParseDecimalText(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    while (IsWhiteSpace(*text)) {
        ++text;
    }
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    // Accumulate the magnitude in 64 bits and stop once it passes the 32-bit
    // range, so that overflow saturates as the Windows runtime's atoi does.
    constexpr int64_t limit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    int64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9' && magnitude <= limit; ++text) {
        magnitude = magnitude * 10 + (*text - '0');
    }
    if (negative) {
        return magnitude >= limit ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(-magnitude);
    }
    return magnitude >= limit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(magnitude);
}

std::string FormatSerialSettings(int32_t port_number, int32_t baud_rate, char parity, int32_t stop_bits,
                                 int32_t byte_size) {
    char text[SERIAL_SETTINGS_TEXT_SIZE];
    std::snprintf(text, sizeof text, "\\\\.\\COM%d/baud=%d/parity=%c/stop=%d/data=%d", port_number, baud_rate, parity,
                  stop_bits, byte_size);
    return text;
}

}  // namespace tavro
