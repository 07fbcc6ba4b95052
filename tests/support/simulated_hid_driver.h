#pragma once

// The test exports of the simulated HID driver (libTavro_OPOS.so built over
// padsim's simulated HID pads, behind the driver's exports under their own
// names), for tests that load it and change its pads.
//
// It serves two pads: 1a2b:3c4d, the pad these exports act on, which
// accepts every command until it is plugged in again with a refusal; and
// 1a2b:3c4e, which refuses the start of a capture with E1 and the clear
// with EC. Each sends the sample signature while capturing. The driver
// reads its configuration file beside the library, where the test writes
// one naming either pad.

#include <cstdint>

#include "tavro_opos.h"

extern "C" {

// Has 1a2b:3c4d send a pad event message (its mark, the event byte and two
// bytes of padding).
TAVRO_API void TestPad_SendEvent(uint8_t event);
// Unplugs 1a2b:3c4d: it leaves the device list and its open handles fail.
TAVRO_API void TestPad_Unplug(void);
// Plugs in a fresh 1a2b:3c4d, after TestPad_Unplug, which refuses command
// (its command byte, as padsim's --refuse takes it) with the refusal byte,
// or refuses nothing for refusal 0.
TAVRO_API void TestPad_Plug(uint8_t command, uint8_t refusal);
}
