/*
 * Lists the entries of a directory whose names are a prefix followed by a decimal number, in
 * numeric order. HidrawNames hands the sysfs class directory to NumberedNames, which tests each
 * entry name with NumberAfterPrefix. An absent directory gives an empty list, while a failed check
 * of it gives nothing.
 */
#include "platform/linux/numbered_name.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

namespace platform {

std::optional<unsigned long> NumberAfterPrefix(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    unsigned long number = 0;
    const std::from_chars_result parsed = std::from_chars(first, last, number);
    // from_chars takes no sign or space for an unsigned type and sets ec on overflow. It stops at
    // the first non-digit, so "hidraw3x" fails because parsed.ptr is short of last.
    if (parsed.ec != std::errc() || parsed.ptr != last) {
        return std::nullopt;
    }
    return number;
}

std::optional<std::vector<std::string>> NumberedNames(const std::string& directory, const std::string& prefix) {
    std::error_code error;
    if (!std::filesystem::exists(directory, error)) {
        return error ? std::nullopt : std::optional<std::vector<std::string>>(std::in_place);
    }
    std::vector<std::pair<unsigned long, std::string>> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (const std::optional<unsigned long> number = NumberAfterPrefix(name, prefix)) {
            found.emplace_back(*number, name);
        }
    }
    if (error) {
        return std::nullopt;
    }
    // Pairs compare by number first, so "hidraw2" comes before "hidraw10", which plain text order
    // would reverse.
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& item : found) {
        names.push_back(std::move(item.second));
    }
    return names;
}

std::optional<std::vector<std::string>> HidrawNames(const std::string& sys_root) {
    return NumberedNames((std::filesystem::path(sys_root) / HIDRAW_CLASS_DIRECTORY).string(), HIDRAW_NAME_PREFIX);
}

}  // namespace platform
