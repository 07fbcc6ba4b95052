// The serial line drops in the middle of an exchange, and a new one takes
// its place. The test plays the pad on pseudo-terminals: it answers the
// open, takes the next command and hangs up without answering it.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "config_file.h"
#include "pty_pair.h"
#include "replug_fixture.h"
#include "scripted_serial_backend.h"
#include "tavro_opos.h"

namespace {

using driver_loader::DriverExports;
using fault_test::BOUND;
using testing_support::ConfigDirectory;
using fault_test::Replug;
using fault_test::WithinBound;

void PointConfigAt(const testing_support::ConfigDirectory& config, const serial_test::PtyPair& line) {
    config.Write(R"(<Interface><RS232 PortNumber="1" BaudRate="115200" ByteSize="8" )"
                 R"(StopBits="1" Parity="None" Device=")" +
                 line.SlavePath() + R"("/></Interface>)");
}

// What the driver writes next, once it has written something and then
// nothing for a moment; empty when it wrote nothing within the bound.
std::vector<uint8_t> NextWrite(serial_test::PtyPair& line) {
    const auto deadline = std::chrono::steady_clock::now() + BOUND;
    std::vector<uint8_t> written;
    while (written.empty() && std::chrono::steady_clock::now() < deadline) {
        written = line.Receive(20);
    }
    return written;
}

// Opens the driver on the line, answering its version request.
TavroResultCode OpenAnswered(const DriverExports& driver, const testing_support::ConfigDirectory& config,
                             serial_test::PtyPair& line) {
    PointConfigAt(config, line);
    auto opened = std::async(std::launch::async, [&driver] { return driver.pay_open(nullptr, "RS232"); });
    if (NextWrite(line).empty()) {
        ADD_FAILURE() << "no version request";
    }
    line.Send(testing_support::AckReply({'T', 'V', '1'}));
    return opened.get();
}

TEST_F(Replug, SerialLineDropsDuringAnExchangeAndTheNewPortOpens) {
    {
        serial_test::PtyPair line;
        ASSERT_TRUE(line.IsOpen());
        ASSERT_EQ(OpenAnswered(driver, config_directory, line), RESULT_SUCCESS);

        auto cleared = std::async(std::launch::async, driver.clear_signature);
        ASSERT_FALSE(NextWrite(line).empty());
        line.CloseMaster();
        ASSERT_EQ(cleared.wait_for(BOUND), std::future_status::ready);
        EXPECT_EQ(cleared.get(), RESULT_FAILURE);
        EXPECT_EQ(WithinBound(driver.clear_signature), RESULT_FAILURE);

        serial_test::PtyPair replugged;
        ASSERT_TRUE(replugged.IsOpen());
        EXPECT_EQ(OpenAnswered(driver, config_directory, replugged), RESULT_SUCCESS);
        auto cleared_again = std::async(std::launch::async, driver.clear_signature);
        EXPECT_FALSE(NextWrite(replugged).empty());
        replugged.Send(testing_support::AckReply());
        EXPECT_EQ(cleared_again.get(), RESULT_SUCCESS);
        EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
    }
    ExpectNothingLeft();
}

}  // namespace
