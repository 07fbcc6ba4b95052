#pragma once

// The random call sequences of the model-based test: what the test calls,
// and how the pad answers each command frame that call makes, drawn from a
// seed so that a sequence replays exactly.

#include <cstdint>
#include <string>
#include <vector>

namespace model_test {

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
    Twice,  // on time, and a copy soon after
    Never,
    Refused,   // with refusal_code
    CutShort,  // a frame's first bytes, then nothing
    Garbage,   // bytes that form no frame
};

struct Step {
    Call call;
    Answer answer;
    uint8_t refusal_code;
    // The capture's callback blocks now and then, and tries to start a
    // capture from inside.
    bool busy_callback;
};

// A sequence of steps whose calls make sense one after the other: a start
// only while no capture runs, a second start only while one does, an open
// after a close.
std::vector<Step> MakeSequence(uint64_t seed, int length);

std::string Describe(const Step& step);

}  // namespace model_test
