/*
 * Turns a driver result code into words: named codes come from a small table, and the rest are
 * sorted by range, so an unknown code still gets a text with its number.
 */
#include "cli/result_text.h"

#include <array>

#include "tavro_opos.h"

namespace tavro_tool {
namespace {

struct ResultName {
    uint8_t code;
    const char* meaning;
};

constexpr std::array<ResultName, 4> RESULT_NAMES = {{
    {RESULT_FAILURE, "failed"},
    {RESULT_SUCCESS, "success"},
    {RESULT_NOT_OPEN, "no connection open"},
    {RESULT_CAPTURE_ACTIVE, "a capture is running"},
}};

}  // namespace

std::string ResultMeaning(uint8_t code) {
    for (const ResultName& name : RESULT_NAMES) {
        if (name.code == code) {
            return name.meaning;
        }
    }
    // Tested after the table, so a named code keeps its own meaning.
    if (code >= RESULT_PAD_E1 && code <= RESULT_PAD_0D) {
        return "the pad refused (code " + std::to_string(code) +
               "): clear the pad, or unplug it and plug it in again, then try again";
    }
    return "unexpected result code " + std::to_string(code);
}

}  // namespace tavro_tool
