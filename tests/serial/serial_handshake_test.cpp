// The bytes of the open handshake, as a pad on the other end of the line
// sees them.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "driver_copy.h"
#include "pad_model.h"
#include "pty_pair.h"

namespace serial_test {
namespace {

TEST(SerialHandshakeTest, SendsVersionRequestFrameAndAcceptsVersion) {
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    DriverCopy driver;
    ASSERT_TRUE(driver.WriteSerialConfig(pty.SlavePath(), 9600));
    ASSERT_TRUE(driver.Load());

    std::vector<uint8_t> request;
    std::thread pad([&pty, &request] {
        request = pty.Receive(30);
        pty.Send(padsim::MakeFrame({0x06, 'V', '2'}));
    });
    EXPECT_EQ(driver.pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    pad.join();
    EXPECT_EQ(request, std::vector<uint8_t>({0x02, 0x03, 0x00, 0x78, 0x46, 0x01, 0x3F, 0xBF, 0x03}));
    EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
}

}  // namespace
}  // namespace serial_test
