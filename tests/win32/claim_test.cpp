// The machine-wide claim on Windows across wine processes: one holder at a
// time, the claim dropped when its holder releases it or is killed, also
// while other processes wait for it, and kept by its process when the
// thread that took it ends.
//
// The program plays the other processes too:
//   --hold NAME          takes the claim, says "holding", releases it on
//                        the line "release" and says "released";
//   --wait NAME TIMEOUT  says "waiting", tries for TIMEOUT ms, says "taken"
//                        (exit code 0) or "refused" (1);
//   --keep-event NAME    opens the claim's event for waiting only, as any
//                        process may, says "keeping" and keeps it;
//   --plant-event NAME   makes the claim's event unsignalled before any
//                        holder, says "keeping" and keeps it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "child_process.h"
#include "platform/claim.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using win32_test::ChildProcess;

constexpr int CLAIM_TIMEOUT_MS = 200;
// Generous bounds on what takes milliseconds.
constexpr milliseconds PROMPT{1000};
constexpr DWORD EXIT_BOUND_MS = 10000;

void Say(const char* line) { std::cout << line << std::endl; }

int HoldClaim(const char* name) {
    platform::ProcessClaim claim;
    if (!claim.Acquire(name, CLAIM_TIMEOUT_MS)) {
        Say("refused");
        return 1;
    }
    Say("holding");
    std::string line;
    while (std::getline(std::cin, line) && line != "release") {
    }
    claim.Release();
    Say("released");
    return 0;
}

int WaitForClaim(const char* name, int timeout_ms) {
    platform::ProcessClaim claim;
    Say("waiting");
    const bool taken = claim.Acquire(name, timeout_ms);
    Say(taken ? "taken" : "refused");
    return taken ? 0 : 1;
}

// Keeps a handle to the event, with no claim of its own, until killed.
int KeepEvent(const char* name, bool plant) {
    const HANDLE event = plant ? CreateEventA(nullptr, FALSE, FALSE, name) : OpenEventA(SYNCHRONIZE, FALSE, name);
    if (event == nullptr) {
        Say("no event");
        return 1;
    }
    Say("keeping");
    Sleep(INFINITE);
    return 0;
}

// A claim name of this test's own, apart from other tests running beside it.
std::string UniqueName() {
    static int made = 0;
    return "TavroClaimTest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made);
}

class Claim : public testing::Test {
protected:
    const std::string name = UniqueName();

    // A holder that has the claim.
    std::unique_ptr<ChildProcess> StartHolder() {
        auto holder = std::make_unique<ChildProcess>("--hold " + name);
        EXPECT_TRUE(holder->Started());
        EXPECT_EQ(holder->ReadLine(), "holding");
        return holder;
    }
};

TEST_F(Claim, HeldClaimIsRefusedToAnotherProcessAfterItsWait) {
    const auto holder = StartHolder();
    platform::ProcessClaim claim;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(claim.Acquire(name.c_str(), CLAIM_TIMEOUT_MS));
    const auto took = Clock::now() - start;
    EXPECT_GE(took, milliseconds(CLAIM_TIMEOUT_MS));
    EXPECT_LT(took, milliseconds(CLAIM_TIMEOUT_MS) + PROMPT);
    EXPECT_FALSE(claim.Held());
}

TEST_F(Claim, ReleasedClaimGoesToTheNextProcess) {
    const auto holder = StartHolder();
    holder->WriteLine("release");
    EXPECT_EQ(holder->ReadLine(), "released");
    platform::ProcessClaim claim;
    EXPECT_TRUE(claim.Acquire(name.c_str(), CLAIM_TIMEOUT_MS));
    EXPECT_EQ(holder->WaitForExit(EXIT_BOUND_MS), 0);
}

TEST_F(Claim, KilledHolderDropsTheClaim) {
    const auto holder = StartHolder();
    holder->Kill();
    platform::ProcessClaim claim;
    EXPECT_TRUE(claim.Acquire(name.c_str(), CLAIM_TIMEOUT_MS));
}

// Processes that wait have the claim's objects open while the holder dies:
// that must not keep the dead holder's claim alive. Each waiter takes it in
// turn, the second once the first has ended.
TEST_F(Claim, KilledHolderDropsTheClaimForProcessesWaitingForIt) {
    const auto holder = StartHolder();
    ChildProcess first("--wait " + name + " 5000");
    ChildProcess second("--wait " + name + " 5000");
    ASSERT_EQ(first.ReadLine(), "waiting");
    ASSERT_EQ(second.ReadLine(), "waiting");
    holder->Kill();
    EXPECT_EQ(first.ReadLine(), "taken");
    EXPECT_EQ(second.ReadLine(), "taken");
    EXPECT_EQ(first.WaitForExit(EXIT_BOUND_MS), 0);
    EXPECT_EQ(second.WaitForExit(EXIT_BOUND_MS), 0);
}

// Only the owner of the pipe is a live holder: a process that merely keeps
// the event open, or made it unsignalled before anyone held the claim,
// does not keep the claim from the next process.
TEST_F(Claim, AHandleToTheEventDoesNotKeepAKilledHoldersClaim) {
    const auto holder = StartHolder();
    ChildProcess keeper("--keep-event " + name);
    ASSERT_EQ(keeper.ReadLine(), "keeping");
    holder->Kill();
    platform::ProcessClaim claim;
    EXPECT_TRUE(claim.Acquire(name.c_str(), CLAIM_TIMEOUT_MS));
    keeper.Kill();
}

TEST_F(Claim, AnEventPlantedBeforeAnyHolderDoesNotBlockTheClaim) {
    ChildProcess planter("--plant-event " + name);
    ASSERT_EQ(planter.ReadLine(), "keeping");
    platform::ProcessClaim claim;
    EXPECT_TRUE(claim.Acquire(name.c_str(), CLAIM_TIMEOUT_MS));
    ChildProcess refused("--wait " + name + " " + std::to_string(CLAIM_TIMEOUT_MS));
    EXPECT_EQ(refused.WaitForExit(EXIT_BOUND_MS), 1);
    planter.Kill();
}

// The claim belongs to the process: a Java thread that opened the pad may
// end long before another thread closes it.
TEST_F(Claim, ClaimOutlivesTheThreadThatTookIt) {
    platform::ProcessClaim claim;
    std::thread([&] { EXPECT_TRUE(claim.Acquire(name.c_str(), CLAIM_TIMEOUT_MS)); }).join();
    ChildProcess refused("--wait " + name + " " + std::to_string(CLAIM_TIMEOUT_MS));
    EXPECT_EQ(refused.WaitForExit(EXIT_BOUND_MS), 1);
    claim.Release();
    ChildProcess taken("--wait " + name + " " + std::to_string(CLAIM_TIMEOUT_MS));
    EXPECT_EQ(taken.WaitForExit(EXIT_BOUND_MS), 0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string role = argc > 2 ? argv[1] : "";
    if (role == "--hold") {
        return HoldClaim(argv[2]);
    }
    if (role == "--keep-event" || role == "--plant-event") {
        return KeepEvent(argv[2], role == "--plant-event");
    }
    if (role == "--wait" && argc > 3) {
        return WaitForClaim(argv[2], std::atoi(argv[3]));
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
