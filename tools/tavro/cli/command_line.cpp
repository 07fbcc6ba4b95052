/*
 * Sorts a command's arguments into values, flags and plain words, then reads typed values from the
 * result. ParseCommandOptions checks names and the presence of values but not their text;
 * NumberOption, WholeNumberOption and ChoiceOption do that later, when a command asks for an
 * option. An absent number is no error and leaves the caller's variable untouched.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tavro_tool {
namespace {

constexpr const char* OPTION_PREFIX = "--";

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : "|") + word;
    }
    return text;
}

}  // namespace

bool ParseCommandOptions(const std::vector<std::string>& arguments, const std::vector<std::string>& allowed,
                         CommandOptions& options, std::string& error, const std::vector<std::string>& allowed_flags,
                         size_t allowed_words) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Parsing goes on after --help, so a later unknown option still makes the call fail.
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            continue;
        }
        // Only a leading "--" marks an option, so "-x" counts as a word while room is left.
        if (argument.rfind(OPTION_PREFIX, 0) != 0 && options.words.size() < allowed_words) {
            options.words.push_back(argument);
            continue;
        }
        if (argument.rfind(OPTION_PREFIX, 0) != 0) {
            error = "unexpected argument '" + argument + "'";
            return false;
        }
        const std::string name = argument.substr(2);
        if (Contains(allowed_flags, name)) {
            options.flags.push_back(name);
            continue;
        }
        if (!Contains(allowed, name)) {
            error = "unknown option '" + argument + "'";
            return false;
        }
        if (i + 1 == arguments.size()) {
            error = "option '" + argument + "' needs a value";
            return false;
        }
        // The next argument is taken whatever it looks like: "--seconds --help" stores "--help" as
        // the value. When an option is repeated, values keeps the last text and lists keeps them
        // all.
        options.values[name] = arguments[++i];
        options.lists[name].push_back(options.values[name]);
    }
    return true;
}

bool FlagOption(const CommandOptions& options, const std::string& name) { return Contains(options.flags, name); }

std::string TextOption(const CommandOptions& options, const std::string& name, const std::string& fallback) {
    const auto found = options.values.find(name);
    return found == options.values.end() ? fallback : found->second;
}

bool NumberOption(const CommandOptions& options, const std::string& name, std::optional<double>& value,
                  std::string& error) {
    const auto found = options.values.find(name);
    if (found == options.values.end()) {
        return true;
    }
    const char* text = found->second.c_str();
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    // Refuses empty text, trailing characters as in "5s", and inf, nan or an overflow such as
    // 1e999; other forms strtod knows, such as 1e3, pass.
    if (end == text || *end != '\0' || !std::isfinite(number) || number <= 0.0) {
        error = "--" + name + " needs a positive number, not '" + found->second + "'";
        return false;
    }
    value = number;
    return true;
}

bool WholeNumberOption(const CommandOptions& options, const std::string& name, long low, long high,
                       std::optional<long>& value) {
    const auto found = options.values.find(name);
    if (found == options.values.end()) {
        return true;
    }
    const std::string& text = found->second;
    long number = 0;
    for (const char c : text) {
        // Testing number before it grows stops long input early: with high 65535, "9999999" stops
        // at its sixth digit, when number is 99999. The caller's high must leave room for one more
        // digit in a long.
        if (c < '0' || c > '9' || number > high) {
            return false;
        }
        number = number * 10 + (c - '0');
    }
    if (text.empty() || number < low || number > high) {
        return false;
    }
    value = number;
    return true;
}

bool ChoiceOption(const CommandOptions& options, const std::string& name, const std::vector<std::string>& choices,
                  const std::string& fallback, std::string& value, std::string& error) {
    // The fallback is checked like given text, so it must be one of choices.
    value = TextOption(options, name, fallback);
    if (!Contains(choices, value)) {
        error = "--" + name + " is one of " + Joined(choices) + ", not '" + value + "'";
        return false;
    }
    return true;
}

}  // namespace tavro_tool
