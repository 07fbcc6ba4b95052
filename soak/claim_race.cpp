#include "claim_race.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/claim.h"

namespace soak {
namespace {

// Long enough for every other process to have its turns first.
constexpr int ACQUIRE_TIMEOUT_MS = 30'000;
constexpr auto HOLD_TIME = std::chrono::milliseconds(2);

// Shared by all the racing processes.
struct SharedCounts {
    std::atomic<int> holders;
    std::atomic<int> taken;
    std::atomic<int> failed;
    std::atomic<int> overlapping;
};

void Race(const std::string& name, int rounds, SharedCounts& counts) {
    for (int round = 0; round < rounds; ++round) {
        platform::ProcessClaim claim;
        if (!claim.Acquire(name.c_str(), ACQUIRE_TIMEOUT_MS)) {
            ++counts.failed;
            continue;
        }
        ++counts.taken;
        if (++counts.holders > 1) {
            ++counts.overlapping;
        }
        std::this_thread::sleep_for(HOLD_TIME);
        --counts.holders;
        claim.Release();
    }
}

}  // namespace

ClaimRaceResult RaceForClaim(int processes, int rounds_each) {
    void* memory = mmap(nullptr, sizeof(SharedCounts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return {0, processes * rounds_each, 0};
    }
    auto* counts = new (memory) SharedCounts{};
    // A name of this run's own, so that two soaks do not race each other,
    // in a claim directory of the soak's own when none is given.
    const std::string name = "Claim_SoakRace_" + std::to_string(getpid());
    char claim_directory[] = "/tmp/tavro-soak-claim-XXXXXX";
    const bool own_directory = getenv("TAVRO_CLAIM_DIR") == nullptr && mkdtemp(claim_directory) != nullptr;
    if (own_directory) {
        setenv("TAVRO_CLAIM_DIR", claim_directory, 1);
    }
    // Output still buffered here would be written again by each child.
    std::fflush(nullptr);
    std::vector<pid_t> children;
    for (int i = 0; i < processes; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            Race(name, rounds_each, *counts);
            _exit(0);
        }
        if (child < 0) {
            ++counts->failed;
        } else {
            children.push_back(child);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++counts->failed;
        }
    }
    const ClaimRaceResult result{counts->taken.load(), counts->failed.load(), counts->overlapping.load()};
    if (own_directory) {
        unsetenv("TAVRO_CLAIM_DIR");
        std::filesystem::remove_all(claim_directory);
    }
    counts->~SharedCounts();
    munmap(memory, sizeof(SharedCounts));
    return result;
}

}  // namespace soak
