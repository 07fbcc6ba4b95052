#pragma once

// The commands; each returns the program's exit status.

#include "cli/command_line.h"

namespace tavro_tool {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

int RunVersionCommand(const CommandOptions& options);
int RunClearCommand(const CommandOptions& options);
int RunCaptureCommand(const CommandOptions& options);
int RunDemoCommand(const CommandOptions& options);
int RunDevicesCommand(const CommandOptions& options);
int RunConfigCommand(const CommandOptions& options);
int RunServeCommand(const CommandOptions& options);
int RunVerifyCommand(const CommandOptions& options);
int RunStampCommand(const CommandOptions& options);
int RunDoctorCommand(const CommandOptions& options);

// Prints "tavro: message" on stderr and gives EXIT_FAILED.
int Fail(const std::string& message);
// The same for a bad command line (an option's value that is refused, or
// options that do not go together): gives EXIT_USAGE, as main does for an
// unknown option or a missing value.
int FailUsage(const std::string& message);

}  // namespace tavro_tool
