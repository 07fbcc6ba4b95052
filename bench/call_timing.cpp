#include "call_timing.h"

#include <algorithm>
#include <vector>

namespace {

double MedianMilliseconds(std::vector<Milliseconds> times) {
    std::sort(times.begin(), times.end());
    const size_t middle = times.size() / 2;
    return times.size() % 2 == 1 ? times[middle].count() : (times[middle - 1] + times[middle]).count() / 2;
}

}  // namespace

CallTimes TimeCalls(int calls, const std::function<TavroResultCode()>& call) {
    std::vector<Milliseconds> times;
    int failures = 0;
    for (int i = 0; i < calls; ++i) {
        const auto start = std::chrono::steady_clock::now();
        failures += call() == RESULT_SUCCESS ? 0 : 1;
        times.emplace_back(std::chrono::steady_clock::now() - start);
    }
    return {MedianMilliseconds(times), failures};
}
