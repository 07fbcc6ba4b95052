// tavro_serve_bench: the service of "tavro serve" between simulated pads
// and a page's stand-in, on both links. Prints; asserts nothing.
//
//   tavro_serve_bench [--stream-seconds N]
//
// 1. Latency at 200 reports/s: from the pad sending a report to the
//    driver's callback, to the client's handler, and the service's part
//    (callback to handler; goal p99 <= 20 ms).
// 2. A stream of N seconds (default 600) with the client reading: resident
//    memory over the stream (goal: flat within 1 MiB) and reports lost.
// 3. 100 clients connecting and leaving during a capture: each is told the
//    pad is busy, and the owner loses nothing.
// 4. A page that asks for downloads and never reads (serve_export_bench.h).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "serve/pad_worker.h"
#include "serve_bench_client.h"
#include "serve_bench_pads.h"
#include "serve_export_bench.h"
#include "resident_memory.h"
#include "serve/web_service.h"

namespace {

constexpr std::chrono::milliseconds REPORT_GAP{5};  // 200 reports a second
// Ten seconds of reports at the gap above.
constexpr int LATENCY_REPORTS = 2000;
constexpr int VISITORS = 100;
constexpr int VISITOR_THREADS = 10;
constexpr int VISITED_STREAM_REPORTS = 1000;
constexpr int DEFAULT_STREAM_SECONDS = 600;
constexpr std::chrono::seconds CAPTURE_START_WAIT{5};
constexpr std::chrono::seconds LAST_REPORTS_WAIT{3};
// About how many memory samples a stream takes, whatever its length.
constexpr int RSS_SAMPLES = 60;

// What one stream yields. The latency lists can differ in length, because a report enters a list
// only when both of its ends were stamped; their entries therefore don't line up by index.
struct StreamResult {
    int sent = 0;
    int delivered = 0;
    int received = 0;
    uint64_t dropped = 0;
    std::vector<double> driver_ms;   // pad to callback
    std::vector<double> page_ms;     // pad to the client's handler
    std::vector<double> service_ms;  // callback to the client's handler
    std::vector<long> rss_kib;
    int busy_visits = 0;
    std::vector<double> visit_ms;
    bool started = false;
};

// Takes the values by copy because it sorts them. The index is the share of the count, rounded
// down and held to the last element: of 2000 values, 0.5 picks index 1000 and 1.0 picks 1999, the
// maximum.
double Percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

double Ms(int64_t from, int64_t to) {
    return std::chrono::duration<double, std::milli>(BenchClock::duration(to - from)).count();
}

// Polls once a millisecond, since the stamps are bare atomics with nothing to wait on. The final
// load decides, so a stamp that lands just at the deadline still counts.
bool WaitFor(const std::atomic<int64_t>& stamp, std::chrono::seconds limit) {
    const auto deadline = BenchClock::now() + limit;
    while (stamp.load() == 0 && BenchClock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return stamp.load() != 0;
}

// Looks at the first count slots only, which leaves out the start marker's slot behind them. count
// must not exceed the size of stamps.
int Stamped(const Arrivals& stamps, int count) {
    return static_cast<int>(std::count_if(stamps.begin(), stamps.begin() + count,
                                          [](const std::atomic<int64_t>& stamp) { return stamp.load() != 0; }));
}

// Clients that come, are told "busy" and leave, from a few threads.
void Visit(int port, StreamResult& result) {
    std::vector<std::thread> threads;
    // One list for each thread, all created beforehand, so the threads can append without a lock.
    std::vector<std::vector<double>> times(VISITOR_THREADS);
    std::atomic<int> busy{0};
    for (int t = 0; t < VISITOR_THREADS; ++t) {
        threads.emplace_back([port, &times, &busy, t] {
            // Ten visits for each of the ten threads. VISITORS has to stay a multiple of
            // VISITOR_THREADS, or the division would drop the remainder while the printed total
            // still names VISITORS.
            for (int i = 0; i < VISITORS / VISITOR_THREADS; ++i) {
                double took = 0.0;
                busy += VisitWhileBusy(port, took) ? 1 : 0;
                times[static_cast<size_t>(t)].push_back(took);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    result.busy_visits = busy.load();
    for (const std::vector<double>& some : times) {
        result.visit_ms.insert(result.visit_ms.end(), some.begin(), some.end());
    }
}

// Streams reports numbered 0 .. reports - 1 at 200 a second to the client
// that owns the pad, with visitors coming meanwhile when asked.
StreamResult Stream(BenchPad& pad, int reports, bool with_visitors) {
    StreamResult result;
    // One more stamp for the report that shows the capture has begun.
    const int start_marker = reports;
    // Sized once here, because atomics can be neither copied nor moved and the vector could not
    // grow later. All slots begin at 0.
    Arrivals delivered(static_cast<size_t>(reports) + 1);
    Arrivals received(static_cast<size_t>(reports) + 1);
    // Plain integers are enough: only this thread writes and reads them.
    std::vector<int64_t> sent(static_cast<size_t>(reports));
    RecordDeliveriesIn(&delivered);
    const driver_loader::DriverExports exports = pad.Exports();
    {
        tavro_serve::PadWorker worker(exports, pad.Link());
        tavro_serve::WebService service(worker, {0, {}, {}, {}});
        std::string error;
        std::string note;
        if (!service.Listen(error, note)) {
            std::printf("%s: %s\n", pad.Name(), error.c_str());
            return result;
        }
        // The service runs on its own thread until Stop, while this one plays the pad.
        std::thread network([&service] { service.Run(false); });
        RecordingClient client(service.Port(), received);
        if (client.Owner()) {
            client.StartCapture();
            const auto marker_deadline = BenchClock::now() + CAPTURE_START_WAIT;
            // A report sent before the capture is running may never reach the callback, so the
            // marker is repeated every 20 ms until one does. Its number is one past the measured
            // reports, so the repeats don't touch their stamps.
            while (delivered[static_cast<size_t>(start_marker)].load() == 0 && BenchClock::now() < marker_deadline) {
                pad.Send(NumberedReport(start_marker));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // Waiting for the marker at the client as well shows that the whole path from pad to
            // handler works before any measured report is sent.
            result.started = WaitFor(received[static_cast<size_t>(start_marker)], CAPTURE_START_WAIT);
        }
        if (result.started) {
            std::thread visitors;
            if (with_visitors) {
                visitors = std::thread([&service, &result] { Visit(service.Port(), result); });
            }
            // At 120000 reports this samples every 2000th. The lower bound of 1 keeps the
            // remainder below from dividing by zero in streams shorter than RSS_SAMPLES.
            const int rss_every = std::max(1, reports / RSS_SAMPLES);
            const auto start = BenchClock::now();
            for (int sequence = 0; sequence < reports; ++sequence) {
                // Each report is due at a fixed time from the start, number 400 after two seconds,
                // so one late send does not shift the rest of the schedule.
                std::this_thread::sleep_until(start + REPORT_GAP * sequence);
                // Stamped before Send, so the time spent sending is part of the latency.
                sent[static_cast<size_t>(sequence)] = BenchNow();
                pad.Send(NumberedReport(sequence));
                if (sequence % rss_every == 0) {
                    result.rss_kib.push_back(ResidentKib());
                }
            }
            // The capture stays open until the last visitor has left; the join also makes the
            // visitors' results readable here.
            if (visitors.joinable()) {
                visitors.join();
            }
            // Ending the capture at once could cut off reports still on their way. If the last one
            // is lost, this gives up after LAST_REPORTS_WAIT.
            if (reports > 0) {
                WaitFor(received[static_cast<size_t>(reports - 1)], LAST_REPORTS_WAIT);
            }
            exports.exit_capture();
            // The reader stops at the capture's answer, so the dropped count is read only after
            // its last update.
            client.WaitForEnd();
            result.dropped = client.Dropped();
        }
        service.Stop();
        network.join();
    }
    RecordDeliveriesIn(nullptr);
    // A stream that never started counts as 0 sent, so its empty slots are not taken for losses.
    result.sent = result.started ? reports : 0;
    result.delivered = Stamped(delivered, result.sent);
    result.received = Stamped(received, result.sent);
    for (int i = 0; i < result.sent; ++i) {
        const size_t at = static_cast<size_t>(i);
        const int64_t callback = delivered[at].load();
        const int64_t handler = received[at].load();
        // A report that got as far as the callback but not to the client still counts towards the
        // driver's latency.
        if (callback != 0) {
            result.driver_ms.push_back(Ms(sent[at], callback));
        }
        if (handler != 0) {
            result.page_ms.push_back(Ms(sent[at], handler));
        }
        if (callback != 0 && handler != 0) {
            result.service_ms.push_back(Ms(callback, handler));
        }
    }
    return result;
}

void PrintSpread(const char* link, const char* what, const std::vector<double>& ms) {
    std::printf("%-7s %-34s median %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", link, what, Percentile(ms, 0.5),
                Percentile(ms, 0.99), Percentile(ms, 1.0));
}

void PrintCounts(const char* link, const StreamResult& result) {
    // Losses in the service are the difference between the two stamped counts, independent of the
    // number the service itself announced as dropped.
    std::printf(
        "%-7s %d sent, %d reached the callback, %d reached the client (%d lost in the service), %llu "
        "dropped for the client\n",
        link, result.sent, result.delivered, result.received, result.delivered - result.received,
        static_cast<unsigned long long>(result.dropped));
}

void MeasureLatency(BenchPad& pad) {
    const StreamResult result = Stream(pad, LATENCY_REPORTS, false);
    if (!result.started) {
        std::printf("%-7s the capture did not start\n", pad.Name());
        return;
    }
    PrintSpread(pad.Name(), "pad to driver callback", result.driver_ms);
    PrintSpread(pad.Name(), "pad to page handler", result.page_ms);
    PrintSpread(pad.Name(), "service: callback to page handler", result.service_ms);
    std::printf("%-7s goal: service p99 <= 20 ms: %s\n", pad.Name(),
                Percentile(result.service_ms, 0.99) <= 20.0 ? "met" : "NOT MET");
    PrintCounts(pad.Name(), result);
}

void MeasureStream(BenchPad& pad, int seconds) {
    // 600 seconds at a 5 ms gap make 120000 reports.
    const int reports = seconds * 1000 / static_cast<int>(REPORT_GAP.count());
    const StreamResult result = Stream(pad, reports, false);
    if (!result.started || result.rss_kib.size() < 2) {
        std::printf("%-7s the capture did not start\n", pad.Name());
        return;
    }
    // The first tenth is the warm-up: buffers reach their working size.
    const std::vector<long> steady(result.rss_kib.begin() + static_cast<long>(result.rss_kib.size() / 10),
                                   result.rss_kib.end());
    // The range between lowest and highest is judged, not the end against the start, so growth
    // that was given back before the end still shows. With 60 samples the first 6 are left out and
    // 54 remain.
    const auto [low, high] = std::minmax_element(steady.begin(), steady.end());
    std::printf(
        "%-7s %d s stream: resident %ld KiB after warm-up, %ld KiB at the end, range %ld KiB over %zu "
        "samples (goal <= 1024 KiB): %s\n",
        pad.Name(), seconds, steady.front(), steady.back(), *high - *low, steady.size(),
        *high - *low <= 1024 ? "met" : "NOT MET");
    PrintCounts(pad.Name(), result);
}

void MeasureVisitors(BenchPad& pad) {
    const StreamResult result = Stream(pad, VISITED_STREAM_REPORTS, true);
    if (!result.started) {
        std::printf("%-7s the capture did not start\n", pad.Name());
        return;
    }
    std::printf("%-7s %d clients came and left during the capture: %d told busy\n", pad.Name(), VISITORS,
                result.busy_visits);
    PrintSpread(pad.Name(), "connect to busy answer", result.visit_ms);
    PrintCounts(pad.Name(), result);
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering shows each result as soon as it is printed, even when the output goes to a
    // pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int stream_seconds = DEFAULT_STREAM_SECONDS;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stream-seconds") == 0 && i + 1 < argc) {
            // Text that is not a number reads as 0 and becomes one second. The option without a
            // value falls through to the usage message.
            stream_seconds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: tavro_serve_bench [--stream-seconds N]\n");
            return 2;
        }
    }
    // One pad lives at a time, destroyed before the next is made, because the callback wrapping in
    // serve_bench_pads.cpp keeps its state in globals. A pad that fails to set up does not stop
    // the other's measurements.
    for (auto make : {MakeSerialBenchPad, MakeHidBenchPad}) {
        const std::unique_ptr<BenchPad> pad = make();
        if (!pad) {
            std::printf("a simulated pad could not be set up\n");
            continue;
        }
        MeasureLatency(*pad);
        MeasureVisitors(*pad);
        MeasureStream(*pad, stream_seconds);
    }
    MeasureExportFlood();
    return 0;
}
