#pragma once

// The reasons of a link that did not open: the serial port's, as the
// platform explained it, and no HID device with the configured ids.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/open_failure.h"

namespace tavro {

// port_name is the name the configuration gave (a COM name or a path).
void NotePortOpenFailure(const char* port_name, const platform::OpenFailure& failure);
// The port opened but refused its line settings.
void NoteLineSettingsRefused(const char* port_name, const char* line_settings);

// What the search for the pad found among the HID devices present.
struct HidSearch {
    // "046D:C52B" for each device whose ids were read.
    std::vector<std::string> present_ids;
    // The first device that could not be opened, and how many could not.
    platform::OpenFailure first_refusal;
    int refused = 0;
};

// No device with vendor_id and product_id was found: when one could not be
// opened for want of access, that (the pad may be it); else what is there.
void NoteHidNotFound(uint32_t vendor_id, uint32_t product_id, const HidSearch& search);

}  // namespace tavro
