#pragma once

// The random call sequences of the model-based test: what the test calls,
// and how the pad answers each command frame that call makes, drawn from a
// seed so that a sequence replays exactly.

#include <cstdint>
#include <string>
#include <vector>

namespace model_test {

// The serial line of a run: the baud rate its configuration sets, and
// whether the pad paces its bytes at that rate.
struct SerialLine {
    unsigned baud_rate;
    bool paced;
};

enum class Call {
    Version,
    Clear,
    Exit,
    Start,
    SecondStart,  // a start while a capture runs
    Close,
    Open,
};

enum class Answer {
    OnTime,
    Late,   // after the driver gave up on it
    Twice,  // on time, and a copy copy_after_ms after it
    Never,
    Refused,   // with refusal_code
    CutShort,  // a frame's first bytes, then nothing
    Garbage,   // bytes that form no frame
};

// A copy comes at most this long after the reply it copies: the driver
// holds the next command back that long, so that a later copy, which can
// reach it after the next command's frame, would be that command's reply on
// the wire.
inline constexpr int LONGEST_COPY_DELAY_MS = 80;

struct Step {
    Call call;
    Answer answer;
    uint8_t refusal_code;
    int copy_after_ms;
    // The capture's callback blocks now and then, and tries to start a
    // capture from inside.
    bool busy_callback;
    // The capture's callback ends it from inside after this many
    // deliveries; 0 when it does not.
    int exit_from_callback_after;
};

// A sequence of steps whose calls make sense one after the other: a start
// only while no capture runs, a second start only while one does, an open
// after a close. A capture whose callback ends it runs until it does.
std::vector<Step> MakeSequence(uint64_t seed, int length);

std::string Describe(const Step& step);

// A call another thread makes while the sequence runs, after a pause: a
// version, a clear, an exit, a close, an open or a second start, answered as
// a pad may answer during a capture. Whatever the state the sequence and the
// other threads left the driver in, the model judges it by that state.
struct SideStep {
    Call call;
    Answer answer;
    uint8_t refusal_code;
    int copy_after_ms;
    int pause_ms;
};

// The calls of the zero to two threads that make calls beside the
// sequence's own, length of them each.
std::vector<std::vector<SideStep>> MakeSideSequences(uint64_t seed, int length);

// The calls of the one to three threads that make calls beside the
// sequence's own in an overlapping run: starts, exits, closes and opens as
// often as versions and clears.
std::vector<std::vector<SideStep>> MakeOverlappingSideSequences(uint64_t seed, int length);

std::string Describe(const SideStep& step);

// The serial line a sequence runs on: a standard baud rate from 2400 to
// 115200, paced at that rate for half the seeds. Below 2400 a version
// reply and its copy outlast the 300 ms between command frames.
SerialLine LineFor(uint64_t seed);

// Whether a seed's run lets the state-changing calls overlap: half of them.
bool OverlappingFor(uint64_t seed);

}  // namespace model_test
