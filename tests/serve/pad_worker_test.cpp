// PadWorker against the real driver library and the simulated pad on a
// pseudo-terminal: commands open the link on their own, a capture delivers
// pen data and ends as asked, and a release frees the link.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver_copy.h"
#include "serve/pad_worker.h"
#include "pty_server.h"

using namespace tavro_serve;

namespace {

constexpr int BAUD_RATE = 115200;
constexpr std::chrono::seconds ANSWER_WAIT{10};

// The tests do not rely on this one signature sample for pen data; the points they look for are
// sent by WaitForPenData.
padsim::PadConfig QuietPad() {
    padsim::PadConfig config;
    config.signature = {padsim::PenSample{false, 0, 0}};
    return config;
}

// An answer handler whose answer a test can wait for.
class Answer {
public:
    // The handler keeps a pointer to this object, so the Answer must still exist when the handler
    // is called. It can be called once: a promise takes a single value and throws on a second.
    AnswerHandler Handler() {
        return [this](const PadAnswer& answer) { promise.set_value(answer); };
    }
    // The answer, or a failure code when none came in time.
    PadAnswer Get() {
        // A bare get() would block without limit if no answer came, so the wait is bounded first.
        // Taking the value empties the future, so Get works once and Arrived must be asked before
        // it.
        if (future.wait_for(ANSWER_WAIT) != std::future_status::ready) {
            return {255, "no answer", {}};
        }
        return future.get();
    }
    bool Arrived() { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

private:
    // Must stay declared before future, whose initializer calls get_future() on it.
    std::promise<PadAnswer> promise;
    std::future<PadAnswer> future = promise.get_future();
};

class PadWorkerRun : public testing::Test {
protected:
    void SetUp() override { StartPad(QuietPad()); }

    // The pad is started before its path is asked for, and the configuration is written before the
    // driver is loaded. A test may call this again to put another pad in place of the one from
    // SetUp.
    void StartPad(const padsim::PadConfig& config) {
        pad = std::make_unique<padsim::PtyPadServer>(config);
        ASSERT_TRUE(pad->Start());
        ASSERT_TRUE(driver.WriteSerialConfig(pad->SlavePath(), BAUD_RATE));
        ASSERT_TRUE(driver.Load());
    }

    ChunkHandler Collect() {
        return [this](PenChunk chunk) {
            // Chunks arrive while the test thread is polling ChunkCount, so both sides take the
            // mutex.
            std::lock_guard<std::mutex> lock(mutex);
            chunks.push_back(std::move(chunk));
        };
    }
    size_t ChunkCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return chunks.size();
    }
    // Sends a pen point until pen data arrives: the capture is running.
    bool WaitForPenData() {
        // Start returns before the capture is known to run, so one point sent at once might come
        // too early. The point is repeated every 50 ms until a chunk is collected, and the result
        // is false after ANSWER_WAIT.
        const auto deadline = std::chrono::steady_clock::now() + ANSWER_WAIT;
        while (ChunkCount() == 0 && std::chrono::steady_clock::now() < deadline) {
            // In the layout that PenReport in serve_protocol_test.cpp builds, this is pen down at
            // x = (1 << 7) + 5 = 133, y = 6.
            pad->SendRaw({0x90, 0x08, 0x05, 0x06, 0x00});
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ChunkCount() > 0;
    }

    serial_test::DriverCopy driver;
    std::unique_ptr<padsim::PtyPadServer> pad;
    std::mutex mutex;
    std::vector<PenChunk> chunks;
};

TEST_F(PadWorkerRun, CommandsOpenTheLinkThemselves) {
    PadWorker worker(driver, "RS232");
    Answer version;
    Answer clear;
    // Both commands are given before either answer is awaited, and nothing opens the link
    // beforehand.
    worker.Version(version.Handler());
    worker.Clear(clear.Handler());
    const PadAnswer read = version.Get();
    EXPECT_EQ(read.result, RESULT_SUCCESS) << read.meaning;
    EXPECT_EQ(read.version, "TAVRO-SIM 1.0");
    EXPECT_EQ(clear.Get().result, RESULT_SUCCESS);
}

TEST_F(PadWorkerRun, ACaptureEndedOnRequestIsASuccess) {
    PadWorker worker(driver, "RS232");
    Answer ended;
    Answer exit;
    worker.Start(Collect(), ended.Handler());
    ASSERT_TRUE(WaitForPenData());
    {
        // The points sent while the capture began may come in one chunk.
        std::lock_guard<std::mutex> lock(mutex);
        const std::vector<uint8_t>& first = chunks.front().bytes;
        // Each point is five bytes, so two points in one chunk give 10 and only the first five are
        // compared.
        ASSERT_EQ(first.size() % 5, 0u);
        EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 5),
                  (std::vector<uint8_t>{0x90, 0x08, 0x05, 0x06, 0x00}));
    }
    EXPECT_FALSE(ended.Arrived());
    // Exit produces two answers: its own, and the one that ends the capture through the handler
    // given to Start.
    worker.Exit(exit.Handler());
    EXPECT_EQ(exit.Get().result, RESULT_SUCCESS);
    const PadAnswer end = ended.Get();
    EXPECT_EQ(end.result, RESULT_SUCCESS) << end.meaning;
}

TEST_F(PadWorkerRun, ASecondStartDuringACaptureIsRefused) {
    PadWorker worker(driver, "RS232");
    Answer first;
    Answer second;
    worker.Start(Collect(), first.Handler());
    ASSERT_TRUE(WaitForPenData());
    // The refusal comes through the second call's own end handler. The first capture must go on
    // untouched until Release ends it, which also counts as success.
    worker.Start(Collect(), second.Handler());
    EXPECT_EQ(second.Get().result, RESULT_CAPTURE_ACTIVE);
    EXPECT_FALSE(first.Arrived());
    worker.Release();
    EXPECT_EQ(first.Get().result, RESULT_SUCCESS);
}

TEST_F(PadWorkerRun, ReleaseEndsTheCaptureAndTheNextCommandOpensAgain) {
    PadWorker worker(driver, "RS232");
    Answer ended;
    worker.Start(Collect(), ended.Handler());
    ASSERT_TRUE(WaitForPenData());
    worker.Release();
    EXPECT_EQ(ended.Get().result, RESULT_SUCCESS);
    Answer version;
    // Nothing reopens the link explicitly after the release; Version has to do it.
    worker.Version(version.Handler());
    EXPECT_EQ(version.Get().result, RESULT_SUCCESS);
}

TEST_F(PadWorkerRun, ARefusedStartGivesThePadsCode) {
    padsim::PadConfig refusing = QuietPad();
    refusing.refusal_codes[0x10] = 0xE1;
    pad.reset();
    StartPad(refusing);
    PadWorker worker(driver, "RS232");
    Answer ended;
    worker.Start(Collect(), ended.Handler());
    const PadAnswer end = ended.Get();
    EXPECT_EQ(end.result, RESULT_PAD_E1) << end.meaning;
    EXPECT_EQ(end.meaning,
              "the pad refused (code 99): clear the pad, or unplug it and plug it in again, then try again");
}

// The pad unplugged during a capture: the capture ends as a failure that
// says so, within the two seconds a page waits at most, and once the pad is
// back (a new pseudo-terminal, which the driver finds in its configuration
// at the next open) the next commands work on the same worker.
TEST_F(PadWorkerRun, APadGoneDuringACaptureEndsItAsAFailureAndTheNextCommandsOpenAgain) {
    PadWorker worker(driver, "RS232");
    Answer ended;
    worker.Start(Collect(), ended.Handler());
    ASSERT_TRUE(WaitForPenData());
    const auto unplugged = std::chrono::steady_clock::now();
    pad.reset();
    const PadAnswer end = ended.Get();
    EXPECT_LT(std::chrono::steady_clock::now() - unplugged, std::chrono::seconds(2));
    EXPECT_EQ(end.result, RESULT_FAILURE);
    EXPECT_TRUE(end.link_lost);
    EXPECT_EQ(end.meaning, "the pad was unplugged or stopped answering");
    Answer while_gone;
    worker.Version(while_gone.Handler());
    EXPECT_EQ(while_gone.Get().result, RESULT_FAILURE);
    StartPad(QuietPad());
    for (int attempt = 0; attempt < 2; ++attempt) {
        Answer version;
        worker.Version(version.Handler());
        const PadAnswer read = version.Get();
        EXPECT_EQ(read.result, RESULT_SUCCESS) << "attempt " << attempt << ": " << read.meaning;
    }
    Answer again;
    Answer exit;
    worker.Start(Collect(), again.Handler());
    ASSERT_TRUE(WaitForPenData());
    worker.Exit(exit.Handler());
    EXPECT_EQ(exit.Get().result, RESULT_SUCCESS);
    EXPECT_EQ(again.Get().result, RESULT_SUCCESS);
}

// Uses no fixture, so no pad runs and no serial configuration is written. Loading still succeeds;
// the failure shows only when the first command tries to open the link, and it reaches the caller
// as an ordinary answer.
TEST(PadWorkerLink, ALinkThatDoesNotOpenIsNamed) {
    serial_test::DriverCopy driver;
    ASSERT_TRUE(driver.Load());
    PadWorker worker(driver, "RS232");
    Answer version;
    worker.Version(version.Handler());
    const PadAnswer answer = version.Get();
    EXPECT_EQ(answer.result, RESULT_FAILURE);
    EXPECT_EQ(answer.meaning, "could not open the RS232 link: failed");
}

// A failure's answer carries the driver's reason, read right after the
// failing call, for the page to show: no configuration, a port that is not
// there, a pad that does not answer, one that refuses the clear and the
// capture.
TEST(PadWorkerLink, FailuresCarryTheDriversReason) {
    enum class Setup { NoConfiguration, MissingPort, SilentPad, RefusingPad };
    struct Case {
        Setup setup;
        std::function<void(PadWorker&, AnswerHandler)> ask;
        const char* reason_code;
    };
    const auto version = [](PadWorker& worker, AnswerHandler done) { worker.Version(done); };
    const auto clear = [](PadWorker& worker, AnswerHandler done) { worker.Clear(done); };
    const auto start = [](PadWorker& worker, AnswerHandler done) { worker.Start([](PenChunk) {}, done); };
    const Case cases[] = {
        {Setup::NoConfiguration, version, "config_missing"},
        {Setup::MissingPort, clear, "port_missing"},
        {Setup::SilentPad, version, "no_answer"},
        {Setup::RefusingPad, clear, "pad_refused"},
        {Setup::RefusingPad, start, "pad_refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason_code);
        padsim::PadConfig pad_config = QuietPad();
        pad_config.silent = c.setup == Setup::SilentPad;
        pad_config.refusal_codes[0x10] = 0xE1;
        pad_config.refusal_codes[0x19] = 0xEC;
        padsim::PtyPadServer pad(pad_config);
        ASSERT_TRUE(pad.Start());
        serial_test::DriverCopy driver;
        if (c.setup == Setup::MissingPort) {
            ASSERT_TRUE(driver.WriteSerialConfig(driver.Directory() + "/no-such-tty", BAUD_RATE));
        } else if (c.setup != Setup::NoConfiguration) {
            ASSERT_TRUE(driver.WriteSerialConfig(pad.SlavePath(), BAUD_RATE));
        }
        ASSERT_TRUE(driver.Load());
        PadWorker worker(driver, "RS232");
        Answer answer;
        c.ask(worker, answer.Handler());
        const PadAnswer failed = answer.Get();
        EXPECT_NE(failed.result, RESULT_SUCCESS);
        EXPECT_EQ(failed.reason.rfind(std::string(c.reason_code) + ": ", 0), 0u) << failed.reason;
    }
}

}  // namespace
