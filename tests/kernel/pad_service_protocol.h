#pragma once

// The text the pad service and its clients exchange over TCP: one request a
// line, words apart by spaces, answered by one line, "ok" and the values
// asked for, or "error" and why. Bytes travel as hexadecimal digits, "-"
// standing for none.
//
//   plug VID PID once|repeat VERSION   ok PAD NAME  a pad with these ids that
//                                                 plays the built-in signature
//                                                 once or over and over; VERSION
//                                                 its version text, "-" the
//                                                 default; NAME its unique name
//   unplug PAD                         ok         removed at once
//   unplug-on-next-message PAD         ok         removed by the next command
//   unplugged PAD                      ok 0|1
//   payloads PAD                       ok BYTES...  every payload it received
//   clears PAD                         ok COUNT   clears it accepted
//   capturing PAD                      ok 0|1
//   pen-sent PAD                       ok 0|1 BYTES  the pen reports sent, and
//                                                 whether that is the whole
//                                                 signature
//
// A client's pads go when its connection ends.

#include <cstdint>
#include <string>
#include <vector>

namespace pad_service {

inline std::string HexOf(const std::vector<uint8_t>& bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    if (bytes.empty()) {
        return "-";
    }
    std::string text;
    for (const uint8_t byte : bytes) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0x0F];
    }
    return text;
}

// False when text holds anything but pairs of hexadecimal digits, or "-".
inline bool BytesOfHex(const std::string& text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (text == "-") {
        return true;
    }
    if (text.size() % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < text.size(); i += 2) {
        const std::string pair = text.substr(i, 2);
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
    }
    return true;
}

}  // namespace pad_service
