#pragma once

#include "tavro_opos.h"

namespace tavro {

// Runs the body of an export so that nothing it throws (an allocation that
// fails, a platform call that throws) reaches the host: it ends in the
// export's failure result instead. Whatever the body held is released on
// the way out, as its objects are destroyed.
template <typename Body>
TavroResultCode GuardedExport(const Body& body) noexcept {
    try {
        return body();
    } catch (...) {
        return RESULT_FAILURE;
    }
}

}  // namespace tavro
