#include "process_resources.h"

#include <time.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace fault_test {
namespace {

int EntriesOf(const char* directory) {
    const std::filesystem::directory_iterator entries(directory);
    return static_cast<int>(std::distance(begin(entries), end(entries)));
}

// Whether a task of this process still runs: a thread that has just ended
// stays listed for a moment, as a zombie or dead task, after its join.
bool TaskRuns(const std::filesystem::path& task) {
    std::ifstream stat_file(task / "stat");
    std::string stat;
    std::getline(stat_file, stat);
    // The state follows the command name, which ends with the last ')'.
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= stat.size()) {
        return false;
    }
    const char state = stat[name_end + 2];
    return state != 'Z' && state != 'X';
}

double Seconds(const timespec& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

int RunningTasks() {
    int running = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        running += TaskRuns(task.path()) ? 1 : 0;
    }
    return running;
}

}  // namespace

int ThreadCount() {
    // ThreadSanitizer starts a thread of its own along with the program's
    // first: one thread made and joined first keeps it out of the difference.
    static const bool runtime_settled = [] {
        std::thread([] {}).join();
        return true;
    }();
    static_cast<void>(runtime_settled);
    // A thread joined a moment ago may still be leaving the list: the count
    // is taken once two readings a millisecond apart agree.
    constexpr int MOST_READINGS = 200;
    int count = RunningTasks();
    for (int reading = 0; reading < MOST_READINGS; ++reading) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int again = RunningTasks();
        if (again == count) {
            break;
        }
        count = again;
    }
    return count;
}

// The iterator holds one descriptor open on the directory while it counts.
int OpenDescriptorCount() { return EntriesOf("/proc/self/fd") - 1; }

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
