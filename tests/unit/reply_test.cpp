/*
 * Checks how a pad's reply is judged: first whether it counts as accepted, then which result code
 * a refusal gives. Both functions take the reply with a byte count, and the tests vary the two
 * apart from each other. Acceptance looks at the count and byte 3, the refusal mapping at byte 4.
 * Tables hold the cases, so a new rule needs a new row.
 */
#include <gtest/gtest.h>

#include <vector>

#include "protocol/reply.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct AcceptCase {
    Bytes reply;
    int threshold;
    bool accepted;
};

TEST(ReplyAccepted, JudgesCountThenStatusByte) {
    // The count must exceed the threshold: 7 bytes pass a threshold of 6, and 6 bytes do not. Byte
    // 3 must also be there and be 0x06, so 3 bytes fail even at threshold 0.
    const AcceptCase cases[] = {
        {{0x02, 0x01, 0x00, 0x06, 0x06, 0x06, 0x03}, 6, true},  // ack with an empty text
        {{0x02, 0x01, 0x00, 0x06, 0x06, 0x06}, 6, false},       // too short for a version
        {{0x02, 0x01, 0x00, 0x06, 0x06, 0x06}, 0, true},        // enough for a signature command
        {{0x02, 0x01, 0x00, 0x06}, 0, true},
        {{0x02, 0x01, 0x00}, 0, false},
        {{0x06}, 0, false},
        {{0x02, 0x02, 0x00, 0x15, 0xE1, 0x00, 0x00, 0x03}, 0, false},
        {{0x00, 0x00, 0x00, 0x06, 0x00, 0xBA, 0xD0, 0x00}, 6, true},  // damaged framing is not examined
    };
    for (const AcceptCase& c : cases) {
        EXPECT_EQ(tavro::ReplyAccepted(c.reply.data(), static_cast<int>(c.reply.size()), c.threshold), c.accepted)
            << "reply of " << c.reply.size() << " bytes, threshold " << c.threshold;
    }
}

TEST(ReplyAccepted, NoReplyIsNotAccepted) {
    // Byte 3 holds 0x06, so only the count can cause the refusal.
    const uint8_t reply[8] = {0x02, 0x01, 0x00, 0x06};
    EXPECT_FALSE(tavro::ReplyAccepted(reply, 0, 0));
    EXPECT_FALSE(tavro::ReplyAccepted(reply, -1, 0));
}

struct RefusalCase {
    uint8_t pad_code;
    TavroResultCode result;
};

class RefusalMap : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalMap, MapsByteFour) {
    const uint8_t reply[] = {0x02, 0x02, 0x00, 0x15, GetParam().pad_code, 0x00, 0x00, 0x03};
    EXPECT_EQ(tavro::MapDeviceStatus(reply, sizeof reply), GetParam().result);
}

// Some codes share a result, such as 0x6A and 0xEE with 101. The rows that expect 0 are codes
// without a result of their own.
INSTANTIATE_TEST_SUITE_P(WholeTable, RefusalMap,
                         testing::Values(RefusalCase{0xE1, 99}, RefusalCase{0xEC, 100}, RefusalCase{0x6A, 101},
                                         RefusalCase{0xEE, 101}, RefusalCase{0xC1, 102}, RefusalCase{0xED, 102},
                                         RefusalCase{0x81, 103}, RefusalCase{0xE8, 104}, RefusalCase{0x18, 105},
                                         RefusalCase{0x19, 106}, RefusalCase{0x03, 107}, RefusalCase{0x04, 108},
                                         RefusalCase{0x05, 109}, RefusalCase{0x0D, 110}, RefusalCase{0x00, 0},
                                         RefusalCase{0x02, 0}, RefusalCase{0x06, 0}, RefusalCase{0xEF, 0},
                                         RefusalCase{0xFF, 0}));

TEST(MapDeviceStatus, FewerThanFiveBytesGiveFailure) {
    const uint8_t reply[] = {0x02, 0x02, 0x00, 0x15, 0xE1};
    // The array really holds five bytes, so a count of 4 tests the limit itself: the code at index
    // 4 is there but must not be used.
    for (int count = -1; count < 5; ++count) {
        EXPECT_EQ(tavro::MapDeviceStatus(reply, count), RESULT_FAILURE) << count;
    }
    EXPECT_EQ(tavro::MapDeviceStatus(reply, 5), RESULT_PAD_E1);
}

}  // namespace
