// The link handed from thread to thread during a capture's life: a close
// before waiting commands, the loop's reads only while nobody waits, the pen
// data a command met delivered before the next read, and an ended capture's
// loop waiting for the commands that met it.

#include "api/link_arbiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using tavro::LinkArbiter;
using tavro::LinkTurn;

// How long a waiting thread may take to get what it waits for, on a busy
// machine; reaching it is a failure.
constexpr auto GENEROUS = std::chrono::seconds(10);

bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + GENEROUS;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Begins a capture as a start does: on the calling thread, which then runs
// its loop, while it holds the link.
uint64_t BeginCapture(LinkArbiter& arbiter) {
    const LinkTurn turn(arbiter, LinkTurn::Kind::Command);
    return arbiter.BeginCapture();
}

std::vector<uint8_t> TakePenData(LinkArbiter& arbiter) {
    std::vector<uint8_t> piece(tavro::MAX_PEN_MESSAGE);
    piece.resize(static_cast<size_t>(arbiter.TakePenData(piece.data())));
    return piece;
}

const std::vector<uint8_t> PEN_DATA = {0x90, 0x01, 0x02, 0x03, 0x04};

TEST(LinkArbiter, ACloseGoesBeforeACommandThatWaits) {
    LinkArbiter arbiter;
    std::mutex order_mutex;
    std::vector<std::string> order;
    const auto note = [&](const char* who) {
        const std::lock_guard<std::mutex> lock(order_mutex);
        order.emplace_back(who);
    };
    std::thread command;
    std::thread close;
    {
        const LinkTurn held(arbiter, LinkTurn::Kind::Command);
        command = std::thread([&] {
            const LinkTurn turn(arbiter, LinkTurn::Kind::Command);
            note("command");
        });
        close = std::thread([&] {
            const LinkTurn turn(arbiter, LinkTurn::Kind::Close);
            note("close");
        });
        EXPECT_TRUE(WaitUntil([&] { return arbiter.CloseWake().IsSet(); })) << "the close never asked";
    }
    command.join();
    close.join();
    EXPECT_EQ(order, (std::vector<std::string>{"close", "command"}));
    EXPECT_FALSE(arbiter.CloseWake().IsSet());
    EXPECT_FALSE(arbiter.CaptureWake().IsSet());
}

TEST(LinkArbiter, TheLoopGivesWayToACommandAndDeliversWhatItMetFirst) {
    LinkArbiter arbiter;
    const uint64_t generation = BeginCapture(arbiter);
    if (!arbiter.AcquireForCapture(generation)) {
        ADD_FAILURE() << "the loop got no turn with the link free";
        return;
    }
    std::atomic<bool> command_held{false};
    std::thread command([&] {
        const LinkTurn turn(arbiter, LinkTurn::Kind::Command);
        command_held.store(true);
        arbiter.Keep(PEN_DATA.data(), static_cast<int>(PEN_DATA.size()));
    });
    {
        const LinkTurn read(arbiter, std::adopt_lock);
        EXPECT_TRUE(WaitUntil([&] { return arbiter.CaptureWake().IsSet(); })) << "the read was not cut short";
        EXPECT_FALSE(command_held.load()) << "the command took the link from the loop";
    }
    if (arbiter.AcquireForCapture(generation)) {
        arbiter.Release();
        ADD_FAILURE() << "a read before the pen data the command met";
    }
    EXPECT_TRUE(arbiter.CaptureCurrent(generation));
    EXPECT_EQ(TakePenData(arbiter), PEN_DATA);
    command.join();
    EXPECT_TRUE(command_held.load());
    if (!arbiter.AcquireForCapture(generation)) {
        ADD_FAILURE() << "the loop got no turn once the command was done";
        return;
    }
    EXPECT_FALSE(arbiter.CaptureWake().IsSet());
    arbiter.Release();
    arbiter.EndCapture();
    arbiter.LoopFinished();
}

TEST(LinkArbiter, ANewStartWaitsUntilTheEndedCapturesLoopFinished) {
    LinkArbiter arbiter;
    const uint64_t generation = BeginCapture(arbiter);
    arbiter.EndCapture();
    std::atomic<bool> start_went_on{false};
    std::thread start([&] {
        arbiter.WaitForLoopOf(generation);
        start_went_on.store(true);
    });
    EXPECT_FALSE(arbiter.CaptureCurrent(generation));
    if (arbiter.AcquireForCapture(generation)) {
        arbiter.Release();
        ADD_FAILURE() << "an ended capture's loop read on";
    }
    EXPECT_TRUE(arbiter.OnLoopThread());
    EXPECT_FALSE(start_went_on.load()) << "the loop still delivers";
    {
        const LinkTurn turn(arbiter, LinkTurn::Kind::Command);
        EXPECT_EQ(arbiter.RunningLoop(), generation);
    }
    arbiter.LoopFinished();
    start.join();
    EXPECT_TRUE(start_went_on.load());
    EXPECT_FALSE(arbiter.OnLoopThread());
    const LinkTurn turn(arbiter, LinkTurn::Kind::Command);
    EXPECT_EQ(arbiter.RunningLoop(), 0u);
}

// A start waits for the loop of the capture it ended, not for one that
// another start began after that loop finished, and ends nothing.
TEST(LinkArbiter, AStartDoesNotWaitForALaterCapturesLoop) {
    LinkArbiter arbiter;
    const uint64_t ended = BeginCapture(arbiter);
    arbiter.EndCapture();
    arbiter.LoopFinished();
    const uint64_t later = BeginCapture(arbiter);
    std::atomic<bool> start_went_on{false};
    std::thread start([&] {
        arbiter.WaitForLoopOf(ended);
        start_went_on.store(true);
    });
    EXPECT_TRUE(WaitUntil([&] { return start_went_on.load(); })) << "the start waited for the later capture's loop";
    EXPECT_TRUE(arbiter.CaptureCurrent(later)) << "waiting for the loop ended the later capture";
    {
        const LinkTurn turn(arbiter, LinkTurn::Kind::Command);
        EXPECT_EQ(arbiter.RunningLoop(), later);
    }
    arbiter.EndCapture();
    arbiter.LoopFinished();
    start.join();
}

TEST(LinkArbiter, AnEndedCapturesLoopWaitsForTheCommandThatMetIt) {
    LinkArbiter arbiter;
    const uint64_t generation = BeginCapture(arbiter);
    std::atomic<bool> command_held{false};
    std::atomic<bool> command_may_end{false};
    std::thread command([&] {
        const LinkTurn turn(arbiter, LinkTurn::Kind::Command);
        command_held.store(true);
        WaitUntil([&] { return command_may_end.load(); });
        arbiter.Keep(PEN_DATA.data(), static_cast<int>(PEN_DATA.size()));
    });
    ASSERT_TRUE(WaitUntil([&] { return command_held.load(); }));
    arbiter.EndCapture();
    std::atomic<bool> loop_went_on{false};
    std::thread loop_end([&] {
        arbiter.WaitForCommandsOf(generation);
        loop_went_on.store(true);
    });
    EXPECT_FALSE(loop_went_on.load());
    command_may_end.store(true);
    command.join();
    loop_end.join();
    EXPECT_EQ(TakePenData(arbiter), PEN_DATA) << "the command's pen data was kept before the loop went on";
    // A command that took the link after the end holds up no loop.
    {
        const LinkTurn turn(arbiter, LinkTurn::Kind::Command);
        arbiter.WaitForCommandsOf(generation);
    }
    arbiter.LoopFinished();
}

// A command counts as wanting the link until it gave it up.
TEST(LinkArbiter, APauseEndsWhileSomeoneWantsTheLinkOrWhenTheCaptureEnds) {
    LinkArbiter arbiter;
    const uint64_t generation = BeginCapture(arbiter);
    std::atomic<bool> command_held{false};
    std::atomic<bool> paused{false};
    std::thread command([&] {
        const LinkTurn turn(arbiter, LinkTurn::Kind::Command);
        command_held.store(true);
        WaitUntil([&] { return paused.load(); });
    });
    ASSERT_TRUE(WaitUntil([&] { return command_held.load(); }));
    const auto start = std::chrono::steady_clock::now();
    arbiter.PauseCapture(generation, std::chrono::minutes(10));
    paused.store(true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(5));
    command.join();
    std::thread end([&] { arbiter.EndCapture(); });
    arbiter.PauseCapture(generation, std::chrono::minutes(10));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(5));
    end.join();
    arbiter.LoopFinished();
}

// A command that asks for the link while a pause waits ends the pause, as
// one that held it before the pause began does. The pause gets time to
// begin waiting first: had the command asked before, the pause would end
// at once whether or not the ask woke it.
TEST(LinkArbiter, APauseEndsWhenACommandAsksForTheLinkDuringIt) {
    LinkArbiter arbiter;
    const uint64_t generation = BeginCapture(arbiter);
    std::atomic<bool> pause_ended{false};
    std::thread pause([&] {
        arbiter.PauseCapture(generation, std::chrono::minutes(10));
        pause_ended.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        const LinkTurn turn(arbiter, LinkTurn::Kind::Command);
        EXPECT_TRUE(WaitUntil([&] { return pause_ended.load(); })) << "the pause slept on while a command asked";
    }
    // Ends a pause that slept on, so that a failure ends too.
    arbiter.EndCapture();
    pause.join();
    arbiter.LoopFinished();
}

}  // namespace
