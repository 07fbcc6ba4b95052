// The latency the C++ wrapper adds between the driver's callback and the
// caller's handler, at 200 reports a second from the paced stand-in driver:
// median and p99 of a plain C callback (the floor) and of the wrapper's
// points handler. Prints; not a test. Argument: the number of reports
// (default 2000, 10 s).

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tavro_opos.hpp"

extern "C" int64_t TavroBench_LastCallbackNs(void);

namespace {

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Latencies in ns, taken on the capture thread, waited for on the main one.
class Samples {
public:
    explicit Samples(size_t count) : wanted(count) { latencies.reserve(count); }
    // False once enough were taken.
    bool Add(int64_t latency) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (latencies.size() < wanted) {
            latencies.push_back(latency);
        }
        full.notify_all();
        return latencies.size() < wanted;
    }
    std::vector<int64_t> WaitUntilFull() {
        std::unique_lock<std::mutex> lock(mutex);
        full.wait(lock, [&] { return latencies.size() >= wanted; });
        return latencies;
    }

private:
    const size_t wanted;
    std::mutex mutex;
    std::condition_variable full;
    std::vector<int64_t> latencies;
};

Samples* raw_samples = nullptr;

void TAVRO_CALL RawCallback(const uint8_t*, int32_t, int32_t) {
    if (!raw_samples->Add(NowNs() - TavroBench_LastCallbackNs())) {
        Tavro_ExitCapture();
    }
}

void Print(const char* what, std::vector<int64_t> latencies) {
    std::sort(latencies.begin(), latencies.end());
    const double median_us = static_cast<double>(latencies[latencies.size() / 2]) / 1000.0;
    const double p99_us = static_cast<double>(latencies[latencies.size() * 99 / 100]) / 1000.0;
    std::printf("%-34s median %8.2f us   p99 %8.2f us   (%zu reports at 200/s)\n", what, median_us, p99_us,
                latencies.size());
}

}  // namespace

int main(int argc, char** argv) {
    const size_t reports = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
    tavro::Pad pad(tavro::Link::UsbHid);

    Samples raw(reports);
    raw_samples = &raw;
    std::thread raw_capture([] { Tavro_StartCapture(RawCallback, 0); });
    Print("driver callback (C, the floor)", raw.WaitUntilFull());
    raw_capture.join();

    Samples wrapped(reports);
    {
        tavro::Capture capture(pad, [&](tavro::PenPoints) { wrapped.Add(NowNs() - TavroBench_LastCallbackNs()); });
        Print("C++ wrapper's points handler", wrapped.WaitUntilFull());
    }
    return 0;
}
