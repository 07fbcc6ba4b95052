/*
 * Runs the checks in a fixed order and collects one report entry for each, putting a skipped entry
 * where a check cannot run. The steps hand results on through one DoctorState: the library's place
 * leads to the configuration, which leads to the device. The pad is tried only when nothing before
 * it failed, and the capture needs the link the pad step opened. LinkCloser closes that link on
 * the way out.
 */
#include "doctor/doctor.h"

#include <algorithm>

#include "doctor/capture_step.h"
#include "doctor/config_step.h"
#include "doctor/device_step.h"
#include "doctor/driver_step.h"
#include "doctor/pad_step.h"
#include "doctor/udev_fix.h"

namespace tavro_tool {
namespace {

DoctorStep Skipped(const std::string& name, const std::string& why) {
    DoctorStep step{name, StepStatus::Skipped};
    step.Fact("not run", why);
    return step;
}

bool Named(const std::vector<std::string>& fixes, const std::string& fix) {
    return std::find(fixes.begin(), fixes.end(), fix) != fixes.end();
}

// Closes the link when the doctor is done with it.
class LinkCloser {
public:
    // Holds a reference, so it sees link_open as it stands at the end, not as it was at
    // construction.
    explicit LinkCloser(const DoctorState& doctor_state) : state(doctor_state) {}
    ~LinkCloser() {
        if (state.link_open) {
            state.driver->Exports().pay_close();
        }
    }
    LinkCloser(const LinkCloser&) = delete;
    LinkCloser& operator=(const LinkCloser&) = delete;

private:
    const DoctorState& state;
};

}  // namespace

const std::vector<std::string>& DoctorFixes() {
    static const std::vector<std::string> FIXES = {"udev"};
    return FIXES;
}

DoctorReport RunDoctor(const DoctorOptions& options) {
    DoctorReport report;
    DoctorState state;
    // Declared after state, so it is destroyed first, while the driver is still loaded.
    const LinkCloser closer(state);
    report.steps.push_back(CheckDriverLibrary(options, state));
    // The place is known even when the library failed to load, so the configuration is still
    // checked then.
    const bool found_library = !state.places.beside_library.empty();
    report.steps.push_back(found_library ? CheckConfiguration(options, state)
                                         : Skipped("configuration", "no driver library to look beside"));
    if (Named(options.fixes, "udev")) {
        // Goes before the device step, so that step sees the rule as the fix left it.
        report.steps.push_back(FixUdevRule(options, state));
    }
    report.steps.push_back(state.config ? CheckDevice(options, state)
                                        : Skipped("device", "the configuration names no device for the link"));
    const bool ready = state.driver && !HasFailure(report);
    report.steps.push_back(ready ? CheckPad(options, state) : Skipped("pad", "the problems above come first"));
    if (options.capture_seconds) {
        report.steps.push_back(state.link_open && !HasFailure(report) ? CheckCapture(*options.capture_seconds, state)
                                                                      : Skipped("capture", "the pad did not pass"));
    }
    return report;
}

}  // namespace tavro_tool
