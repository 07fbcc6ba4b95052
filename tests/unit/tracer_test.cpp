// The tracer: which levels it writes, one write per whole line whatever the
// threads, numbers that tell the threads apart, times that never go back.

#include "trace/tracer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace tavro::trace {
namespace {

// Keeps each write as it came.
class RecordingSink final : public platform::TraceSink {
public:
    // Copies the line by its given length, so the record needs no ending zero and does not change
    // if the caller uses its buffer again.
    void WriteLine(const char* line, size_t length) override {
        const std::lock_guard<std::mutex> lock(mutex);
        writes.emplace_back(line, length);
    }
    // Returns a copy made under the lock, so the caller can walk it without holding the mutex.
    std::vector<std::string> Writes() {
        const std::lock_guard<std::mutex> lock(mutex);
        return writes;
    }

private:
    // Guards writes, so that recording is free of data races whichever threads the calls come
    // from.
    std::mutex mutex;
    std::vector<std::string> writes;
};

// The words of a line, split at spaces, its '\n' dropped.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // The last character is dropped whatever it is, so the line must end in '\n'.
    for (const char character : line.substr(0, line.size() - 1)) {
        if (character == ' ') {
            words.push_back(word);
            word.clear();
        } else {
            word += character;
        }
    }
    // The last word has no space behind it and would be lost without this. Two spaces in a row
    // give an empty word, so a count of words also notices a doubled space.
    words.push_back(word);
    return words;
}

// The line's time in microseconds.
long long Micros(const std::string& line) {
    const std::string time = Words(line)[0];
    const size_t point = time.find('.');
    // "1.500000" gives 1 * 1000000 + 500000. This holds only while the fraction has exactly six
    // digits; the leading zeros of "000007" do no harm, as stoll reads base 10.
    return std::stoll(time.substr(0, point)) * 1000000 + std::stoll(time.substr(point + 1));
}

// One pairing of a tracer's level with an event's level. A line is due when the event's level is
// not Off and does not lie above the tracer's.
struct LevelCase {
    Level tracer;
    Level event;
    bool written;
};

// The rows have no names and gtest only numbers them, so this text is what tells which pairing
// failed.
void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << LevelName(c.tracer) << " tracer, " << LevelName(c.event) << " event";
}

class TracerLevelTest : public testing::TestWithParam<LevelCase> {};

TEST_P(TracerLevelTest, WritesTheLevelsItAdmits) {
    const LevelCase& c = GetParam();
    RecordingSink sink;
    Tracer tracer(c.tracer, &sink, std::chrono::steady_clock::now());
    const uint8_t report[] = {0x90, 0x12, 0x34, 0x56, 0x78};
    tracer.Event(c.event, "/dev/ttyS0", "event", {});
    tracer.Bytes(c.event, "/dev/ttyS0", "bytes", report, sizeof report);
    EXPECT_EQ(tracer.Admits(c.event), c.written);
    // One line from Event and one from Bytes: both must follow the same rule, and Admits must
    // agree with what was really written.
    EXPECT_EQ(sink.Writes().size(), c.written ? 2u : 0u);
}

// clang-format off
const LevelCase LEVEL_CASES[] = {
    {Level::Off,    Level::Error,  false},
    {Level::Error,  Level::Error,  true},
    {Level::Error,  Level::Info,   false},
    {Level::Info,   Level::Error,  true},
    {Level::Info,   Level::Info,   true},
    {Level::Info,   Level::Frames, false},
    {Level::Frames, Level::Info,   true},
    {Level::Frames, Level::Frames, true},
    {Level::Frames, Level::Pen,    false},
    {Level::Pen,    Level::Frames, true},
    {Level::Pen,    Level::Pen,    true},
    // A line of no level is never written, even at the highest.
    {Level::Pen,    Level::Off,    false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Levels, TracerLevelTest, testing::ValuesIn(LEVEL_CASES));

TEST(Tracer, WithoutASinkWritesNothing) {
    Tracer tracer(Level::Pen, nullptr, std::chrono::steady_clock::now());
    // Without a sink even the highest tracer level admits nothing, so a caller that asks first can
    // skip its work. The Event call below has only to return.
    EXPECT_FALSE(tracer.Admits(Level::Error));
    tracer.Event(Level::Error, nullptr, "open-failed", {});
}

TEST(Tracer, NumbersThreadsInTheOrderTheyFirstWrite) {
    RecordingSink sink;
    Tracer tracer(Level::Info, &sink, std::chrono::steady_clock::now());
    tracer.Event(Level::Info, nullptr, "first", {});
    // Each thread is joined before the next one starts. Were they to overlap, the second and third
    // could write first in either order and the expected numbers would not be fixed.
    std::thread([&] {
        tracer.Event(Level::Info, nullptr, "second", {});
        tracer.Event(Level::Info, nullptr, "second-again", {});
    }).join();
    std::thread([&] { tracer.Event(Level::Info, nullptr, "third", {}); }).join();
    tracer.Event(Level::Info, nullptr, "first-again", {});
    std::vector<std::string> threads;
    for (const std::string& line : sink.Writes()) {
        // Word 1 is the thread's number and word 3 the event; the time and the link, "-" here, are
        // words 0 and 2.
        threads.push_back(Words(line)[1] + " " + Words(line)[3]);
    }
    EXPECT_EQ(threads, (std::vector<std::string>{"1 first", "2 second", "2 second-again", "3 third", "1 first-again"}));
}

// Lines from several threads at once: each write is one whole line of one
// thread, and the times never go back from one write to the next.
TEST(Tracer, LinesOfThreadsNeitherMixNorGoBackInTime) {
    constexpr int THREADS = 4;
    constexpr int LINES = 500;
    RecordingSink sink;
    Tracer tracer(Level::Frames, &sink, std::chrono::steady_clock::now());
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&tracer, t] {
            // Each thread fills its lines with a value of its own, 0x10 for the first up to 0x40
            // for the fourth, so bytes of two threads in one line would show.
            const std::vector<uint8_t> bytes(40, static_cast<uint8_t>(0x10 * (t + 1)));
            for (int i = 0; i < LINES; ++i) {
                tracer.Bytes(Level::Frames, "/dev/ttyS0", "frame-written", bytes.data(),
                             static_cast<int>(bytes.size()));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::vector<std::string> writes = sink.Writes();
    ASSERT_EQ(writes.size(), static_cast<size_t>(THREADS * LINES));
    long long last = 0;
    for (const std::string& line : writes) {
        // The first '\n' is also the last character, so a write holds neither two lines nor part
        // of one.
        ASSERT_EQ(line.find('\n'), line.size() - 1) << line;
        const std::vector<std::string> words = Words(line);
        // Time, thread, link and event, then the 40 bytes.
        ASSERT_EQ(words.size(), 4u + 40u) << line;
        for (size_t at = 5; at < words.size(); ++at) {
            ASSERT_EQ(words[at], words[4]) << line;
        }
        // Equal times are allowed, as two lines can fall in the same microsecond. The writes are
        // in the order they reached the sink, so taking the time and writing must not be
        // interleaved between threads.
        EXPECT_GE(Micros(line), last) << line;
        last = Micros(line);
    }
}

}  // namespace
}  // namespace tavro::trace
