#pragma once

// The pad the C++ wrapper's tests talk to, on one link: a program of the
// tests is built once for each link, with the driver and this file's
// implementation for it.

#include <string>

#include "tavro_opos.hpp"

namespace cpp_wrapper_test {

// The link the tests open, and the other one, which has no configuration.
tavro::Link TestLink();
tavro::Link UnconfiguredLink();
// The link's name for tavro's --link, and the driver library tavro loads.
const char* LinkName();
std::string DriverPath();
// Serves a fresh pad for the next open: one that accepts every command, or
// one that refuses the start of a capture with E1 and the clear with EC.
void ServePad(bool refusing);

}  // namespace cpp_wrapper_test
