#include "call_sequence.h"

#include <array>
#include <random>

namespace model_test {
namespace {

// Refusal bytes the pad may send: known codes and one the driver does not
// know.
constexpr std::array<uint8_t, 5> REFUSAL_CODES = {0xE1, 0xE8, 0x6A, 0x19, 0x42};

int CopyDelay(std::mt19937_64& random) { return std::uniform_int_distribution<int>(1, LONGEST_COPY_DELAY_MS)(random); }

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
        const bool starts = (call == Call::Start && answer == Answer::OnTime) || call == Call::SecondStart;
        const int exit_after = starts && std::bernoulli_distribution(0.25)(random)
                                   ? std::uniform_int_distribution<int>(1, 300)(random)
                                   : 0;
        steps.push_back({call, answer, Pick(random, REFUSAL_CODES), CopyDelay(random), busy, exit_after});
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
        if (exit_after > 0) {
            capturing = false;
        }
    }
    return steps;
}

namespace {

template <size_t N>
std::vector<std::vector<SideStep>> SideSequences(std::mt19937_64& random, size_t thread_count, int length,
                                                 const std::array<Call, N>& calls) {
    std::vector<std::vector<SideStep>> threads(thread_count);
    for (std::vector<SideStep>& steps : threads) {
        for (int i = 0; i < length; ++i) {
            const Call call = Pick(random, calls);
            const Answer answer = NextAnswer(random, call, true);
            steps.push_back({call, answer, Pick(random, REFUSAL_CODES), CopyDelay(random),
                             std::uniform_int_distribution<int>(0, 400)(random)});
        }
    }
    return threads;
}

}  // namespace

std::vector<std::vector<SideStep>> MakeSideSequences(uint64_t seed, int length) {
    std::mt19937_64 random(seed ^ 0x5EED5EED5EED5EEDULL);
    const size_t thread_count = std::uniform_int_distribution<size_t>(0, 2)(random);
    return SideSequences(random, thread_count, length,
                         std::array<Call, 9>{Call::Version, Call::Clear, Call::Version, Call::Clear, Call::Exit,
                                             Call::Close, Call::Open, Call::Open, Call::SecondStart});
}

std::vector<std::vector<SideStep>> MakeOverlappingSideSequences(uint64_t seed, int length) {
    std::mt19937_64 random(seed ^ 0x0FE70FE70FE70FE7ULL);
    const size_t thread_count = std::uniform_int_distribution<size_t>(1, 3)(random);
    return SideSequences(random, thread_count, length,
                         std::array<Call, 8>{Call::Version, Call::Clear, Call::Exit, Call::Exit, Call::Close,
                                             Call::Open, Call::SecondStart, Call::SecondStart});
}

SerialLine LineFor(uint64_t seed) {
    constexpr std::array<unsigned, 7> RATES = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
    std::mt19937_64 random(seed ^ 0x11E11E11E11E11EULL);
    return {Pick(random, RATES), seed % 2 == 0};
}

bool OverlappingFor(uint64_t seed) { return (seed >> 1) % 2 == 1; }

namespace {

std::string DescribeCommand(Call call, Answer answer, uint8_t refusal_code, int copy_after_ms) {
    static const char* const CALLS[] = {"version", "clear", "exit", "start", "second start", "close", "open"};
    static const char* const ANSWERS[] = {"on time", "late", "twice", "never", "refused", "cut short", "garbage"};
    std::string text = std::string(CALLS[static_cast<int>(call)]) + ", answered " + ANSWERS[static_cast<int>(answer)];
    if (answer == Answer::Refused) {
        static const char* const HEX = "0123456789ABCDEF";
        text += std::string(" ") + HEX[refusal_code >> 4] + HEX[refusal_code & 0xF];
    }
    if (answer == Answer::Twice) {
        text += ", the copy " + std::to_string(copy_after_ms) + " ms after";
    }
    return text;
}

}  // namespace

std::string Describe(const SideStep& step) {
    return "after " + std::to_string(step.pause_ms) + " ms, " +
           DescribeCommand(step.call, step.answer, step.refusal_code, step.copy_after_ms);
}

std::string Describe(const Step& step) {
    std::string text = DescribeCommand(step.call, step.answer, step.refusal_code, step.copy_after_ms);
    if (step.busy_callback && (step.call == Call::Start || step.call == Call::SecondStart)) {
        text += ", busy callback";
    }
    if (step.exit_from_callback_after > 0) {
        text += ", callback exits after " + std::to_string(step.exit_from_callback_after) + " deliveries";
    }
    return text;
}

}  // namespace model_test
