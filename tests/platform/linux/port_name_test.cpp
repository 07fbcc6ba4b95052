/*
 * Checks the mapping between Windows-style COM names, port numbers and Linux ttyS paths. COM
 * numbers start at 1 and ttyS numbers at 0, so each mapping shifts by one. A name that is no valid
 * COM device name passes through unchanged, whereas the number functions return no value for what
 * they cannot map.
 */
#include "platform/linux/port_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace platform {
namespace {

struct PortNameCase {
    const char* name;
    const char* path;
};

// GoogleTest finds this overload through the argument's namespace and names the case by it.
void PrintTo(const PortNameCase& c, std::ostream* os) { *os << c.name; }

class PortNames : public testing::TestWithParam<PortNameCase> {};

TEST_P(PortNames, MapToDevicePath) { EXPECT_EQ(DevicePathForPortName(GetParam().name), GetParam().path); }

// COM007 is read as 7 and gives ttyS6. COM999999 is the last number mapped; COM1000000, COM0 and a
// bare COM3 without the device prefix come back as they were.
INSTANTIATE_TEST_SUITE_P(
    Names, PortNames,
    testing::Values(PortNameCase{"\\\\.\\COM1", "/dev/ttyS0"}, PortNameCase{"\\\\.\\COM3", "/dev/ttyS2"},
                    PortNameCase{"\\\\.\\com12", "/dev/ttyS11"}, PortNameCase{"\\\\.\\COM007", "/dev/ttyS6"},
                    PortNameCase{"\\\\.\\COM999999", "/dev/ttyS999998"},
                    PortNameCase{"\\\\.\\COM1000000", "\\\\.\\COM1000000"}, PortNameCase{"\\\\.\\COM0", "\\\\.\\COM0"},
                    PortNameCase{"\\\\.\\COM", "\\\\.\\COM"}, PortNameCase{"\\\\.\\COM3x", "\\\\.\\COM3x"},
                    PortNameCase{"\\\\.\\COM-1", "\\\\.\\COM-1"},
                    PortNameCase{"\\\\.\\COM99999999999", "\\\\.\\COM99999999999"}, PortNameCase{"COM3", "COM3"},
                    PortNameCase{"/dev/ttyUSB0", "/dev/ttyUSB0"}, PortNameCase{"/dev/pts/7", "/dev/pts/7"}));

// Both directions agree: every port number that has a tty comes back from it.
TEST(PortNumbers, MapToTheirTtyAndBack) {
    // Ports 10 and 11 give ttyS9 and ttyS10, where the digit count of the tty changes.
    for (const int port : {1, 2, 10, 11, MAX_PORT_NUMBER}) {
        const std::optional<std::string> tty = TtyOfPortNumber(port, "/root/dev");
        // Stops the test here, since the next lines dereference the optional.
        ASSERT_TRUE(tty) << port;
        EXPECT_EQ(*tty, "/root/dev/ttyS" + std::to_string(port - 1));
        EXPECT_EQ(PortNumberOfTty(*tty, "/root/dev"), port);
    }
    EXPECT_EQ(TtyOfPortNumber(3), "/dev/ttyS2");
    for (const int port : {0, -1, MAX_PORT_NUMBER + 1}) {
        EXPECT_EQ(TtyOfPortNumber(port), std::nullopt) << port;
    }
}

TEST(PortNumbers, OnlyAPlainTtySPathHasOne) {
    // Only the spelling that the forward mapping produces is accepted, so ttyS01 is no second name
    // for ttyS1. ttyS999999 would be port 1000000, one past the last. The path under /root/dev
    // fails because the directory defaults to /dev.
    const std::string paths[] = {"/dev/ttyS",    "/dev/ttyS01", "/dev/ttyS+1",     "/dev/ttyS-1",
                                 "/dev/ttyS1x",  "/dev/ttyS 1", "/dev/ttyS999999", "/dev/ttyS" + std::string(20, '9'),
                                 "/dev/ttyUSB0", "ttyS0",       "/root/dev/ttyS0", "/dev/serial/by-id/ttyS0"};
    for (const std::string& path : paths) {
        EXPECT_EQ(PortNumberOfTty(path), std::nullopt) << path;
    }
    EXPECT_EQ(PortNumberOfTty("/dev/ttyS0"), 1);
}

}  // namespace
}  // namespace platform
