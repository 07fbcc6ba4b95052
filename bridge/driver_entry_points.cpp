/*
 * Resolves the driver's exports by name into a table of typed function pointers. Each lookup
 * reports success separately, and the table is handed over only when all of them succeeded.
 */
#include "bridge/driver_entry_points.h"

namespace bridge {

namespace {

template <typename Function>
bool FindExport(platform::ModuleHandle module, const char* name, Function& function) {
    void* symbol = platform::FindModuleSymbol(module, name);
    if (symbol == nullptr) {
        return false;
    }
    // The cast takes its type from the destination field and nothing checks it against the export,
    // so the declared signature and calling convention must match the library's.
    function = reinterpret_cast<Function>(symbol);
    return true;
}

}  // namespace

bool FindDriverEntryPoints(platform::ModuleHandle module, DriverEntryPoints& entry_points) {
    DriverEntryPoints found;
    const bool complete = FindExport(module, "Pay_Open", found.pay_open) &&
                          FindExport(module, "Pay_Close", found.pay_close) &&
                          FindExport(module, "Pay_GetVersion", found.pay_get_version) &&
                          FindExport(module, "Tavro_StartCapture", found.start_capture) &&
                          FindExport(module, "Tavro_ExitCapture", found.exit_capture) &&
                          FindExport(module, "Tavro_ClearSignature", found.clear_signature);
    if (complete) {
        entry_points = found;
    }
    return complete;
}

}  // namespace bridge
