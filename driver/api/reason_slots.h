#pragma once

// The reason of each export's last call, one slot per TAVRO_EXPORT_ number:
// the export's call clears its slot when it starts and leaves the reason of
// its failure there when it returns.

#include <array>
#include <cstdint>

#include "api/annotated_mutex.h"
#include "api/thread_safety.h"
#include "reason/failure_note.h"
#include "tavro_opos.h"

namespace tavro {

inline constexpr int32_t EXPORT_COUNT = TAVRO_EXPORT_GET_LINK_STATE;

class ReasonSlots {
public:
    void Clear(int32_t export_id);
    void Store(int32_t export_id, const ReasonText& reason);
    // Tavro_GetFailureReason: the slot's text into reason, cut to fit
    // reason_size - 1 bytes, and its whole length into reason_length.
    TavroResultCode Copy(int32_t export_id, char* reason, int32_t reason_size, int32_t* reason_length) const;

private:
    mutable Mutex mutex;
    std::array<ReasonText, EXPORT_COUNT> slots GUARDED_BY(mutex);
};

}  // namespace tavro
