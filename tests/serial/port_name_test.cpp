/*
 * Runs a table of Windows COM names through the port name translation and compares each result
 * with the expected Linux device path.
 */
#include "platform/linux/port_name.h"

#include <gtest/gtest.h>

#include <ostream>

namespace platform {
namespace {

struct PortNameCase {
    const char* name;
    const char* path;
};

void PrintTo(const PortNameCase& c, std::ostream* os) { *os << c.name; }

class PortNames : public testing::TestWithParam<PortNameCase> {};

TEST_P(PortNames, MapToDevicePath) { EXPECT_EQ(DevicePathForPortName(GetParam().name), GetParam().path); }

// A number from one up becomes ttyS with one less, so COM3 gives /dev/ttyS2, and lower-case com12
// gives ttyS11. Zero, a missing number, a trailing letter, a sign and a number too large for an
// int leave the name unchanged, as does a name without the leading backslash prefix.
INSTANTIATE_TEST_SUITE_P(Names, PortNames,
                         testing::Values(PortNameCase{"\\\\.\\COM1", "/dev/ttyS0"},
                                         PortNameCase{"\\\\.\\COM3", "/dev/ttyS2"},
                                         PortNameCase{"\\\\.\\com12", "/dev/ttyS11"},
                                         PortNameCase{"\\\\.\\COM0", "\\\\.\\COM0"},
                                         PortNameCase{"\\\\.\\COM", "\\\\.\\COM"},
                                         PortNameCase{"\\\\.\\COM3x", "\\\\.\\COM3x"},
                                         PortNameCase{"\\\\.\\COM-1", "\\\\.\\COM-1"},
                                         PortNameCase{"\\\\.\\COM99999999999", "\\\\.\\COM99999999999"},
                                         PortNameCase{"COM3", "COM3"},
                                         PortNameCase{"/dev/ttyUSB0", "/dev/ttyUSB0"},
                                         PortNameCase{"/dev/pts/7", "/dev/pts/7"}));

}  // namespace
}  // namespace platform
