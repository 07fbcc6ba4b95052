/*
 * Builds a DriverScript by starting from its defaults and applying the file line by line, so a
 * later line overrides an earlier one, except that chunks add up. The first word picks the
 * directive, and a line whose first word is unknown or absent changes nothing. A pause is carried
 * between lines until a chunk takes it.
 */
#include "driver_script.h"

#include <fstream>
#include <sstream>

namespace scripted_driver {

namespace {

struct ResultDirective {
    const char* name;
    uint8_t DriverScript::*result;
};

// Directives that take only a code; "version" also takes text, so ApplyLine handles it apart.
constexpr ResultDirective RESULT_DIRECTIVES[] = {
    {"open", &DriverScript::open_result},       {"close", &DriverScript::close_result},
    {"exit", &DriverScript::exit_result},       {"clear", &DriverScript::clear_result},
    {"capture", &DriverScript::capture_result},
};

std::vector<uint8_t> ParseHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    // Takes two digits at a time: "0aff" gives 0x0a and 0xff, while the last digit of "0af" is
    // left out.
    for (size_t index = 0; index + 1 < hex.size(); index += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(index, 2), nullptr, 16)));
    }
    return bytes;
}

uint8_t ParseCode(std::istringstream& words) {
    // Read as unsigned because >> into a uint8_t would take one character, '1' of "12", as 49.
    unsigned code = 0;
    words >> code;
    return static_cast<uint8_t>(code);
}

// pause_ms: the pause a "pause" line asked for, which the next chunk takes.
void ApplyLine(const std::string& line, DriverScript& script, int32_t& pause_ms) {
    std::istringstream words(line);
    std::string directive;
    words >> directive;
    for (const ResultDirective& result : RESULT_DIRECTIVES) {
        if (directive == result.name) {
            script.*result.result = ParseCode(words);
            return;
        }
    }
    std::string hex;
    if (directive == "version") {
        script.version_result = ParseCode(words);
        words >> hex;
        script.version_text = ParseHex(hex);
    } else if (directive == "chunk") {
        words >> hex;
        script.chunks.push_back({pause_ms, ParseHex(hex)});
        // After "pause 50", the first chunk waits 50 ms and the one after it none.
        pause_ms = 0;
    } else if (directive == "pause") {
        words >> pause_ms;
    }
}

}  // namespace

DriverScript ReadDriverScript(const std::string& path) {
    DriverScript script;
    if (path.empty()) {
        return script;
    }
    std::ifstream file(path);
    std::string line;
    int32_t pause_ms = 0;
    while (std::getline(file, line)) {
        ApplyLine(line, script, pause_ms);
    }
    return script;
}

}  // namespace scripted_driver
