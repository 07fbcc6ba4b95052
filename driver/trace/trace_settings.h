#pragma once

// What the trace's two environment variables ask for: TAVRO_LOG names where
// lines go (unset or empty: no trace), TAVRO_LOG_LEVEL how much is written.

#include <cstdint>
#include <optional>
#include <string>

namespace tavro::trace {

// Each level writes what the ones before it write, and more.
enum class Level : uint8_t {
    Off,
    Error,   // failures
    Info,    // opens, closes, captures, time-outs, late replies, resynchronisations, pen data counted
    Frames,  // each command frame written and reply frame read, in hex
    Pen,     // the pen reports too, in hex: a signature's coordinates
};

struct Settings {
    Level level = Level::Off;
    // Where lines go, as TAVRO_LOG gives it; empty when off.
    std::string target;
    // A TAVRO_LOG_LEVEL that names no level, which the first line reports.
    std::optional<std::string> unknown_level;
};

// The level when TAVRO_LOG is set and TAVRO_LOG_LEVEL is not, or names none.
inline constexpr Level DEFAULT_LEVEL = Level::Frames;

// The level a name gives, compared without regard to case; nullopt for a
// name of none.
std::optional<Level> ParseLevel(const std::string& name);
const char* LevelName(Level level);
Settings ReadSettings(const std::optional<std::string>& log, const std::optional<std::string>& log_level);

}  // namespace tavro::trace
