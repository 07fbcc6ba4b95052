#pragma once

// The padsim program's command line.

#include <string>
#include <vector>

#include "pad_model.h"
#include "pty_server.h"

namespace padsim {

enum class ServeMode { None, Serial };

struct ProgramOptions {
    ServeMode mode = ServeMode::None;
    bool help = false;
    PadConfig pad;
    PtyServeOptions serve;
    std::string config_directory;  // empty: write no interface file
    int baud_rate = 9600;
    std::string recording_path;  // empty: the built-in signature
};

// Fills options from the arguments (without the program name); false with a
// message in error when an argument is unknown or its value is not valid.
bool ParseCommandLine(const std::vector<std::string>& arguments, ProgramOptions& options, std::string& error);
std::string UsageText();

}  // namespace padsim
