/*
 * Checks that the device the configuration selects exists, that this user may open it, and who
 * else has it open. CheckDevice branches on the link: USBHID looks for a hidraw node by its ids,
 * and every other link goes to the serial port. Each branch returns at its first failure, so a
 * later check can rely on the earlier ones. The node reaches state.device only at the end of a
 * branch, once no check has failed. The caller must have filled state.config, which is
 * dereferenced without a test.
 */
#include "doctor/device_step.h"

#include <algorithm>
#include <filesystem>

#include "doctor/device_node.h"
#include "doctor/udev_rule.h"
#include "platform/linux/port_name.h"
#include "setup/device_listing.h"
#include "setup/interface_choice.h"
#include "setup/port_use.h"

namespace tavro_tool {
namespace {

// An empty list gives "none", so a sentence built on it still reads; {"tty", "dialout"} gives
// "tty, dialout".
std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : ", ") + word;
    }
    return text.empty() ? "none" : text;
}

std::string IdsText(uint32_t vendor_id, uint32_t product_id) { return HexId(vendor_id) + ":" + HexId(product_id); }

// Runs before the access test in both branches, so the report sets owner, group and mode beside
// the user's groups even when the step then fails.
void NodeFactsOf(const std::string& node, const NodeFacts& facts, DoctorStep& step) {
    step.Fact("node", node + " (" + facts.kind + ", owner " + facts.owner + ", group " + facts.group + ", mode " +
                          ModeText(facts.mode) + ")");
    step.Fact("you", UserName() + ", in groups " + Joined(UserGroups()));
}

std::string AccessProblem(const std::string& node, const NodeFacts& facts) {
    return "you may not open " + node + " for reading and writing (owner " + facts.owner + ", group " + facts.group +
           ", mode " + ModeText(facts.mode) + ")";
}

// A node its group may use is the group's to give; else, fallback.
std::string AccessRemedy(const NodeFacts& facts, const std::string& fallback) {
    // A new group membership reaches only sessions started after it, hence the advice to log in
    // again.
    return facts.group_may_use
               ? "join the group: sudo usermod -aG " + facts.group + " " + UserName() + ", then log out and in again"
               : fallback;
}

// Other processes with the node open; the driver still opens it, but
// whichever reads first takes the pad's bytes.
void HoldersOf(const std::string& node, DoctorStep& step) {
    const NodeHolders found = ProcessesHolding(node);
    std::string holders;
    for (const NodeHolder& holder : found.holders) {
        holders += (holders.empty() ? "" : ", ") + std::string("process ") + std::to_string(holder.pid) + " (" +
                   holder.command + ")";
    }
    // "no" speaks only for the processes that could be looked at: with no holder found and 3
    // hidden, the value is "no (3 processes of other users not looked at)".
    step.Fact("open elsewhere",
              (holders.empty() ? "no" : holders) +
                  (found.hidden > 0 ? " (" + std::to_string(found.hidden) + " processes of other users not looked at)"
                                    : ""));
    if (!holders.empty()) {
        // A warning, not a failure, so the pad step can still run. If the step already carries a
        // warning, this one is dropped and only the fact above tells of the holders.
        step.Warn(node + " is also open in " + holders,
                  "close that program if it reads the port (a terminal, a modem manager): it takes the pad's bytes");
    }
}

// A ttyS node of the device root that the serial core knows no UART for:
// the node is there, the port is not.
bool TtySWithoutPort(const std::string& node, const DeviceRoots& roots) {
    const std::filesystem::path path(node);
    // Nodes outside the device root or without the prefix are left alone: with /dev as the root,
    // /dev/ttyS4 goes on to the lookup, while /dev/ttyUSB0 and a path under /dev/serial/by-id do
    // not.
    if (path.parent_path() != std::filesystem::path(roots.dev) ||
        path.filename().string().rfind(platform::TTYS_NAME_PREFIX, 0) != 0) {
        return false;
    }
    const std::vector<SerialPortEntry> ports = FindSerialPorts(roots);
    return std::none_of(ports.begin(), ports.end(), [&node](const SerialPortEntry& port) { return port.path == node; });
}

void CheckSerialDevice(const DoctorOptions& options, const DriverConfig& config, DoctorState& state, DoctorStep& step) {
    const std::optional<std::string> device = SelectedSerialDevice(config.serial, options.roots.dev);
    const std::string node = device.value_or("");
    const NodeFacts facts = LookAtNode(node);
    if (!facts.exists) {
        step.Fact("port", node);
        step.Fail("the port " + node + " does not exist",
                  "plug the adapter in, or name the right port: tavro devices lists them, tavro config --serial PATH "
                  "--baud N writes it");
        return;
    }
    NodeFactsOf(node, facts, step);
    // Comes before the access test, because joining a group would not help with a node that has no
    // port behind it.
    if (TtySWithoutPort(node, options.roots)) {
        step.Fail(node + " has no serial port behind it (the serial core knows no UART there)",
                  "name the port the pad is on: tavro devices lists the ports there are");
        return;
    }
    if (!UserMayOpen(node)) {
        step.Fail(AccessProblem(node, facts),
                  AccessRemedy(facts, "ask the administrator to give " + node + " to a group you are in"));
        return;
    }
    // A port described as in use fails the step here, whereas a process that merely has the node
    // open gets a warning from HoldersOf below.
    if (const std::string in_use = DescribePortInUse(node); !in_use.empty()) {
        step.Fail(in_use, "close the program that holds the port, or stop its service, then try again");
        return;
    }
    HoldersOf(node, step);
    state.device = node;
}

// What the installed rule does for these ids, and whether it is missing.
void UdevRuleFacts(const DoctorOptions& options, const tavro::UsbHidSettings& ids, DoctorStep& step, bool& rule_fits) {
    const std::optional<InstalledUdevRule> rule = FindInstalledUdevRule(options.udev_rule_dirs);
    // Both ids must match, and a rule that names no ids never fits. The configuration's two ids
    // must be set, as they are dereferenced here and in CheckHidDevice.
    rule_fits = rule && rule->ids && rule->ids->vendor_id == *ids.vendor_id && rule->ids->product_id == *ids.product_id;
    if (!rule) {
        step.Fact("udev rule", std::string("not installed (no ") + UDEV_RULE_FILE_NAME + " in " +
                                   Joined(options.udev_rule_dirs) + ")");
    } else if (!rule->ids) {
        step.Fact("udev rule", rule->path + ", naming no pad's ids");
    } else {
        step.Fact("udev rule", rule->path + " for " + IdsText(rule->ids->vendor_id, rule->ids->product_id) +
                                   (rule->as_shipped ? ", as shipped" : ", changed from the shipped rule"));
    }
    // A rule without ids is warned about too. A missing rule is only a fact, since the node may be
    // open to the user by other means.
    if (rule && !rule_fits) {
        step.Warn("the udev rule " + rule->path + " is for another pad than the configuration's " +
                      IdsText(*ids.vendor_id, *ids.product_id),
                  "put the configuration's ids in it: sudo tavro doctor --link USBHID --fix udev");
    }
}

void CheckHidDevice(const DoctorOptions& options, const DriverConfig& config, DoctorState& state, DoctorStep& step) {
    const tavro::UsbHidSettings& ids = config.hid;
    const std::vector<HidrawDevice> devices = FindHidrawDevices(options.roots);
    // The first device with both ids wins, so of two identical pads only the one listed first is
    // checked.
    const auto match = std::find_if(devices.begin(), devices.end(), [&ids](const HidrawDevice& device) {
        return device.vendor_id == *ids.vendor_id && device.product_id == *ids.product_id;
    });
    bool rule_fits = false;
    // Runs before the match is tested, so the rule is reported even with the pad unplugged. A
    // later Fail replaces the warning it may leave.
    UdevRuleFacts(options, ids, step, rule_fits);
    if (match == devices.end()) {
        std::vector<std::string> present;
        for (const HidrawDevice& device : devices) {
            present.push_back(IdsText(device.vendor_id, device.product_id));
        }
        step.Fail("no HID device " + IdsText(*ids.vendor_id, *ids.product_id) + " (present: " + Joined(present) + ")",
                  "plug the pad in; check its ids with lsusb and write them with tavro config --hid VID:PID");
        return;
    }
    const NodeFacts facts = LookAtNode(match->node);
    NodeFactsOf(match->node, facts, step);
    if (!UserMayOpen(match->node)) {
        // If the node's group may use it, joining that group is advised whatever the rule says.
        // Otherwise a fitting rule needs only a replug, and one that is missing or for other ids
        // has to be installed first.
        step.Fail(AccessProblem(match->node, facts),
                  AccessRemedy(facts, rule_fits
                                          ? "unplug the pad and plug it in again, so that the udev rule applies"
                                          : "install the udev rule for these ids: sudo tavro doctor --link USBHID "
                                            "--fix udev"));
        return;
    }
    HoldersOf(match->node, step);
    state.device = match->node;
}

}  // namespace

DoctorStep CheckDevice(const DoctorOptions& options, DoctorState& state) {
    DoctorStep step{"device"};
    if (options.link == "USBHID") {
        CheckHidDevice(options, *state.config, state, step);
    } else {
        CheckSerialDevice(options, *state.config, state, step);
    }
    return step;
}

}  // namespace tavro_tool
