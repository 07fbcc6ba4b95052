// The serial link over a scripted port: what an exchange does when the port
// fails it.

#include "transport/serial_link.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/commands.h"
#include "protocol/frame.h"
#include "scripted_serial_backend.h"

namespace tavro {
namespace {

using testing_support::ScriptedSerialBackend;

class NullSink final : public PenDataSink {
public:
    void Keep(const uint8_t*, int) override {}
};

// A write that fails ends the exchange at once: no reply is waited for, and
// the next command is not held back by the pad's spacing.
TEST(SerialLinkFailures, FailedWriteWaitsForNoReply) {
    struct Case {
        const char* name;
        int write_result;
    };
    const Case cases[] = {{"write failed", -1}, {"write cut short", 3}};
    for (const Case& c : cases) {
        ScriptedSerialBackend port;
        SerialLink link(port);
        ASSERT_EQ(link.Open("\\\\.\\COM1/baud=9600/parity=N/stop=1/data=8", nullptr, LineTiming(9600, 8, 'N', 1)),
                  platform::IoStatus::Completed);
        uint8_t frame[LONGEST_COMMAND_FRAME] = {};
        std::copy(CMD_CLEAR_SIGNATURE.begin(), CMD_CLEAR_SIGNATURE.end(), frame);
        const int length = BuildFrame(frame, static_cast<int>(CMD_CLEAR_SIGNATURE.size()));
        uint8_t reply[REPLY_BUFFER_SIZE];
        NullSink pen_data;
        const platform::WakeSignal never_set;

        port.FailNextWrite(c.write_result);
        const int reads_before = port.ReadCalls();
        const platform::IoResult failed =
            link.Exchange(frame, length, reply, REPLY_BUFFER_SIZE, ExchangeKind::Command, pen_data, never_set);
        EXPECT_EQ(failed.status, platform::IoStatus::Failed) << c.name;
        EXPECT_EQ(failed.count, 0) << c.name;
        // The line is read once before the write, for what came meanwhile.
        EXPECT_EQ(port.ReadCalls() - reads_before, 1) << c.name << ": no read after the failed write";

        port.SetResponder([](ScriptedSerialBackend& backend, const std::vector<uint8_t>&) {
            backend.QueueRead(testing_support::AckReply());
        });
        const int reads_before_next = port.ReadCalls();
        const platform::IoResult answered =
            link.Exchange(frame, length, reply, REPLY_BUFFER_SIZE, ExchangeKind::Command, pen_data, never_set);
        EXPECT_EQ(answered.status, platform::IoStatus::Completed) << c.name;
        EXPECT_EQ(port.ReadCalls() - reads_before_next, 2)
            << c.name << ": one read before the write, one for the reply; no spacing after a frame that never went";
        link.Close();
    }
}

}  // namespace
}  // namespace tavro
