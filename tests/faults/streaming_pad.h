#pragma once

// A pad that streams pen points for as long as a capture runs: two thousand
// points with the pen down, again and again.

#include <cstdint>

#include "pad_model.h"

namespace fault_test {

inline padsim::PadConfig StreamingPad() {
    padsim::PadConfig config;
    for (int i = 0; i < 2000; ++i) {
        config.signature.push_back({true, static_cast<uint16_t>(i % 1024), 0});
    }
    config.repeat_signature = true;
    return config;
}

}  // namespace fault_test
