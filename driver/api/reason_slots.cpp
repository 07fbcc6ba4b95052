#include "api/reason_slots.h"

#include <cstring>

namespace tavro {
namespace {

bool KnownExport(int32_t export_id) { return export_id >= 1 && export_id <= EXPORT_COUNT; }

// The bytes of text that fit in room, not cutting a UTF-8 character.
int32_t FittingLength(const ReasonText& text, int32_t room) {
    if (text.length <= room) {
        return text.length;
    }
    int32_t length = room;
    while (length > 0 && (static_cast<unsigned char>(text.text[length]) & 0xC0) == 0x80) {
        --length;
    }
    return length;
}

}  // namespace

void ReasonSlots::Clear(int32_t export_id) {
    const MutexLock lock(mutex);
    slots[static_cast<size_t>(export_id - 1)].Clear();
}

void ReasonSlots::Store(int32_t export_id, const ReasonText& reason) {
    const MutexLock lock(mutex);
    ReasonText& slot = slots[static_cast<size_t>(export_id - 1)];
    std::memcpy(slot.text, reason.text, static_cast<size_t>(reason.length) + 1);
    slot.length = reason.length;
}

TavroResultCode ReasonSlots::Copy(int32_t export_id, char* reason, int32_t reason_size, int32_t* reason_length) const {
    if (reason == nullptr || reason_length == nullptr || reason_size < 1 || !KnownExport(export_id)) {
        return RESULT_FAILURE;
    }
    const MutexLock lock(mutex);
    const ReasonText& slot = slots[static_cast<size_t>(export_id - 1)];
    const int32_t copied = FittingLength(slot, reason_size - 1);
    std::memcpy(reason, slot.text, static_cast<size_t>(copied));
    reason[copied] = '\0';
    *reason_length = slot.length;
    return RESULT_SUCCESS;
}

}  // namespace tavro
