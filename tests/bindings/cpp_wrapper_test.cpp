// The C++ wrapper (tavro_opos.hpp), built as C++17, against the pad
// simulator on the link the program is built for: open, version, clear,
// captures and their ends, the thread joined by the Capture, errors in the
// result category.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "cpp_simulated_pad.h"
#include "tavro_opos.hpp"

namespace {

using cpp_wrapper_test::DriverPath;
using cpp_wrapper_test::LinkName;
using cpp_wrapper_test::ServePad;
using cpp_wrapper_test::TestLink;
using cpp_wrapper_test::UnconfiguredLink;
using Strokes = std::vector<std::vector<std::pair<int, int>>>;

// An upper bound only: a wait ends as soon as enough points have come, so a passing test does not
// spend it.
constexpr auto WAIT = std::chrono::seconds(30);
const char* const SIMULATOR_VERSION = "TAVRO-SIM 1.0";
// The kernel's flag of a task that is exiting: it is set before a thread's
// pthread_join returns, while the thread stays listed in /proc/self/task a
// moment longer.
constexpr unsigned long PF_EXITING = 0x4;

// Whether the task has gone or is exiting: its flags are the seventh field
// after the command name, which ends with the last ')' of its stat line.
bool TaskLeaving(const char* task) {
    FILE* file = std::fopen((std::string("/proc/self/task/") + task + "/stat").c_str(), "r");
    // A thread can end between the directory listing and this open; its missing file then counts
    // as leaving.
    if (file == nullptr) {
        return true;
    }
    char line[1024];
    const size_t length = std::fread(line, 1, sizeof line, file);
    std::fclose(file);
    const std::string stat(line, length);
    // The command name may itself hold spaces and parentheses, so only the last ')' marks where
    // the numbered fields can be split on spaces. An empty read, as from a task that went after
    // the open, has none and counts as leaving too.
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) {
        return true;
    }
    std::istringstream fields(stat.substr(name_end + 1));
    std::string skipped;
    // Skips state, ppid, pgrp, session, tty_nr and tpgid, which leaves the stream at the flags.
    for (int field = 0; field < 6; ++field) {
        fields >> skipped;
    }
    unsigned long flags = 0;
    fields >> flags;
    return (flags & PF_EXITING) != 0;
}

// The process's threads, without those a join has already waited for.
int ThreadCount() {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (const dirent* task = readdir(tasks)) {
        // The dot check drops the entries "." and "..", which are no tasks.
        if (task->d_name[0] != '.' && !TaskLeaving(task->d_name)) {
            ++count;
        }
    }
    closedir(tasks);
    return count;
}

// The points handlers got, for the test's thread to wait on.
class Collected {
public:
    // Handlers run while the test's thread waits or reads, so the points are copied in under the
    // mutex that WaitFor and Size also take.
    void Add(tavro::PenPoints points) {
        const std::lock_guard<std::mutex> lock(mutex);
        received.insert(received.end(), points.begin(), points.end());
        changed.notify_all();
    }
    // Returns a copy of all points so far, which may be more than count because a block is added
    // whole. On a timeout the expectation fails without ending the test, and the caller gets what
    // did come. The lock is held again once wait_for returns, so reading the size for the message
    // is sound.
    std::vector<tavro::PenPoint> WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, WAIT, [&] { return received.size() >= count; }))
            << received.size() << " of " << count << " points came";
        return received;
    }
    size_t Size() {
        const std::lock_guard<std::mutex> lock(mutex);
        return received.size();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<tavro::PenPoint> received;
};

// Splits the points at each pen-up. The last stroke is the one being filled, and a pen-up starts a
// new one only if that holds points, so repeated pen-ups add no empty strokes. For example down
// (1,2), down (3,4), up, up, down (5,6) gives two strokes, of two points and one. A stroke still
// empty at the end is dropped.
Strokes StrokesOf(const std::vector<tavro::PenPoint>& points) {
    Strokes strokes(1);
    for (const tavro::PenPoint& point : points) {
        if (point.pen_down) {
            strokes.back().emplace_back(point.x, point.y);
        } else if (!strokes.back().empty()) {
            strokes.emplace_back();
        }
    }
    if (strokes.back().empty()) {
        strokes.pop_back();
    }
    return strokes;
}

// The strokes of the CLI's capture record: one stroke a line, each point as [x, y, t].
Strokes StrokesOfJson(const std::string& path) {
    // A file that cannot be opened yields no lines and so no strokes, which the caller must check
    // for.
    std::ifstream file(path);
    const std::regex point(R"re(\[(\d+), (\d+), [0-9.]+\])re");
    Strokes strokes;
    for (std::string line; std::getline(file, line);) {
        // Relies on the CLI's exact layout, four leading spaces included; a change of indentation
        // there would make this find no strokes.
        if (line.rfind("    {\"points\": ", 0) != 0) {
            continue;
        }
        strokes.emplace_back();
        for (std::sregex_iterator found(line.begin(), line.end(), point), end; found != end; ++found) {
            strokes.back().emplace_back(std::stoi((*found)[1]), std::stoi((*found)[2]));
        }
    }
    return strokes;
}

class CppWrapperTest : public testing::Test {
protected:
    // Gives each test a fresh accepting pad. A test that needs refusals serves another one before
    // it opens the link.
    void SetUp() override { ServePad(false); }
};

TEST_F(CppWrapperTest, OpensReadsTheVersionClearsAndCloses) {
    tavro::Pad pad(TestLink());
    EXPECT_EQ(pad.Version(), SIMULATOR_VERSION);
    pad.Clear();
    EXPECT_EQ(pad.DroppedBytes(), 0u);
    EXPECT_EQ(pad.State(), tavro::LinkState::Up);
    pad.Close();
    EXPECT_FALSE(pad.IsOpen());
    EXPECT_EQ(pad.State(), tavro::LinkState::Closed);
    try {
        pad.Version();
        FAIL() << "Version() after Close() did not throw";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), tavro::Error::NotOpen);
        EXPECT_EQ(error.code().category().name(), std::string("tavro"));
    }
    // Closing a closed pad must do nothing: an exception here would fail the test.
    pad.Close();
}

TEST_F(CppWrapperTest, ASecondPadWhileOneIsOpenIsBusy) {
    tavro::Pad pad(TestLink());
    try {
        tavro::Pad second(TestLink());
        FAIL() << "the second Pad opened";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::device_or_resource_busy);
    }
    // The refused second Pad must leave the first one's connection working.
    EXPECT_EQ(pad.Version(), SIMULATOR_VERSION);
}

TEST_F(CppWrapperTest, AFailedOpenThrowsFailureAndFreesThePadForTheNext) {
    try {
        tavro::Pad pad(UnconfiguredLink());
        FAIL() << "the link opened without a configuration for it";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), tavro::Error::Failure);
        // An error_code is true only when its value is not zero, so this keeps Failure from being
        // taken for success.
        EXPECT_TRUE(error.code());
    }
    // No destructor runs for a Pad whose constructor threw, so the constructor itself must have
    // given up the claim to the one open pad, or this open would be busy.
    tavro::Pad pad(TestLink());
    EXPECT_EQ(pad.Version(), SIMULATOR_VERSION);
}

TEST_F(CppWrapperTest, ACaptureDecodesThePointsTheCliWritesAsJson) {
    const std::string json = testing::TempDir() + "cpp_wrapper_signature_" + LinkName() + ".json";
    const std::string command = std::string(TAVRO_PROGRAM) + " capture --link " + LinkName() + " --driver " +
                                DriverPath() + " --idle 1 --seconds 30 --json " + json + " >/dev/null";
    // The CLI runs to its end before this process opens the link, so the two do not compete for
    // the pad.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Strokes expected = StrokesOfJson(json);
    std::remove(json.c_str());
    ASSERT_FALSE(expected.empty());

    // Starts from one pen-up for each stroke, then adds the pen-down points: two strokes of four
    // points make 2 + 8 = 10. Counting the pen-ups makes the wait last until the final stroke is
    // finished.
    size_t expected_points = expected.size();
    for (const auto& stroke : expected) {
        expected_points += stroke.size();
    }
    tavro::Pad pad(TestLink());
    Collected collected;
    tavro::Capture capture(pad, [&](tavro::PenPoints points) { collected.Add(points); });
    const std::vector<tavro::PenPoint> points = collected.WaitFor(expected_points);
    capture.Exit();
    capture.Join();
    EXPECT_EQ(StrokesOf(points), expected);
}

TEST_F(CppWrapperTest, ExitFromAnotherThreadEndsTheCapture) {
    tavro::Pad pad(TestLink());
    Collected collected;
    tavro::Capture capture(pad, [&](tavro::PenPoints points) { collected.Add(points); });
    // Makes sure the capture is streaming, so that Exit ends a running capture and not one still
    // starting.
    collected.WaitFor(20);
    std::thread([&] { capture.Exit(); }).join();
    capture.Join();
    EXPECT_FALSE(capture.Running());
    EXPECT_EQ(pad.Version(), SIMULATOR_VERSION);
}

TEST_F(CppWrapperTest, ExitFromTheHandlerEndsTheCapture) {
    tavro::Pad pad(TestLink());
    Collected collected;
    tavro::Capture* running = nullptr;
    std::mutex started;
    // The handler may be called before the constructor returns, when running is still null.
    // Holding this mutex from before the construction makes the first call wait until the pointer
    // is set.
    std::unique_lock<std::mutex> starting(started);
    tavro::Capture capture(pad, [&](tavro::PenPoints points) {
        const std::lock_guard<std::mutex> wait_for_start(started);
        collected.Add(points);
        if (collected.Size() >= 10) {
            running->Exit();
        }
    });
    running = &capture;
    // Must come before Join: the handler would otherwise stay blocked on the mutex and the capture
    // could not end.
    starting.unlock();
    capture.Join();
    EXPECT_GE(collected.Size(), 10u);
    EXPECT_EQ(pad.Version(), SIMULATOR_VERSION);
}

TEST_F(CppWrapperTest, CloseDuringACaptureEndsItAndJoinDoesNotThrow) {
    tavro::Pad pad(TestLink());
    Collected collected;
    tavro::Capture capture(pad, [&](tavro::PenPoints points) { collected.Add(points); });
    collected.WaitFor(5);
    // Closes from a second thread while the capture runs; Join must then return normally, since an
    // exception from it would fail the test.
    std::thread([&] { pad.Close(); }).join();
    capture.Join();
    EXPECT_FALSE(capture.Running());
}

TEST_F(CppWrapperTest, TheCaptureJoinsItsThreadOnDestruction) {
    tavro::Pad pad(TestLink());
    // Counted after the open, so that any thread the open itself starts is in both counts.
    const int threads_before = ThreadCount();
    {
        Collected collected;
        // Declared after collected and so destroyed before it, which keeps the handler's reference
        // valid until the thread has been joined.
        tavro::Capture capture(pad, [&](tavro::PenPoints points) { collected.Add(points); });
        collected.WaitFor(5);
        EXPECT_EQ(ThreadCount(), threads_before + 1);
    }
    // Nothing called Exit or Join, so the destructor alone must have ended the capture and its
    // thread.
    EXPECT_EQ(ThreadCount(), threads_before);
    EXPECT_EQ(pad.Version(), SIMULATOR_VERSION);
}

TEST_F(CppWrapperTest, AHandlerThatThrowsEndsTheCaptureAndJoinRethrows) {
    tavro::Pad pad(TestLink());
    tavro::Capture capture(pad, [](tavro::PenPoints) { throw std::out_of_range("from the handler"); });
    // The exception is thrown inside the handler, away from this call, so the capture has to keep
    // it and rethrow it here with its type intact.
    EXPECT_THROW(capture.Join(), std::out_of_range);
    EXPECT_EQ(pad.Version(), SIMULATOR_VERSION);
}

TEST_F(CppWrapperTest, RefusalsThrowTheirCodes) {
    // Replaces the accepting pad from SetUp, and must precede the open because a pad is served for
    // the next open.
    ServePad(true);
    tavro::Pad pad(TestLink());
    try {
        pad.Clear();
        FAIL() << "the refused clear did not throw";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), tavro::Error::PadRefusedEC);
    }
    // A refused start does not throw from the constructor, which stands outside the try block; the
    // refusal is reported by Join.
    tavro::Capture capture(pad, [](tavro::PenPoints) {});
    try {
        capture.Join();
        FAIL() << "the refused start did not throw";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), tavro::Error::PadRefusedE1);
        // The message must name the driver call that was refused, not only the code.
        EXPECT_NE(std::string(error.what()).find("Tavro_StartCapture"), std::string::npos);
    }
}

struct Meaning {
    tavro::Error error;
    const char* message;
};

TEST(CppWrapperErrors, EveryCodeHasItsMeaning) {
    const Meaning meanings[] = {
        {tavro::Error::Failure, "failed: the link could not be opened or the pad gave no usable answer"},
        {tavro::Error::PadRefusedE1, "the pad refused the command (refusal E1)"},
        {tavro::Error::PadRefused6AEE, "the pad refused the command (refusal 6A EE)"},
        {tavro::Error::PadRefused0D, "the pad refused the command (refusal 0D)"},
        {tavro::Error::NotOpen, "no connection to the pad is open"},
        {tavro::Error::CaptureActive, "a capture is running"},
    };
    for (const Meaning& meaning : meanings) {
        EXPECT_EQ(std::error_code(meaning.error).message(), meaning.message);
    }
    // The driver's plain result codes must map to the same errors the wrapper throws.
    EXPECT_EQ(tavro::ErrorOf(RESULT_FAILURE), tavro::Error::Failure);
    EXPECT_EQ(tavro::ErrorOf(RESULT_PAD_EC), tavro::Error::PadRefusedEC);
}

// A raw report beside the point it must decode to.
struct DecodedReport {
    uint8_t report[5];
    tavro::PenPoint point;
};

TEST(CppWrapperDecoding, ReportsDecodeAsThePadSendsThem) {
    const tavro::Clock::time_point now{};
    const DecodedReport reports[] = {
        {{0x90, 0x2D, 0x15, 0x40, 0x00}, {661, 704, true, now}},
        {{0x90, 0x1A, 0x05, 0x33, 0x00}, {389, 307, true, now}},
        {{0x90, 0xFF, 0xFF, 0xFF, 0xFF}, {1023, 1023, true, now}},
        {{0x80, 0xFF, 0xFF, 0xFF, 0xFF}, {-1, -1, false, now}},
    };
    for (const DecodedReport& decoded : reports) {
        const tavro::PenPoint point = tavro::detail::DecodeReport(decoded.report, now);
        // The time is left out of the comparison; tuples also spare PenPoint an equality operator.
        EXPECT_EQ(std::make_tuple(point.x, point.y, point.pen_down),
                  std::make_tuple(decoded.point.x, decoded.point.y, decoded.point.pen_down));
    }
}

// What the driver's callback hands the handlers: a block's reports as one
// range, a pad event to the event handler alone.
TEST(CppWrapperDecoding, ABlockReachesThePointsHandlerAsOneRangeAndAnEventTheEventHandler) {
    std::vector<std::vector<std::pair<int, int>>> blocks;
    std::vector<int> events;
    tavro::detail::CaptureState state(
        [&](tavro::PenPoints points) {
            blocks.emplace_back();
            for (const tavro::PenPoint& point : points) {
                blocks.back().emplace_back(point.x, point.y);
            }
        },
        [&](const tavro::PadEvent& event) { events.push_back(event.code); });
    // The callback is given this number instead of a pointer, and the registry leads from it to
    // the state.
    const int32_t id = tavro::detail::CaptureRegistry::Instance().Add(&state);
    // Two reports of five bytes each. The second is a pen-up, so it must give -1, -1 whatever its
    // other bytes hold.
    const uint8_t two_reports[] = {0x90, 0x2D, 0x15, 0x40, 0x00, 0x80, 0x11, 0x22, 0x33, 0x44};
    const uint8_t event[] = {0x7A, 0x03};
    tavro::detail::CaptureState::Receive(two_reports, sizeof two_reports, id);
    tavro::detail::CaptureState::Receive(event, sizeof event, id);
    tavro::detail::CaptureRegistry::Instance().Remove(id);
    // The id is no longer registered, so this block must be dropped; otherwise blocks would hold
    // two entries instead of the one expected.
    tavro::detail::CaptureState::Receive(two_reports, sizeof two_reports, id);

    const std::vector<std::vector<std::pair<int, int>>> expected = {{{661, 704}, {-1, -1}}};
    EXPECT_EQ(blocks, expected);
    // The event's second byte, 0x03, arrives as code 3, and the event adds nothing to blocks.
    EXPECT_EQ(events, std::vector<int>{3});
}

}  // namespace
