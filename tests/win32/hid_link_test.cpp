// The driver DLL's USB HID link under wine, where no HID device is present:
// the search through the device setup API finds nothing, and the open fails
// at once and holds nothing.

#include <gtest/gtest.h>

#include <chrono>

#include "driver_under_test.h"

namespace {

using std::chrono::milliseconds;

constexpr const char* HID_CONFIG = R"(<?xml version="1.0"?><Interface><USBHID VID="1A2B" PID="3C4D"/></Interface>)";
// Generous: the search itself takes milliseconds.
constexpr milliseconds OPEN_BOUND{2000};

TEST(HidLink, OpenWithoutAPadFailsPromptlyAndHoldsNothing) {
    win32_test::DriverUnderTest driver(HID_CONFIG);
    ASSERT_TRUE(driver.Loaded()) << "cannot load " << driver.Path();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(driver->pay_open(nullptr, "USBHID"), RESULT_FAILURE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, OPEN_BOUND);
    EXPECT_EQ(driver->clear_signature(), RESULT_NOT_OPEN);
    EXPECT_EQ(driver->pay_close(), RESULT_FAILURE);
}

}  // namespace
