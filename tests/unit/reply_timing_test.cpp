// How long an exchange reads the line before it writes: not before the
// command spacing allows, after a reply that was given up for as long as it
// may still take, and longer while bytes keep arriving, within a limit.

#include "transport/reply_timing.h"

#include <gtest/gtest.h>

namespace {

using tavro::LATE_REPLY_DRAIN;
using tavro::LATE_REPLY_DRAIN_LIMIT;
using tavro::LateReplyDrain;
using tavro::LinkClock;

TEST(LateReplyDrain, WithNoReplyOverdueItEndsWhenTheSpacingAllows) {
    const LinkClock::time_point earliest = LinkClock::now() + std::chrono::milliseconds(300);
    LateReplyDrain drain(false, earliest);
    EXPECT_EQ(drain.Until(), earliest);
    drain.BytesArrived();
    EXPECT_EQ(drain.Until(), earliest) << "bytes kept it open with no reply owed";
    EXPECT_TRUE(LateReplyDrain(false, LinkClock::now()).Over());
}

TEST(LateReplyDrain, AReplyOverdueIsWaitedForAndBytesKeepItOpenWithinTheLimit) {
    const LinkClock::time_point before = LinkClock::now();
    LateReplyDrain drain(true, before);
    EXPECT_GE(drain.Until(), before + LATE_REPLY_DRAIN);
    EXPECT_FALSE(drain.Over());
    const LinkClock::time_point later_spacing = before + 2 * LATE_REPLY_DRAIN;
    EXPECT_EQ(LateReplyDrain(true, later_spacing).Until(), later_spacing) << "the spacing ends later";
    for (int i = 0; i < 10; ++i) {
        const LinkClock::time_point arrival = LinkClock::now();
        drain.BytesArrived();
        EXPECT_GE(drain.Until(), std::min(arrival + LATE_REPLY_DRAIN, before + LATE_REPLY_DRAIN_LIMIT));
    }
    EXPECT_LE(drain.Until(), LinkClock::now() + LATE_REPLY_DRAIN_LIMIT);
}

}  // namespace
