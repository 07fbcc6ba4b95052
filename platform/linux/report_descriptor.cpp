/*
 * Walks a HID report descriptor item by item and works out the longest input and output report.
 * Global items update a running state, and each Input or Output item adds its bits to the total of
 * the report id then in force. At the end the longest total of each direction becomes a byte
 * count. An item that runs past the end makes the whole parse give nothing.
 */
#include "platform/linux/report_descriptor.h"

#include <algorithm>
#include <climits>
#include <map>
#include <vector>

namespace platform {

namespace {

constexpr uint8_t LONG_ITEM_PREFIX = 0xFE;

constexpr uint8_t TYPE_MAIN = 0;
constexpr uint8_t TYPE_GLOBAL = 1;

constexpr uint8_t TAG_INPUT = 0x8;
constexpr uint8_t TAG_OUTPUT = 0x9;
constexpr uint8_t TAG_REPORT_SIZE = 0x7;
constexpr uint8_t TAG_REPORT_ID = 0x8;
constexpr uint8_t TAG_REPORT_COUNT = 0x9;
constexpr uint8_t TAG_PUSH = 0xA;
constexpr uint8_t TAG_POP = 0xB;

// Data bytes of a short item by the two size bits of its prefix.
constexpr size_t SHORT_ITEM_DATA_SIZES[] = {0, 1, 2, 4};

// Report ids are one byte; 0 is reserved for devices that use none.
constexpr uint32_t MAX_REPORT_ID = 0xFF;
// No report may name more bits than an int counts bytes.
constexpr uint64_t MAX_REPORT_BITS = static_cast<uint64_t>(INT_MAX - 1) * 8;

// The global items in force at the current position. They persist from one main item to the next,
// and Push and Pop save and restore them as a unit.
struct GlobalState {
    uint32_t report_size = 0;
    uint32_t report_count = 0;
    uint32_t report_id = 0;
};

// Bits per report id, of one direction.
using ReportBits = std::map<uint32_t, uint64_t>;

// Assembles little-endian data, so bytes 0x34 0x12 give 0x1234. With size 0 nothing is read and
// the value is 0.
uint32_t ReadData(const uint8_t* data, size_t size) {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        value |= static_cast<uint32_t>(data[i]) << (8 * i);
    }
    return value;
}

// Windows' count: the longest report rounded up to bytes, plus the report-id
// byte; 0 when the device has no report of this direction.
int WindowsReportLength(const ReportBits& reports) {
    uint64_t longest_bits = 0;
    for (const auto& [report_id, bits] : reports) {
        longest_bits = std::max(longest_bits, bits);
    }
    if (longest_bits == 0) {
        return 0;
    }
    // 64 bits give 8 + 1 = 9, and 65 bits give 9 + 1 = 10. MAX_REPORT_BITS bounds the result at
    // INT_MAX, so the cast is exact.
    return static_cast<int>((longest_bits + 7) / 8 + 1);
}

}  // namespace

std::optional<ReportDescriptorSummary> ParseReportDescriptor(const uint8_t* descriptor, size_t length) {
    GlobalState global;
    std::vector<GlobalState> pushed;
    ReportBits input_bits;
    ReportBits output_bits;
    bool numbered = false;

    size_t position = 0;
    while (position < length) {
        const uint8_t prefix = descriptor[position];
        if (prefix == LONG_ITEM_PREFIX) {
            // A long item has three header bytes: prefix, data size and tag. It is skipped whole,
            // and the lengths are compared by subtraction so that nothing can wrap.
            if (length - position < 3) {
                return std::nullopt;
            }
            const size_t data_size = descriptor[position + 1];
            if (length - position - 3 < data_size) {
                return std::nullopt;
            }
            position += 3 + data_size;
            continue;
        }
        const size_t data_size = SHORT_ITEM_DATA_SIZES[prefix & 0x3];
        if (length - position - 1 < data_size) {
            return std::nullopt;
        }
        // Prefix 0x75 splits into one data byte, type 1 and tag 7, a Report Size item.
        const uint8_t type = static_cast<uint8_t>((prefix >> 2) & 0x3);
        const uint8_t tag = static_cast<uint8_t>(prefix >> 4);
        const uint32_t value = ReadData(descriptor + position + 1, data_size);
        position += 1 + data_size;

        if (type == TYPE_MAIN && (tag == TAG_INPUT || tag == TAG_OUTPUT)) {
            // A first use of an id starts its total at 0. Items of the same id add up even when
            // other reports lie between them; before any Report ID item they count under id 0.
            uint64_t& bits = (tag == TAG_INPUT ? input_bits : output_bits)[global.report_id];
            const uint64_t added = static_cast<uint64_t>(global.report_size) * global.report_count;
            // The product of two 32-bit values fits in 64 bits. As bits never exceeds the maximum,
            // the subtraction cannot wrap, while testing the sum could.
            if (added > MAX_REPORT_BITS - bits) {
                return std::nullopt;
            }
            bits += added;
            continue;
        }
        if (type != TYPE_GLOBAL) {
            continue;
        }
        switch (tag) {
            case TAG_REPORT_SIZE:
                global.report_size = value;
                break;
            case TAG_REPORT_COUNT:
                global.report_count = value;
                break;
            case TAG_REPORT_ID:
                if (value == 0 || value > MAX_REPORT_ID) {
                    return std::nullopt;
                }
                global.report_id = value;
                numbered = true;
                break;
            case TAG_PUSH:
                pushed.push_back(global);
                break;
            case TAG_POP:
                if (pushed.empty()) {
                    return std::nullopt;
                }
                // Brings back the report id along with size and count, but numbered stays true
                // once an id was seen.
                global = pushed.back();
                pushed.pop_back();
                break;
            default:
                break;
        }
    }

    return ReportDescriptorSummary{HidCaps{WindowsReportLength(input_bits), WindowsReportLength(output_bits)},
                                   numbered};
}

}  // namespace platform
