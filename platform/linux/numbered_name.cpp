#include "platform/linux/numbered_name.h"

#include <charconv>
#include <system_error>

namespace platform {

std::optional<unsigned long> NumberAfterPrefix(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    unsigned long number = 0;
    const std::from_chars_result parsed = std::from_chars(first, last, number);
    if (parsed.ec != std::errc() || parsed.ptr != last) {
        return std::nullopt;
    }
    return number;
}

}  // namespace platform
