#pragma once

// What the simulated pad puts in the bits of a pen report that carry no pen
// data: byte 4 of every report, the unused high bits of a point's bytes 1-3
// (bits 7-6 of byte 1, bit 7 of bytes 2 and 3), and a pen-up's bytes 1-3.
// A pad may send anything there, so the simulator varies them from report
// to report: half of the byte 4s and all of the other free bytes are values
// that mean something elsewhere on the link, the other byte 4s run through
// every value. Header only and free of the rest of the simulator, so that a
// test that works out the reports of a recording by itself can use it.

#include <array>
#include <cstddef>
#include <cstdint>

namespace padsim {

// Report starts, frame start and end, acknowledge and refusal, the pad
// event's mark, all bits set.
inline constexpr std::array<uint8_t, 8> LOOKALIKE_BYTES = {0x80, 0x90, 0x02, 0x03, 0x06, 0x15, 0x7A, 0xFF};

// Bytes 1 to 4 as far as they are free, for the report with the given
// number (counted from 0 in a capture). A pen-up sends them as they are; a
// point keeps of them only the bits that it does not use.
inline std::array<uint8_t, 4> FreeBytesOfReport(size_t number) {
    const size_t kinds = LOOKALIKE_BYTES.size();
    const auto byte4 = number % 2 == 0 ? LOOKALIKE_BYTES[(number / 2) % kinds]
                                       : static_cast<uint8_t>((number / 2) * 167 % 256);
    return {LOOKALIKE_BYTES[(number + 1) % kinds], LOOKALIKE_BYTES[(number + 3) % kinds],
            LOOKALIKE_BYTES[(number + 6) % kinds], byte4};
}

}  // namespace padsim
