// Who holds the link and who goes next: commands in the order they asked, a
// close before them, the capture loop only while nobody waits.

#include "api/turn_queue.h"

#include <gtest/gtest.h>

namespace {

using tavro::TurnQueue;

// Steps a TurnQueue through its states on one thread; it answers who may go. A command takes a
// ticket, asks whether it may go, is given the link and releases it, which lets the next ticket
// through. A close announces itself and is served ahead of the tickets, and the capture loop may
// read only while the link is free and neither of them waits.
TEST(TurnQueue, CommandsGoInTheOrderTheyAsked) {
    TurnQueue turns;
    const uint64_t first = turns.TakeTicket();
    const uint64_t second = turns.TakeTicket();
    EXPECT_FALSE(turns.CommandMayGo(second));
    ASSERT_TRUE(turns.CommandMayGo(first));
    turns.GiveToCommand(0);
    EXPECT_FALSE(turns.CommandMayGo(second)) << "the link is held";
    turns.Release();
    EXPECT_TRUE(turns.CommandMayGo(second));
    turns.GiveToCommand(0);
    turns.Release();
    // Both tickets have been served, so none is left waiting.
    EXPECT_FALSE(turns.SomeoneWaits());
}

TEST(TurnQueue, ACloseGoesBeforeWaitingCommands) {
    TurnQueue turns;
    const uint64_t command = turns.TakeTicket();
    turns.CloseAsks();
    EXPECT_TRUE(turns.CloseWaits());
    EXPECT_FALSE(turns.CommandMayGo(command));
    ASSERT_TRUE(turns.Free());
    turns.GiveToClose();
    // A close that has been given the link no longer waits but holds it, and that now keeps the
    // command back.
    EXPECT_FALSE(turns.CloseWaits());
    EXPECT_FALSE(turns.Free());
    EXPECT_FALSE(turns.CommandMayGo(command));
    turns.Release();
    EXPECT_TRUE(turns.CommandMayGo(command)) << "a close serves no ticket";
}

TEST(TurnQueue, TheCaptureReadsOnlyWhileNobodyHoldsOrWaits) {
    TurnQueue turns;
    EXPECT_TRUE(turns.CaptureMayRead());
    turns.GiveToCapture(1);
    EXPECT_FALSE(turns.CaptureMayRead()) << "the loop holds the link";
    const uint64_t ticket = turns.TakeTicket();
    turns.Release();
    EXPECT_FALSE(turns.CaptureMayRead()) << "a command waits";
    ASSERT_TRUE(turns.CommandMayGo(ticket));
    turns.GiveToCommand(1);
    turns.Release();
    EXPECT_TRUE(turns.CaptureMayRead());
    turns.CloseAsks();
    EXPECT_FALSE(turns.CaptureMayRead()) << "a close waits";
}

// The loop of an ended capture waits only for the commands that met it.
TEST(TurnQueue, TellsACommandThatMetTheCapture) {
    TurnQueue turns;
    // The ticket's value is not needed, but a command's turn uses one up, so it is taken first.
    turns.TakeTicket();
    turns.GiveToCommand(3);
    EXPECT_TRUE(turns.CommandOfCaptureHolds(3));
    EXPECT_FALSE(turns.CommandOfCaptureHolds(2));
    turns.Release();
    EXPECT_FALSE(turns.CommandOfCaptureHolds(3));
    turns.GiveToCapture(3);
    // The number 3 matches, but it was given with GiveToCapture, so the kind of holder counts too.
    EXPECT_FALSE(turns.CommandOfCaptureHolds(3)) << "the loop is no command";
    turns.Release();
    turns.CloseAsks();
    turns.GiveToClose();
    // 0 is also a number commands can be given, as in the first test, so a close holding the link
    // must not pass for one of them.
    EXPECT_FALSE(turns.CommandOfCaptureHolds(0));
}

}  // namespace
