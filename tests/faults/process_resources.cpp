#include "process_resources.h"

#include <time.h>

#include <filesystem>
#include <iterator>
#include <thread>

namespace fault_test {
namespace {

int EntriesOf(const char* directory) {
    const std::filesystem::directory_iterator entries(directory);
    return static_cast<int>(std::distance(begin(entries), end(entries)));
}

double Seconds(const timespec& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

}  // namespace

// The iterator holds one descriptor open on the directory while it counts.
int OpenDescriptorCount() { return EntriesOf("/proc/self/fd") - 1; }

int ThreadCount() {
    // ThreadSanitizer starts a thread of its own along with the program's
    // first: one thread made and joined first keeps it out of the difference.
    static const bool runtime_settled = [] {
        std::thread([] {}).join();
        return true;
    }();
    static_cast<void>(runtime_settled);
    return EntriesOf("/proc/self/task");
}

double CpuShareOver(pthread_t thread, std::chrono::milliseconds duration) {
    clockid_t clock = 0;
    if (pthread_getcpuclockid(thread, &clock) != 0) {
        return -1.0;
    }
    timespec cpu_before{};
    timespec cpu_after{};
    const auto wall_before = std::chrono::steady_clock::now();
    clock_gettime(clock, &cpu_before);
    // The measurement's own interval, not a wait for anything.
    std::this_thread::sleep_for(duration);
    clock_gettime(clock, &cpu_after);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_before;
    return (Seconds(cpu_after) - Seconds(cpu_before)) / wall.count();
}

}  // namespace fault_test
