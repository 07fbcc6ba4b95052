#pragma once

// The options after a command's name: "--name value" pairs, flags such as
// "--show", and --help.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavro_tool {

struct CommandOptions {
    std::map<std::string, std::string> values;              // by name without "--"
    std::map<std::string, std::vector<std::string>> lists;  // every value given, in order, for repeated options
    std::vector<std::string> flags;                         // the flags given, without "--"
    std::vector<std::string> words;                         // the arguments that are no option, in order
    bool help = false;
};

// Every option in allowed takes a value; those in allowed_flags and --help
// take none; up to allowed_words arguments may be plain words (file names).
// False and a message in error for another option, a missing value or a
// stray word.
bool ParseCommandOptions(const std::vector<std::string>& arguments, const std::vector<std::string>& allowed,
                         CommandOptions& options, std::string& error,
                         const std::vector<std::string>& allowed_flags = {}, size_t allowed_words = 0);

// Whether the flag was given.
bool FlagOption(const CommandOptions& options, const std::string& name);

// The option's text, or fallback when it was not given.
std::string TextOption(const CommandOptions& options, const std::string& name, const std::string& fallback);

// The option as a positive number; left as it is when not given. False and a
// message in error when the text is not such a number.
bool NumberOption(const CommandOptions& options, const std::string& name, std::optional<double>& value,
                  std::string& error);

// The option as a whole number written in plain decimal digits (no sign,
// point, exponent or prefix) from low to high; left as it is when not
// given. False when the text is anything else.
bool WholeNumberOption(const CommandOptions& options, const std::string& name, long low, long high,
                       std::optional<long>& value);

// One of choices, or fallback when not given; false and a message otherwise.
bool ChoiceOption(const CommandOptions& options, const std::string& name, const std::vector<std::string>& choices,
                  const std::string& fallback, std::string& value, std::string& error);

}  // namespace tavro_tool
