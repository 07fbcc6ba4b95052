/*
 * Builds the pad's udev rule from the shipped text and reads the ids back out of an installed one.
 * Both directions find the ids by the same two keys, and on lines that do not start with #.
 * FindInstalledUdevRule joins them: it parses the ids from the installed file, builds the rule for
 * those ids and compares the two texts, which tells an untouched rule from an edited one.
 */
#include "doctor/udev_rule.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "doctor/shipped_udev_rule.h"

namespace tavro_tool {
namespace {

// Both keys end in the opening quote, so a value starts right where its key ends and runs to the
// next quote.
constexpr const char* VENDOR_KEY = "ATTRS{idVendor}==\"";
constexpr const char* PRODUCT_KEY = "ATTRS{idProduct}==\"";
// A rule file is a few lines; more is not read.
constexpr size_t MAX_RULE_BYTES = 64 * 1024;

// Pads to four digits, 0x5f giving "005f"; the buffer has room for the longest 16-bit id and the
// closing null.
std::string LowerHexId(uint16_t id) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", id);
    return text;
}

// The quoted value after key in line; nothing when the line has none.
std::optional<std::string> ValueAfter(const std::string& line, const std::string& key) {
    const size_t at = line.find(key);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const size_t start = at + key.size();
    const size_t end = line.find('"', start);
    return end == std::string::npos ? std::nullopt : std::optional<std::string>(line.substr(start, end - start));
}

// Takes one to four hex digits and nothing else, so a sign, a space or "0x" is refused. With that
// checked first, stoul cannot throw and the cast loses no bits.
std::optional<uint16_t> HexValue(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > 4 ||
        text->find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(std::stoul(*text, nullptr, 16));
}

// line with the quoted value after key replaced.
std::string WithValue(const std::string& line, const std::string& key, const std::string& value) {
    // The line must hold the key and a closing quote; UdevRuleFor makes sure of both with
    // ValueAfter before it calls this.
    const size_t start = line.find(key) + key.size();
    return line.substr(0, start) + value + line.substr(line.find('"', start));
}

// A file that cannot be opened gives an empty text, in which RuleIds then finds no ids.
std::string FileHead(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string text(MAX_RULE_BYTES, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    return text;
}

}  // namespace

std::vector<std::string> UdevRuleDirectories() {
    return {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d", "/usr/lib/udev/rules.d",
            "/lib/udev/rules.d"};
}

std::string UdevRuleFor(uint16_t vendor_id, uint16_t product_id) {
    std::istringstream lines(SHIPPED_UDEV_RULE);
    std::string rule;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind('#', 0) != 0 && ValueAfter(line, VENDOR_KEY) && ValueAfter(line, PRODUCT_KEY)) {
            line = WithValue(WithValue(line, VENDOR_KEY, LowerHexId(vendor_id)), PRODUCT_KEY, LowerHexId(product_id));
        }
        // getline drops the line end, so it is put back; the result ends in a newline even if the
        // shipped text does not.
        rule += line + "\n";
    }
    return rule;
}

std::optional<UdevRuleIds> RuleIds(const std::string& rule_text) {
    std::istringstream lines(rule_text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind('#', 0) == 0) {
            continue;
        }
        const std::optional<uint16_t> vendor = HexValue(ValueAfter(line, VENDOR_KEY));
        const std::optional<uint16_t> product = HexValue(ValueAfter(line, PRODUCT_KEY));
        // Both ids must stand on the same line; a line with only one, or with a malformed one, is
        // passed over.
        if (vendor && product) {
            return UdevRuleIds{*vendor, *product};
        }
    }
    return std::nullopt;
}

std::optional<InstalledUdevRule> FindInstalledUdevRule(const std::vector<std::string>& directories) {
    for (const std::string& directory : directories) {
        const std::filesystem::path path = std::filesystem::path(directory) / UDEV_RULE_FILE_NAME;
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) {
            const std::string text = FileHead(path);
            const std::optional<UdevRuleIds> ids = RuleIds(text);
            // ids is tested first, since the comparison dereferences it. The comparison is byte
            // for byte: ids in upper case are parsed to the same numbers, but the file no longer
            // counts as shipped.
            return InstalledUdevRule{path.string(), ids, ids && text == UdevRuleFor(ids->vendor_id, ids->product_id)};
        }
    }
    return std::nullopt;
}

}  // namespace tavro_tool
