#include "trace/trace_settings.h"

#include <cctype>
#include <iterator>

namespace tavro::trace {
namespace {

struct NamedLevel {
    const char* name;
    Level level;
};

const NamedLevel LEVEL_NAMES[] = {
    {"off", Level::Off}, {"error", Level::Error}, {"info", Level::Info}, {"frames", Level::Frames}, {"pen", Level::Pen},
};

bool SameName(const std::string& given, const char* name) {
    size_t at = 0;
    for (; at < given.size() && name[at] != '\0'; ++at) {
        if (std::tolower(static_cast<unsigned char>(given[at])) != name[at]) {
            return false;
        }
    }
    return at == given.size() && name[at] == '\0';
}

}  // namespace

std::optional<Level> ParseLevel(const std::string& name) {
    for (const NamedLevel& entry : LEVEL_NAMES) {
        if (SameName(name, entry.name)) {
            return entry.level;
        }
    }
    return std::nullopt;
}

const char* LevelName(Level level) {
    for (const NamedLevel& entry : LEVEL_NAMES) {
        if (entry.level == level) {
            return entry.name;
        }
    }
    return "?";
}

Settings ReadSettings(const std::optional<std::string>& log, const std::optional<std::string>& log_level) {
    Settings settings;
    if (!log || log->empty()) {
        return settings;
    }
    settings.target = *log;
    settings.level = DEFAULT_LEVEL;
    if (!log_level || log_level->empty()) {
        return settings;
    }
    const std::optional<Level> named = ParseLevel(*log_level);
    if (named) {
        settings.level = *named;
    } else {
        settings.unknown_level = *log_level;
    }
    return settings;
}

}  // namespace tavro::trace
