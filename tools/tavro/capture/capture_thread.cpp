/*
 * Runs the blocking driver call on a worker thread and passes its callback's bytes to the sink
 * through one global pointer. The call's result goes into a promise, and the shared future made
 * from it answers whether the capture has ended.
 */
#include "capture/capture_thread.h"

#include <atomic>

namespace tavro_tool {
namespace {

std::atomic<const CaptureThread::PenDataSink*> running_sink{nullptr};

void TAVRO_CALL DeliverPenData(const uint8_t* data, int32_t count, int32_t) {
    const CaptureThread::PenDataSink* sink = running_sink.load();
    if (sink != nullptr && count > 0) {
        (*sink)(data, static_cast<size_t>(count));
    }
}

}  // namespace

CaptureThread::CaptureThread(const driver_loader::DriverExports& exports, PenDataSink pen_data, EndHandler on_end)
    : driver(exports), sink(std::move(pen_data)), ended(std::move(on_end)), result(done.get_future()) {
    // Set before the thread starts, so the first callback already finds the sink.
    running_sink.store(&sink);
    thread = std::thread([this] {
        const TavroResultCode code = driver.start_capture(DeliverPenData, 0);
        done.set_value(code);
        if (ended) {
            ended(code);
        }
    });
}

CaptureThread::~CaptureThread() {
    // No exit request is sent here; the join comes first so that no callback meets a cleared or
    // destroyed sink.
    thread.join();
    running_sink.store(nullptr);
}

bool CaptureThread::WaitEnded(std::chrono::milliseconds wait) const {
    return result.wait_for(wait) == std::future_status::ready;
}

bool CaptureThread::AskToEnd() {
    driver.exit_capture();
    return WaitEnded(EXIT_WAIT);
}

bool CaptureThread::TryEnd(int tries) {
    for (int i = 0; i < tries && !Ended(); ++i) {
        AskToEnd();
    }
    return Ended();
}

void CaptureThread::End() {
    bool over = Ended();
    while (!over) {
        over = AskToEnd();
    }
}

}  // namespace tavro_tool
