/*
 * Turns the program's arguments into a ProgramOptions and prints the help, both from the one table
 * that Options() builds. A table row joins an option's name and help text with the function that
 * stores its value. ParseCommandLine looks up the row, takes the next argument as the value when
 * the row names one, and calls that function; a false result becomes the error message. Arguments
 * take effect from left to right, so a later value replaces an earlier one, while refusals add up
 * by command byte.
 */
#include "command_line.h"

#include <array>
#include <charconv>
#include <functional>

#include "tavro_opos.h"

namespace padsim {
namespace {

struct Option {
    const char* name;
    const char* value_name;  // nullptr: the option takes no value
    const char* help;
    // Stores the value and returns false to reject it. Options that take no value are called with
    // an empty string.
    std::function<bool(ProgramOptions&, const std::string&)> apply;
};

// Accepts the text only when all of it is one number from low to high, and leaves value alone
// otherwise. from_chars stops at the first character that is no digit, so "12ab" is caught by the
// comparison of end, and a number too large for int by error.
bool ParseNumber(const std::string& text, int base, int low, int high, int& value) {
    std::string digits = text;
    // from_chars knows no 0x prefix: it would read the 0 and stop at the x. A bare "0x" leaves no
    // digits and is refused.
    if (base == 16 && (digits.starts_with("0x") || digits.starts_with("0X"))) {
        digits = digits.substr(2);
    }
    int parsed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || parsed < low ||
        parsed > high) {
        return false;
    }
    value = parsed;
    return true;
}

// The limit of a million is shared by the options that take a decimal number; low is 0 where zero
// makes sense, else 1.
bool SetInt(const std::string& text, int low, int& target) { return ParseNumber(text, 10, low, 1'000'000, target); }

struct CommandName {
    const char* name;
    uint8_t command;
};

constexpr std::array<CommandName, 4> COMMAND_NAMES = {{
    {"version", COMMAND_VERSION},
    {"start", COMMAND_START},
    {"clear", COMMAND_CLEAR},
    {"exit", COMMAND_EXIT},
}};

// CMD=CODE: CMD a command name or its hex byte, CODE the hex refusal byte.
bool AddRefusal(ProgramOptions& options, const std::string& text) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return false;
    }
    const std::string command_text = text.substr(0, equals);
    // Stays -1 unless a name matches, and only then is the text read as a hex byte. "start=E1"
    // takes the byte from the table, "1F=E1" gives command 0x1F; both store the code 0xE1.
    int command = -1;
    for (const CommandName& known : COMMAND_NAMES) {
        if (command_text == known.name) {
            command = known.command;
        }
    }
    int code = 0;
    if ((command < 0 && !ParseNumber(command_text, 16, 0, 0xFF, command)) ||
        !ParseNumber(text.substr(equals + 1), 16, 0, 0xFF, code)) {
        return false;
    }
    // Reached only when both halves are valid, so a rejected value leaves the refusals as they
    // were. A second refusal of the same command replaces the first.
    options.pad.refusal_codes[static_cast<uint8_t>(command)] = static_cast<uint8_t>(code);
    return true;
}

// Built at the first call and kept, so pointers to its rows stay valid. The functions capture
// nothing and get the ProgramOptions to change as an argument, which lets one table serve any
// caller.
const std::vector<Option>& Options() {
    static const std::vector<Option> options = {
        {"--serial", nullptr, "serve the pad on a pseudo-terminal (the serial link)",
         [](ProgramOptions& o, const std::string&) {
             o.mode = ServeMode::Serial;
             return true;
         }},
        {"--write-config", "DIR", "write DIR/" TAVRO_CONFIG_FILE_NAME " pointing the driver at the pseudo-terminal",
         [](ProgramOptions& o, const std::string& v) {
             o.config_directory = v;
             // An empty directory is refused because an empty config_directory means that no
             // interface file is written.
             return !v.empty();
         }},
        {"--baud", "N",
         "baud rate written to the interface file (default 9600; paced, 200 reports a second need 19200 or more)",
         [](ProgramOptions& o, const std::string& v) { return SetInt(v, 1, o.baud_rate); }},
        {"--version-text", "T", "text the pad answers a version request with (default \"TAVRO-SIM 1.0\")",
         [](ProgramOptions& o, const std::string& v) {
             o.pad.version_text = v;
             return true;
         }},
        {"--rate", "N", "pen reports a second during a capture (default 200)",
         [](ProgramOptions& o, const std::string& v) { return SetInt(v, 1, o.pad.reports_per_second); }},
        {"--recording", "FILE", "send the signature in FILE (lines \"x y\" or \"up\", '#' comments)",
         [](ProgramOptions& o, const std::string& v) {
             o.recording_path = v;
             // An empty path would mean the built-in signature, so it does not count as a file
             // name.
             return !v.empty();
         }},
        {"--repeat", nullptr, "start the signature again once it has all been sent",
         [](ProgramOptions& o, const std::string&) {
             o.pad.repeat_signature = true;
             return true;
         }},
        {"--refuse", "CMD=CODE",
         "refuse command CMD (version, start, clear, exit or its hex byte) with hex refusal byte CODE, "
         "e.g. start=E1; may be given more than once",
         AddRefusal},
        {"--silent", nullptr, "answer nothing",
         [](ProgramOptions& o, const std::string&) {
             o.pad.silent = true;
             return true;
         }},
        {"--unpaced", nullptr,
         "write bytes as fast as the pseudo-terminal takes them (default: each byte takes its time on the "
         "wire at the baud rate and format the host set)",
         [](ProgramOptions& o, const std::string&) {
             o.serve.paced = false;
             return true;
         }},
        {"--split", "N", "send replies in pieces of N bytes",
         [](ProgramOptions& o, const std::string& v) { return SetInt(v, 1, o.serve.reply_piece_size); }},
        {"--gap", "MS", "pause MS milliseconds between reply pieces",
         [](ProgramOptions& o, const std::string& v) { return SetInt(v, 0, o.serve.piece_gap_ms); }},
        {"--damage-checks", nullptr, "send replies with wrong XOR and sum bytes",
         [](ProgramOptions& o, const std::string&) {
             o.pad.damage_check_bytes = true;
             return true;
         }},
        {"--overlong", "N", "pad every reply with zero bytes to N bytes",
         [](ProgramOptions& o, const std::string& v) { return SetInt(v, 1, o.pad.overlong_reply_bytes); }},
        {"--invalid-every", "N", "make every Nth pen report invalid (byte 0 = 0x8C)",
         [](ProgramOptions& o, const std::string& v) { return SetInt(v, 1, o.pad.invalid_report_every); }},
        {"--lone-ack", nullptr, "answer every command with the single byte 0x06",
         [](ProgramOptions& o, const std::string&) {
             o.pad.lone_ack = true;
             return true;
         }},
        {"--help", nullptr, "show this text",
         [](ProgramOptions& o, const std::string&) {
             o.help = true;
             return true;
         }},
    };
    return options;
}

}  // namespace

// Stops at the first bad argument; what the arguments before it set remains in options.
bool ParseCommandLine(const std::vector<std::string>& arguments, ProgramOptions& options, std::string& error) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const Option* found = nullptr;
        for (const Option& option : Options()) {
            if (argument == option.name) {
                found = &option;
            }
        }
        if (found == nullptr) {
            error = "unknown option " + argument;
            return false;
        }
        std::string value;
        if (found->value_name != nullptr) {
            // Only a missing argument is caught here. The next one is taken as the value even if
            // it looks like an option: "--split --silent" ends as a bad value for --split.
            if (i + 1 == arguments.size()) {
                error = argument + " needs a value " + found->value_name;
                return false;
            }
            // Moves i past the value so that the loop does not look it up as an option.
            value = arguments[++i];
        }
        if (!found->apply(options, value)) {
            error = "bad value for " + argument + ": " + value;
            return false;
        }
    }
    return true;
}

std::string UsageText() {
    std::string text =
        "usage: padsim --serial [options]\n"
        "Simulates the Tavro signature pad. With --serial it serves the pad on a\n"
        "pseudo-terminal, prints \"padsim: serving on PATH\" and runs until\n"
        "interrupted (SIGINT or SIGTERM). The pen reports carry varying values in\n"
        "the bits that hold no pen data (byte 4, unused high bits, a pen-up's\n"
        "bytes 1-4), as a pad may send them.\n\noptions:\n";
    for (const Option& option : Options()) {
        std::string left = std::string("  ") + option.name;
        if (option.value_name != nullptr) {
            left += std::string(" ") + option.value_name;
        }
        // Pads the left column to 26 characters, or by one space if the name is longer, so name
        // and help never touch. "  --rate N" has 10 characters and gets 16 spaces.
        left.resize(std::max<size_t>(left.size() + 1, 26), ' ');
        text += left + option.help + "\n";
    }
    return text;
}

}  // namespace padsim
