// tavro doctor: checks the chain from the driver library to the pad and
// says, step by step, what is wrong and what to do.

#include <algorithm>
#include <cstdio>

#include "commands/commands.h"
#include "doctor/doctor.h"
#include "doctor/report_output.h"
#include "doctor/udev_rule.h"
#include "pad/pad_connection.h"
#include "tavro_paths.h"

namespace tavro_tool {
namespace {

// False and a message for a --fix step tavro doctor does not know.
bool FixesFromOptions(const CommandOptions& options, std::vector<std::string>& fixes, std::string& error) {
    const auto given = options.lists.find("fix");
    if (given == options.lists.end()) {
        return true;
    }
    for (const std::string& fix : given->second) {
        const std::vector<std::string>& known = DoctorFixes();
        if (std::find(known.begin(), known.end(), fix) == known.end()) {
            error = "--fix is one of udev, not '" + fix + "'";
            return false;
        }
        fixes.push_back(fix);
    }
    return true;
}

// The options for tests (the roots of sysfs and /dev, the system's
// configuration directory, where udev rules lie, the udevadm to run) are
// left out of the help.
bool DoctorOptionsFrom(const CommandOptions& options, DoctorOptions& doctor, std::string& error) {
    if (!LinkOption(options, doctor.link, error) || !NumberOption(options, "capture", doctor.capture_seconds, error) ||
        !FixesFromOptions(options, doctor.fixes, error)) {
        return false;
    }
    doctor.driver_path = TextOption(options, "driver", "");
    doctor.system_config_dir = TextOption(options, "system-config-dir", TAVRO_SYSTEM_CONFIG_DIR);
    doctor.roots.sys = TextOption(options, "sys-root", doctor.roots.sys);
    doctor.roots.dev = TextOption(options, "dev-root", doctor.roots.dev);
    const std::string rules = TextOption(options, "udev-rules-dir", "");
    doctor.udev_rule_dirs = rules.empty() ? UdevRuleDirectories() : std::vector<std::string>{rules};
    doctor.udevadm = TextOption(options, "udevadm", doctor.udevadm);
    return true;
}

}  // namespace

int RunDoctorCommand(const CommandOptions& options) {
    DoctorOptions doctor;
    std::string error;
    if (!DoctorOptionsFrom(options, doctor, error)) {
        return FailUsage(error);
    }
    const DoctorReport report = RunDoctor(doctor);
    const std::string output = FlagOption(options, "json") ? ReportJson(report) : ReportText(report);
    std::fputs(output.c_str(), stdout);
    return DoctorExitStatus(report);
}

}  // namespace tavro_tool
