#include "reason/open_reason.h"

#include <cstdio>

#include "reason/failure_note.h"

namespace tavro {
namespace {

ReasonCode CodeOf(platform::OpenFault fault) {
    switch (fault) {
        case platform::OpenFault::Missing:
            return ReasonCode::PortMissing;
        case platform::OpenFault::Busy:
            return ReasonCode::PortBusy;
        case platform::OpenFault::PermissionDenied:
            return ReasonCode::PermissionDenied;
        case platform::OpenFault::None:
        case platform::OpenFault::Other:
            break;
    }
    return ReasonCode::SystemError;
}

std::string IdsText(uint32_t vendor_id, uint32_t product_id) {
    char text[48];
    std::snprintf(text, sizeof text, "VID %04X PID %04X", static_cast<unsigned>(vendor_id),
                  static_cast<unsigned>(product_id));
    return text;
}

}  // namespace

void NotePortOpenFailure(const char* port_name, const platform::OpenFailure& failure) {
    const std::string facts = failure.facts.empty() ? "the system gave no cause" : failure.facts;
    NoteFailure(CodeOf(failure.fault), std::string("the serial port ") + port_name + " did not open: " + facts);
}

void NoteLineSettingsRefused(const char* port_name, const char* line_settings) {
    NoteFailure(ReasonCode::SystemError,
                std::string("the serial port ") + port_name + " refused the line settings \"" + line_settings + "\"");
}

void NoteHidNotFound(uint32_t vendor_id, uint32_t product_id, const HidSearch& search) {
    const std::string wanted = IdsText(vendor_id, product_id);
    if (search.first_refusal.fault == platform::OpenFault::PermissionDenied) {
        NoteFailure(ReasonCode::PermissionDenied, "no HID device with " + wanted + " could be opened; " +
                                                      std::to_string(search.refused) +
                                                      " could not be opened, the first: " + search.first_refusal.facts);
        return;
    }
    std::string present;
    for (const std::string& ids : search.present_ids) {
        present += (present.empty() ? "" : ", ") + ids;
    }
    std::string sentence = "no HID device with " + wanted + " is present";
    sentence += present.empty() ? ", nor any other HID device" : "; present: " + present;
    if (search.refused > 0) {
        sentence += "; " + std::to_string(search.refused) + " could not be opened (" + search.first_refusal.facts + ")";
    }
    NoteFailure(ReasonCode::HidNotFound, sentence);
}

}  // namespace tavro
