/*
 * Turns the options for one link into the text of a configuration file, in two steps. ParseHidIds
 * or ParseSerialChoice checks the options and fills a choice, or returns false with a message that
 * quotes the bad value; HidConfigText or SerialConfigText then formats that choice. The formatters
 * check nothing themselves, so they rely on a choice that a parser has accepted.
 */
#include "setup/interface_choice.h"

#include <array>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include "config/interface_config.h"
#include "platform/linux/port_name.h"

namespace tavro_tool {
namespace {

// Four digits reach at most FFFF, so the cast to uint16_t in ParseId loses nothing.
constexpr size_t MAX_ID_DIGITS = 4;
constexpr const char* FILE_HEADER = "<?xml version=\"1.0\"?>\n<!-- Written by tavro config. -->\n<Interface>\n";
constexpr const char* FILE_FOOTER = "</Interface>\n";

// Pairs the word accepted by --parity with the keyword written to the file. Matching is exact, so
// "Even" is not accepted as an option.
struct ParityName {
    const char* option;
    const char* keyword;
};

// "Old" is the file's keyword for odd parity.
constexpr std::array<ParityName, 3> PARITY_NAMES = {{{"none", "None"}, {"even", "Even"}, {"odd", "Old"}}};

// One to four hexadecimal digits, above 0.
bool ParseId(std::string_view text, uint16_t& id) {
    if (text.empty() || text.size() > MAX_ID_DIGITS) {
        return false;
    }
    unsigned value = 0;
    for (const char c : text) {
        const int digit = tavro::HexDigitValue(c);
        if (digit < 0) {
            return false;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    // Stored before the zero check, so id may have changed although the result is false.
    id = static_cast<uint16_t>(value);
    return value != 0;
}

// Decimal digits only, within 1..INT32_MAX: the driver reads the file's
// numbers with a sign and saturates them, so nothing else writes back as given.
bool ParsePositiveDecimal(std::string_view text, int32_t& value) {
    if (text.empty()) {
        return false;
    }
    int64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + (c - '0');
        // Checked after each digit, so number stays below about ten times the int32_t limit and
        // cannot overflow int64_t however long the text is. 2147483647 passes and 2147483648 is
        // refused; leading zeros are harmless, "007" giving 7.
        if (number > std::numeric_limits<int32_t>::max()) {
            return false;
        }
    }
    value = static_cast<int32_t>(number);
    return number > 0;
}

// The text with the characters XML gives a meaning to written as entities.
std::string XmlEscaped(const std::string& text) {
    // One pass over the input, so the & of an entity just written is not escaped again. The
    // apostrophe stays as it is, because the value goes between double quotes.
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace

bool ParseHidIds(const std::string& text, HidChoice& choice, std::string& error) {
    const size_t colon = text.find(':');
    // Splits at the first colon: "1A2B:3C4D" gives 1A2B and 3C4D, while "1:2:3" leaves "2:3" for
    // the product and fails on its colon. The vendor is parsed first, so choice may be half filled
    // when this returns false.
    if (colon == std::string::npos || !ParseId(std::string_view(text).substr(0, colon), choice.vendor_id) ||
        !ParseId(std::string_view(text).substr(colon + 1), choice.product_id)) {
        error =
            "--hid needs VID:PID, each 1 to FFFF in hexadecimal without a prefix (e.g. 1A2B:3C4D), not '" + text + "'";
        return false;
    }
    return true;
}

bool ParseSerialChoice(const CommandOptions& options, SerialChoice& choice, std::string& error) {
    choice.device = TextOption(options, "serial", "");
    // The empty test has to come first, since front() of an empty string is undefined. It also
    // catches a missing --serial.
    if (choice.device.empty() || choice.device.front() != '/') {
        error = "--serial needs the tty's absolute path (e.g. /dev/ttyS0), not '" + choice.device + "'";
        return false;
    }
    const std::string baud = TextOption(options, "baud", "");
    if (baud.empty()) {
        error = "--serial needs --baud N";
        return false;
    }
    if (!ParsePositiveDecimal(baud, choice.baud_rate)) {
        error = "--baud needs a positive whole number in decimal, not '" + baud + "'";
        return false;
    }
    const std::string parity = TextOption(options, "parity", "none");
    // SerialChoice starts with "None"; without clearing it, an unknown word would pass as no
    // parity instead of reaching the error below.
    choice.parity.clear();
    for (const ParityName& name : PARITY_NAMES) {
        if (parity == name.option) {
            choice.parity = name.keyword;
        }
    }
    if (choice.parity.empty()) {
        error = "--parity is one of none|even|odd, not '" + parity + "'";
        return false;
    }
    const std::string data = TextOption(options, "data", "8");
    // byte_size is compared only after it has been parsed. The number counts, not its spelling, so
    // "08" is taken as 8.
    if (!ParsePositiveDecimal(data, choice.byte_size) || choice.byte_size < 5 || choice.byte_size > 8) {
        error = "--data is one of 5|6|7|8, not '" + data + "'";
        return false;
    }
    const std::string stop = TextOption(options, "stop", "1");
    // Compared as text, so unlike --data this refuses a leading zero such as "01".
    if (stop != "1" && stop != "2") {
        error = "--stop is one of 1|2, not '" + stop + "'";
        return false;
    }
    choice.stop_bits = stop == "1" ? 1 : 2;
    return true;
}

std::string HexId(uint32_t id) {
    // Pads to four digits, so 5A becomes 005A. Even a full 32-bit value takes eight digits and
    // fits the buffer.
    char text[16];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(id));
    return text;
}

std::string HidConfigText(const HidChoice& choice) {
    return std::string(FILE_HEADER) + "  <USBHID VID=\"" + HexId(choice.vendor_id) + "\" PID=\"" +
           HexId(choice.product_id) + "\"/>\n" + FILE_FOOTER;
}

std::string SerialConfigText(const SerialChoice& choice) {
    // /dev/ttyS2 has port number 3 and is written as PortNumber 3 without Device; a device with no
    // port number gets PortNumber 1 and its path in Device. Only the path needs escaping, as the
    // other values are numbers or keywords from PARITY_NAMES.
    const std::optional<int> port_number = platform::PortNumberOfTty(choice.device);
    const std::string port = std::to_string(port_number.value_or(1));
    const std::string device = port_number ? "" : " Device=\"" + XmlEscaped(choice.device) + "\"";
    return std::string(FILE_HEADER) + "  <RS232 PortNumber=\"" + port + "\" BaudRate=\"" +
           std::to_string(choice.baud_rate) + "\" ByteSize=\"" + std::to_string(choice.byte_size) + "\" StopBits=\"" +
           std::to_string(choice.stop_bits) + "\" Parity=\"" + choice.parity + "\"" + device + "/>\n" + FILE_FOOTER;
}

}  // namespace tavro_tool
