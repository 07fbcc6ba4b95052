/*
 * Writes the pad's udev rule into the first rule directory, then has udevadm load and apply it.
 * Missing ids and missing root rights are both tested before the file is touched. The returned
 * step carries the facts gathered so far and, when something stopped the work, the one failure
 * that did.
 */
#include "doctor/udev_fix.h"

#include <filesystem>

#include "doctor/device_node.h"
#include "doctor/udev_rule.h"
#include "files/file_replacement.h"
#include "setup/interface_choice.h"

namespace tavro_tool {
namespace {

// udev reads the rules again, then applies them to the hidraw nodes there are.
const std::vector<std::vector<std::string>> UDEV_RELOAD = {
    {"control", "--reload"},
    {"trigger", "--subsystem-match=hidraw", "--action=add"},
};

}  // namespace

DoctorStep FixUdevRule(const DoctorOptions& options, const DoctorState& state) {
    DoctorStep step{"fix udev"};
    // Reading vendor_id and product_id below relies on this test: they are dereferenced only when
    // MissingHidSettings lists nothing.
    if (!state.config || !MissingHidSettings(state.config->hid).empty()) {
        step.Fail("the configuration names no USB HID pad (VID and PID) to write the rule for; nothing changed",
                  "write it first: tavro config --hid VID:PID");
        return step;
    }
    const uint16_t vendor = static_cast<uint16_t>(*state.config->hid.vendor_id);
    const uint16_t product = static_cast<uint16_t>(*state.config->hid.product_id);
    // front() needs at least one directory in udev_rule_dirs.
    const std::string path = (std::filesystem::path(options.udev_rule_dirs.front()) / UDEV_RULE_FILE_NAME).string();
    // Recorded before the root test, so that a refused run still shows which file and ids were
    // meant.
    step.Fact("rule", path + " for " + HexId(vendor) + ":" + HexId(product));
    if (!RunningAsRoot()) {
        step.Fail("writing the udev rule needs root; nothing changed",
                  "run it as root: sudo tavro doctor --link USBHID --fix udev");
        return step;
    }
    std::string error;
    if (!ReplaceRegularFile(path, UdevRuleFor(vendor, product), error)) {
        step.Fail("could not write the rule: " + error, "check " + options.udev_rule_dirs.front());
        return step;
    }
    // The order matters: a trigger before the reload would apply the old rules. The first non-zero
    // result ends the loop and the written rule stays, so the remedy covers only reloading and
    // replugging.
    for (const std::vector<std::string>& arguments : UDEV_RELOAD) {
        std::vector<std::string> command = {options.udevadm};
        command.insert(command.end(), arguments.begin(), arguments.end());
        if (RunProgram(command) != 0) {
            step.Fail("the rule is written, but udevadm " + arguments[0] + " failed",
                      "run udevadm control --reload, then unplug the pad and plug it in again");
            return step;
        }
    }
    step.Fact("udev", "rules reloaded and applied to the hidraw devices present");
    return step;
}

}  // namespace tavro_tool
