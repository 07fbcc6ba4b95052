/*
 * Finds the driver library, loads it and reports which optional exports it lacks. It fills
 * state.places before loading and state.driver after, so a library that will not load still tells
 * the configuration step where to look. With no path chosen, both stay unset and the step fails at
 * once.
 */
#include "doctor/driver_step.h"

#include <filesystem>

namespace tavro_tool {
namespace {

// The exports a host may do without: an older driver lacks them, and tavro
// then shows less.
std::string MissingOptionalExports(const driver_loader::DriverExports& exports) {
    // Each entry pairs a presence test with the name to show; a new optional export needs a row
    // here to be reported.
    const std::pair<bool, const char*> optional[] = {
        {exports.get_dropped_pen_bytes != nullptr, "Tavro_GetDroppedPenBytes (dropped pen data)"},
        {exports.get_link_state != nullptr, "Tavro_GetLinkState (the link's state)"},
        {exports.get_failure_reason != nullptr, "Tavro_GetFailureReason (why a call failed)"},
    };
    std::string missing;
    for (const auto& [present, name] : optional) {
        if (!present) {
            missing += (missing.empty() ? "" : ", ") + std::string(name);
        }
    }
    return missing;
}

}  // namespace

DoctorStep CheckDriverLibrary(const DoctorOptions& options, DoctorState& state) {
    DoctorStep step{"driver"};
    std::string error;
    const std::string path = ChooseDriverPath(options.driver_path, error);
    if (path.empty()) {
        step.Fail(error, "install the driver (the tavro package), or name the library with --driver PATH");
        return step;
    }
    step.Fact("chosen", options.driver_path.empty() ? "the default place, found from tavro's own" : "--driver");
    // Must stay ahead of Load: the return on a failed load would otherwise leave the places empty
    // and the configuration step skipped.
    state.places = ConfigPlacesFor(path, options.system_config_dir);
    state.driver = DriverLibrary::Load(path, error);
    if (!state.driver) {
        step.Fact("library", path);
        step.Fail(error, "name a libTavro_OPOS.so of this machine's architecture with --driver PATH, or reinstall it");
        return step;
    }
    step.Fact("library", state.driver->Path());
    std::error_code error_code;
    // The error_code overload does not throw; if the path cannot be resolved, the fact is left
    // out. It is also left out when the resolved path is the same, so it shows up for symbolic
    // links.
    const std::string real = std::filesystem::canonical(state.driver->Path(), error_code).string();
    if (!error_code && real != state.driver->Path()) {
        step.Fact("real file", real);
    }
    const std::string missing = MissingOptionalExports(state.driver->Exports());
    step.Fact("optional exports", missing.empty() ? "all present" : "missing " + missing);
    if (!missing.empty()) {
        // A warning only, so the pad is still tried with an older driver.
        step.Warn("an older driver: it lacks " + missing, "install the driver that came with this tavro");
    }
    return step;
}

}  // namespace tavro_tool
