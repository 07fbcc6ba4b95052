#include "trace/trace_line.h"

#include <charconv>

namespace tavro::trace {
namespace {

// Room kept for the mark of a line cut short and the line's end.
constexpr std::string_view CUT_MARK = " ...";
constexpr size_t END_ROOM = CUT_MARK.size() + 1;
constexpr char HEX_DIGITS[] = "0123456789abcdef";

}  // namespace

TraceLine::TraceLine(std::chrono::microseconds since_start, unsigned thread, const char* link, const char* event) {
    const auto micros = static_cast<uint64_t>(since_start.count() < 0 ? 0 : since_start.count());
    PutNumber(micros / 1000000);
    Put('.');
    PutNumber(micros % 1000000, 6);
    Put(' ');
    PutNumber(thread);
    Put(' ');
    PutWord(link != nullptr && link[0] != '\0' ? link : "-");
    Put(' ');
    PutWord(event);
}

void TraceLine::Add(const Fact& fact) {
    Put(' ');
    PutWord(fact.name);
    Put('=');
    if (fact.text != nullptr) {
        PutWord(fact.text);
    } else {
        PutNumber(fact.number);
    }
}

// A byte is written whole or not at all.
void TraceLine::AddHex(const uint8_t* bytes, int count) {
    for (int at = 0; at < count && !cut; ++at) {
        if (length + 3 + END_ROOM > CAPACITY) {
            cut = true;
            break;
        }
        Put(' ');
        Put(HEX_DIGITS[bytes[at] >> 4]);
        Put(HEX_DIGITS[bytes[at] & 0x0F]);
    }
}

std::string_view TraceLine::Text() {
    size_t end = length;
    if (cut) {
        for (const char character : CUT_MARK) {
            text[end++] = character;
        }
    }
    text[end++] = '\n';
    return {text, end};
}

void TraceLine::Put(char character) {
    if (length + END_ROOM >= CAPACITY) {
        cut = true;
        return;
    }
    text[length++] = character;
}

void TraceLine::Put(std::string_view part) {
    for (const char character : part) {
        Put(character);
    }
}

void TraceLine::PutWord(const char* word) {
    for (const char* at = word; *at != '\0'; ++at) {
        const auto character = static_cast<unsigned char>(*at);
        Put(character <= ' ' || character == 0x7F ? '_' : *at);
    }
}

void TraceLine::PutNumber(uint64_t number, int least_digits) {
    char digits[24];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, number);
    const auto count = static_cast<int>(written.ptr - digits);
    for (int pad = count; pad < least_digits; ++pad) {
        Put('0');
    }
    Put(std::string_view(digits, static_cast<size_t>(count)));
}

}  // namespace tavro::trace
