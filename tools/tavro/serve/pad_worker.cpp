#include "serve/pad_worker.h"

#include "cli/result_text.h"

namespace tavro_serve {
namespace {

using tavro_tool::CaptureThread;

constexpr int EXIT_TRIES_FOR_CLIENT = 3;
constexpr int EXIT_TRIES_ON_RELEASE = 5;
// How often the link is looked at during a capture: a pad that is gone is
// told well within two seconds.
constexpr std::chrono::milliseconds LINK_WATCH_INTERVAL{250};
const char* const LINK_LOST_MEANING = "the pad was unplugged or stopped answering";

PadAnswer AnswerFor(TavroResultCode result) { return {result, tavro_tool::ResultMeaning(result), {}}; }

}  // namespace

// The thread starts before the members declared after it are constructed. Until a job is posted,
// RunJobs touches only mutex, wake, jobs and stopping, which are declared earlier; keep that
// order.
PadWorker::PadWorker(const driver_loader::DriverExports& exports, std::string link_name)
    : driver(exports), link(std::move(link_name)), commands([this] { RunJobs(); }) {}

PadWorker::~PadWorker() { Shutdown(); }

// What was asked and not yet begun is dropped: the release is the last job.
void PadWorker::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping) {
            return;
        }
        jobs.clear();
        jobs.push_back([this] { ReleaseNow(); });
        stopping = true;
    }
    wake.notify_one();
    commands.join();
}

void PadWorker::Post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping) {
            return;
        }
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
}

void PadWorker::RunJobs() {
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
        if (!wake.wait_for(lock, LINK_WATCH_INTERVAL, [this] { return stopping || !jobs.empty(); })) {
            lock.unlock();
            WatchLink();
            lock.lock();
            continue;
        }
        if (jobs.empty()) {
            return;
        }
        std::function<void()> job = std::move(jobs.front());
        jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

bool PadWorker::EnsureOpen(PadAnswer& failure) {
    if (link_open) {
        return true;
    }
    const TavroResultCode result = driver.pay_open("", link.c_str());
    link_open = result == RESULT_SUCCESS;
    link_version_text.reset();
    if (!link_open) {
        failure = {result, "could not open the " + link + " link: " + tavro_tool::ResultMeaning(result), {}};
    }
    return link_open;
}

void PadWorker::CloseLink() {
    if (link_open) {
        // Closing the link also ends a capture that would not stop.
        driver.pay_close();
        link_open = false;
        link_version_text.reset();
    }
}

void PadWorker::AfterCommand(TavroResultCode result) {
    if (result == RESULT_FAILURE) {
        CloseLink();
    }
}

void PadWorker::WatchLink() {
    int32_t state = TAVRO_LINK_UP;
    if (!CaptureRunning() || driver.get_link_state == nullptr || driver.get_link_state(&state) != RESULT_SUCCESS ||
        state != TAVRO_LINK_FAILED) {
        return;
    }
    link_lost.store(true);
    CloseLink();
}

bool PadWorker::CaptureRunning() const { return capture && !capture->Ended(); }

void PadWorker::Version(AnswerHandler done) {
    Post([this, done] {
        PadAnswer answer;
        if (!EnsureOpen(answer)) {
            done(answer);
            return;
        }
        uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
        int32_t length = 0;
        answer = AnswerFor(driver.pay_get_version(text, &length));
        if (answer.result == RESULT_SUCCESS && length > 0 && length <= TAVRO_VERSION_BUFFER_SIZE) {
            answer.version.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
        }
        if (answer.result == RESULT_SUCCESS) {
            link_version_text = answer.version;
        }
        AfterCommand(answer.result);
        done(answer);
    });
}

void PadWorker::Clear(AnswerHandler done) {
    Post([this, done] {
        PadAnswer answer;
        if (EnsureOpen(answer)) {
            answer = AnswerFor(driver.clear_signature());
            AfterCommand(answer.result);
        }
        done(answer);
    });
}

void PadWorker::Start(ChunkHandler on_chunk, AnswerHandler ended) {
    Post([this, on_chunk, ended] {
        PadAnswer answer;
        if (!EnsureOpen(answer)) {
            ended(answer);
            return;
        }
        if (CaptureRunning()) {
            ended(AnswerFor(RESULT_CAPTURE_ACTIVE));
            return;
        }
        // The last capture has ended: its thread is joined.
        capture.reset();
        chunk_handler = on_chunk;
        capture_start = std::chrono::steady_clock::now();
        end_requested.store(false);
        link_lost.store(false);
        const auto deliver = [this](const uint8_t* data, size_t count) { TakeChunk(data, count); };
        const std::string version_text = link_version_text.value_or("");
        capture = std::make_unique<CaptureThread>(driver, deliver, [this, ended, version_text](TavroResultCode result) {
            // A capture ended because the pad was gone failed, whatever the
            // driver made of the start. After a capture that ran and was
            // ended as asked, the driver returns what it made of the pad's
            // start reply, which need not be success: that is success.
            // Otherwise the driver's result says why it ended: the pad
            // refused, or the link failed.
            PadAnswer end = end_requested.load() ? AnswerFor(RESULT_SUCCESS) : AnswerFor(result);
            if (link_lost.load()) {
                end = {RESULT_FAILURE, LINK_LOST_MEANING, {}, true};
            }
            end.version = version_text;
            ended(end);
        });
    });
}

void PadWorker::TakeChunk(const uint8_t* data, size_t count) {
    const auto elapsed = std::chrono::steady_clock::now() - capture_start;
    chunk_handler({std::vector<uint8_t>(data, data + count),
                   std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()});
}

void PadWorker::EndCapture(int tries) {
    if (CaptureRunning()) {
        end_requested.store(true);
        capture->TryEnd(tries);
    }
}

void PadWorker::Exit(AnswerHandler done) {
    Post([this, done] {
        // Read by the capture thread once the capture has ended.
        if (CaptureRunning()) {
            end_requested.store(true);
        }
        const PadAnswer answer = AnswerFor(driver.exit_capture());
        if (CaptureRunning()) {
            capture->WaitEnded(CaptureThread::EXIT_WAIT);
            EndCapture(EXIT_TRIES_FOR_CLIENT - 1);
        }
        AfterCommand(answer.result);
        done(answer);
    });
}

void PadWorker::Release() {
    Post([this] { ReleaseNow(); });
}

void PadWorker::ReleaseNow() {
    EndCapture(EXIT_TRIES_ON_RELEASE);
    CloseLink();
    capture.reset();
}

}  // namespace tavro_serve
