// A capture's life: each has a generation of its own, is active until ended,
// and its loop runs on the thread that began it until the loop finishes.

#include "api/capture_life.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using tavro::CaptureLife;

TEST(CaptureLife, ACaptureIsCurrentFromItsBeginUntilItEnds) {
    // Begin, End and LoopFinished are separate steps. End takes the generation back to 0 at once,
    // while LoopRunning stays true until LoopFinished, so code that waits for delivery to stop
    // cannot go by the generation.
    CaptureLife capture;
    EXPECT_FALSE(capture.Active());
    EXPECT_EQ(capture.ActiveGeneration(), 0U);
    const uint64_t generation = capture.Begin();
    EXPECT_NE(generation, 0U);
    EXPECT_TRUE(capture.IsCurrent(generation));
    EXPECT_EQ(capture.ActiveGeneration(), generation);
    capture.End();
    EXPECT_FALSE(capture.IsCurrent(generation));
    EXPECT_EQ(capture.ActiveGeneration(), 0U);
    EXPECT_TRUE(capture.LoopRunning()) << "the loop still delivers";
    capture.LoopFinished();
    EXPECT_FALSE(capture.LoopRunning());
}

TEST(CaptureLife, EachCaptureHasAGenerationOfItsOwn) {
    CaptureLife capture;
    const uint64_t first = capture.Begin();
    capture.End();
    capture.LoopFinished();
    const uint64_t second = capture.Begin();
    EXPECT_NE(first, second);
    // An old generation stays stale even while a later capture is active, so a holder of the first
    // number cannot mistake the second capture for its own.
    EXPECT_FALSE(capture.IsCurrent(first));
    EXPECT_TRUE(capture.IsCurrent(second));
}

TEST(CaptureLife, TheLoopRunsOnTheThreadThatBeganIt) {
    CaptureLife capture;
    EXPECT_FALSE(capture.OnLoopThread());
    capture.Begin();
    EXPECT_TRUE(capture.OnLoopThread());
    // Starts as true so that only the other thread's answer can make it false; the join orders
    // that write before the read below.
    bool elsewhere = true;
    std::thread([&] { elsewhere = capture.OnLoopThread(); }).join();
    EXPECT_FALSE(elsewhere);
    capture.End();
    EXPECT_TRUE(capture.OnLoopThread()) << "an ended capture's loop runs on";
    capture.LoopFinished();
    EXPECT_FALSE(capture.OnLoopThread());
}

}  // namespace
