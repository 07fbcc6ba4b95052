#pragma once

// PadCommands through the driver's exports: one thread runs the commands in
// turn, opening the link before the first one that needs it and closing it
// after a failure, so that the next command opens it afresh; a second thread
// runs each capture, as the driver's Tavro_StartCapture blocks until the
// capture ends. While a capture runs, the first thread watches the driver's
// link state and ends the capture as failed when the pad is gone. Only one
// PadWorker may capture at a time, as only one CaptureThread may run.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "capture/capture_thread.h"
#include "loader/driver_exports.h"
#include "serve/pad_commands.h"

namespace tavro_serve {

class PadWorker final : public PadCommands {
public:
    PadWorker(const driver_loader::DriverExports& exports, std::string link_name);
    ~PadWorker() override;
    PadWorker(const PadWorker&) = delete;
    PadWorker& operator=(const PadWorker&) = delete;

    void Version(AnswerHandler done) override;
    void Clear(AnswerHandler done) override;
    void Start(ChunkHandler on_chunk, AnswerHandler ended) override;
    void Exit(AnswerHandler done) override;
    void Release() override;
    void Shutdown() override;

private:
    const driver_loader::DriverExports driver;
    const std::string link;
    bool link_open = false;
    // The version text read on the link now open; empty when none was.
    std::optional<std::string> link_version_text;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::thread commands;

    std::unique_ptr<tavro_tool::CaptureThread> capture;
    // Set when this side asked the running capture to end.
    std::atomic<bool> end_requested{false};
    // Set when the capture was ended because the pad was gone.
    std::atomic<bool> link_lost{false};
    ChunkHandler chunk_handler;
    std::chrono::steady_clock::time_point capture_start;

    // The driver's pen data, on the capture thread.
    void TakeChunk(const uint8_t* data, size_t count);
    void Post(std::function<void()> job);
    void RunJobs();
    // Opens the link when it is not open; the failure as an answer.
    bool EnsureOpen(PadAnswer& failure);
    void CloseLink();
    // A command that failed without the pad's refusal may have met a dead
    // link: it is closed, and the next command opens it again.
    void AfterCommand(TavroResultCode result);
    // Ends the running capture, and closes the link, when the driver says
    // the link failed.
    void WatchLink();
    bool CaptureRunning() const;
    // Asks the capture to end until it has, for at most the given tries.
    void EndCapture(int tries);
    void ReleaseNow();
};

}  // namespace tavro_serve
