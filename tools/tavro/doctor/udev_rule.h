#pragma once

// The udev rule the project ships (packaging/linux/70-tavro-pad.rules,
// built into tavro): which pad's hidraw node it opens to the user, whether
// one is installed where udev reads rules, and the rule for other ids.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavro_tool {

inline constexpr const char* UDEV_RULE_FILE_NAME = "70-tavro-pad.rules";

// Where udev reads rules, in its order; /etc/udev/rules.d, where --fix udev
// writes, first.
std::vector<std::string> UdevRuleDirectories();

// The shipped rule with the ids put in (four lower-case hex digits each,
// as udev compares them).
std::string UdevRuleFor(uint16_t vendor_id, uint16_t product_id);

struct UdevRuleIds {
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
};

// The ids of the rule's first line that names both; nothing when none does.
std::optional<UdevRuleIds> RuleIds(const std::string& rule_text);

struct InstalledUdevRule {
    std::string path;
    std::optional<UdevRuleIds> ids;
    // Its text is the shipped rule's with its ids put in.
    bool as_shipped = false;
};

// The first of the directories that holds the rule's file; nothing when
// none does.
std::optional<InstalledUdevRule> FindInstalledUdevRule(const std::vector<std::string>& directories);

}  // namespace tavro_tool
