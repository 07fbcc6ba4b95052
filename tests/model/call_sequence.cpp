#include "call_sequence.h"

#include <array>
#include <random>

namespace model_test {
namespace {

// Refusal bytes the pad may send: known codes and one the driver does not
// know.
constexpr std::array<uint8_t, 5> REFUSAL_CODES = {0xE1, 0xE8, 0x6A, 0x19, 0x42};

template <typename T, size_t N>
T Pick(std::mt19937_64& random, const std::array<T, N>& choices) {
    return choices[std::uniform_int_distribution<size_t>(0, N - 1)(random)];
}

Call NextCall(std::mt19937_64& random, bool open, bool capturing) {
    if (!open) {
        return Pick(random, std::array<Call, 4>{Call::Open, Call::Open, Call::Open, Call::Version});
    }
    if (capturing) {
        return Pick(random, std::array<Call, 7>{Call::Version, Call::Clear, Call::Clear, Call::Exit, Call::Exit,
                                                Call::SecondStart, Call::Close});
    }
    return Pick(random,
                std::array<Call, 6>{Call::Version, Call::Clear, Call::Start, Call::Start, Call::Start, Call::Close});
}

// Answers that leave the pad as the driver believes it: a start is
// answered at once, refused or not at all, and a capture's stream is never
// broken into by a cut or garbled reply.
Answer NextAnswer(std::mt19937_64& random, Call call, bool capturing) {
    switch (call) {
        case Call::Start:
            return Pick(random, std::array<Answer, 4>{Answer::OnTime, Answer::OnTime, Answer::Refused, Answer::Never});
        case Call::SecondStart:
        case Call::Open:
        case Call::Close:
            return Answer::OnTime;
        default:
            break;
    }
    if (capturing) {
        return Pick(random, std::array<Answer, 6>{Answer::OnTime, Answer::OnTime, Answer::Late, Answer::Twice,
                                                  Answer::Never, Answer::Refused});
    }
    return Pick(random, std::array<Answer, 8>{Answer::OnTime, Answer::OnTime, Answer::Late, Answer::Twice,
                                              Answer::Never, Answer::Refused, Answer::CutShort, Answer::Garbage});
}

}  // namespace

std::vector<Step> MakeSequence(uint64_t seed, int length) {
    std::mt19937_64 random(seed);
    std::vector<Step> steps;
    bool open = true;
    bool capturing = false;
    for (int i = 0; i < length; ++i) {
        const Call call = NextCall(random, open, capturing);
        const Answer answer = NextAnswer(random, call, capturing);
        const bool busy = std::bernoulli_distribution(0.3)(random);
        steps.push_back({call, answer, Pick(random, REFUSAL_CODES), busy});
        if (call == Call::Open) {
            open = true;
        } else if (call == Call::Close) {
            open = false;
            capturing = false;
        } else if (call == Call::Exit) {
            capturing = false;
        } else if (call == Call::Start && answer == Answer::OnTime) {
            capturing = true;
        }
    }
    return steps;
}

std::string Describe(const Step& step) {
    static const char* const CALLS[] = {"version", "clear", "exit", "start", "second start", "close", "open"};
    static const char* const ANSWERS[] = {"on time", "late", "twice", "never", "refused", "cut short", "garbage"};
    std::string text =
        std::string(CALLS[static_cast<int>(step.call)]) + ", answered " + ANSWERS[static_cast<int>(step.answer)];
    if (step.answer == Answer::Refused) {
        static const char* const HEX = "0123456789ABCDEF";
        text += std::string(" ") + HEX[step.refusal_code >> 4] + HEX[step.refusal_code & 0xF];
    }
    if (step.busy_callback && (step.call == Call::Start || step.call == Call::SecondStart)) {
        text += ", busy callback";
    }
    return text;
}

}  // namespace model_test
