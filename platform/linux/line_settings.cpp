/*
 * Turns a mode-style text into LineSettings by cutting it at blanks and looking each word's key up
 * in a table. The key's function checks the value and, for the keys that are kept, stores it. The
 * first word that fails ends the parse, and the settings gathered until then are dropped.
 */
#include "platform/linux/line_settings.h"

#include <array>
#include <cstddef>
#include <limits>

#include "platform/linux/ascii_case.h"

namespace platform {
namespace {

template <typename Value>
struct Word {
    std::string_view text;
    Value value;
};

constexpr std::array<Word<Parity>, 5> PARITY_WORDS = {{
    {"n", Parity::None},
    {"e", Parity::Even},
    {"o", Parity::Odd},
    {"m", Parity::Mark},
    {"s", Parity::Space},
}};

// Whole words are compared, not numbers, so "08" is refused although it equals 8.
constexpr std::array<Word<int>, 4> DATA_BITS_WORDS = {{{"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}}};

constexpr std::array<Word<StopBits>, 3> STOP_BITS_WORDS = {{
    {"1", StopBits::One},
    {"1.5", StopBits::OnePointFive},
    {"2", StopBits::Two},
}};

// The values of the keys that are checked but not kept.
constexpr std::array<std::string_view, 2> ON_OFF_WORDS = {"on", "off"};
constexpr std::array<std::string_view, 3> DTR_WORDS = {"on", "off", "hs"};
constexpr std::array<std::string_view, 4> RTS_WORDS = {"on", "off", "hs", "tg"};

// Writes target only on a match; a refused value leaves it as it was.
template <typename Value, size_t N>
bool SetFromWords(std::string_view text, const std::array<Word<Value>, N>& words, std::optional<Value>& target) {
    for (const Word<Value>& word : words) {
        if (SameIgnoringCase(text, word.text)) {
            target = word.value;
            return true;
        }
    }
    return false;
}

template <size_t N>
bool IsOneOf(std::string_view text, const std::array<std::string_view, N>& words) {
    for (const std::string_view word : words) {
        if (SameIgnoringCase(text, word)) {
            return true;
        }
    }
    return false;
}

// Decimal digits only, above zero, within 32 bits.
bool SetBaudRate(std::string_view text, LineSettings& settings) {
    if (text.empty()) {
        return false;
    }
    // 64 bits wide so that the range check can come after the step: value is at most 4294967295
    // before it, and ten times that plus 9 still fits. "4294967296" is refused at its last digit,
    // and a longer text cannot wrap round.
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > std::numeric_limits<uint32_t>::max()) {
            return false;
        }
    }
    if (value == 0) {
        return false;
    }
    settings.baud_rate = static_cast<uint32_t>(value);
    return true;
}

// set returns false when it refuses the value. It is a plain function pointer, so the table's
// lambdas can capture nothing.
struct Key {
    std::string_view name;
    bool (*set)(std::string_view value, LineSettings& settings);
};

// The rows that leave the settings parameter unnamed only accept or refuse a value. A new key
// needs just a row here and a matching array size.
constexpr std::array<Key, 11> KEYS = {{
    {"baud", SetBaudRate},
    {"parity", [](std::string_view v, LineSettings& s) { return SetFromWords(v, PARITY_WORDS, s.parity); }},
    {"data", [](std::string_view v, LineSettings& s) { return SetFromWords(v, DATA_BITS_WORDS, s.data_bits); }},
    {"stop", [](std::string_view v, LineSettings& s) { return SetFromWords(v, STOP_BITS_WORDS, s.stop_bits); }},
    {"to", [](std::string_view v, LineSettings&) { return IsOneOf(v, ON_OFF_WORDS); }},
    {"xon", [](std::string_view v, LineSettings&) { return IsOneOf(v, ON_OFF_WORDS); }},
    {"odsr", [](std::string_view v, LineSettings&) { return IsOneOf(v, ON_OFF_WORDS); }},
    {"octs", [](std::string_view v, LineSettings&) { return IsOneOf(v, ON_OFF_WORDS); }},
    {"dtr", [](std::string_view v, LineSettings&) { return IsOneOf(v, DTR_WORDS); }},
    {"rts", [](std::string_view v, LineSettings&) { return IsOneOf(v, RTS_WORDS); }},
    {"idsr", [](std::string_view v, LineSettings&) { return IsOneOf(v, ON_OFF_WORDS); }},
}};

bool SetKey(std::string_view word, LineSettings& settings) {
    // Splits at the first '=': "parity=n=e" gives the value "n=e", which no table holds. "baud="
    // gives an empty value, refused as well.
    const size_t equals = word.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    const std::string_view name = word.substr(0, equals);
    const std::string_view value = word.substr(equals + 1);
    for (const Key& key : KEYS) {
        if (SameIgnoringCase(name, key.name)) {
            return key.set(value, settings);
        }
    }
    return false;
}

// A line break is not a blank: it stays in its word, so "baud=9600" followed by one is refused.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// An empty or all-blank text is valid and gives settings with every field absent.
std::optional<LineSettings> ParseLineSettings(std::string_view text) {
    LineSettings settings;
    size_t position = 0;
    while (position < text.size()) {
        if (IsBlank(text[position])) {
            ++position;
            continue;
        }
        size_t end = position;
        while (end < text.size() && !IsBlank(text[end])) {
            ++end;
        }
        // The word is never empty, since position stands on a non-blank, so each turn moves
        // forward. Blanks around '=' are not allowed: in "baud = 9600" the first word is "baud"
        // alone and fails.
        if (!SetKey(text.substr(position, end - position), settings)) {
            return std::nullopt;
        }
        position = end;
    }
    return settings;
}

}  // namespace platform
