// The model-based test: random call sequences (a capturing thread, the
// test's thread issuing version, clear, exit, close, open and second
// starts, zero to two more threads issuing the same meanwhile, racing it,
// callbacks that block, end the capture or try to start one from inside)
// against a pad that answers on time, late, twice, never, cut short,
// refused or with garbage, on both links, every outcome checked against the
// pad (see model_run.h). Each serial sequence's configuration sets a baud
// rate from 2400 to 115200, and half of them pace the pad's bytes at it.
//
// Half the seeds run overlapping: exits, starts, closes and opens from one
// to three more threads overlap as well, judged by what the driver
// promises in any order (see model_run.h); TAVRO_MODEL_OVERLAP=0 or 1 sets
// it for every seed.
//
// Each link runs new sequences for TAVRO_MODEL_SECONDS (60 unless set). A
// failing sequence prints its seed, is shrunk to the shortest prefix that
// still fails, and prints that prefix's trace; TAVRO_MODEL_SEED=<seed>
// replays it (TAVRO_MODEL_STEPS steps, 12 unless set) and prints its trace.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "call_sequence.h"
#include "model_run.h"

namespace {

using hostile_test::LinkKind;
using model_test::RunResult;
using model_test::RunSequence;

long EnvironmentNumber(const char* name, long otherwise) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::strtol(text, nullptr, 10) : otherwise;
}

std::string LinkName(LinkKind kind) { return kind == LinkKind::Serial ? "Serial" : "Hid"; }

std::string Describe(LinkKind link, const model_test::SerialLine& line) {
    if (link != LinkKind::Serial) {
        return "simulated HID device";
    }
    return std::to_string(line.baud_rate) + " baud" + (line.paced ? ", paced at that rate" : ", not paced");
}

std::string Trace(const RunResult& result) {
    // The other command threads' lines, indented, are not steps.
    std::string text;
    int step = 0;
    for (const std::string& line : result.trace) {
        text += line[0] == ' ' ? "  " + line + "\n" : "  " + std::to_string(step++) + ": " + line + "\n";
    }
    return text;
}

// The shortest prefix of steps that still fails, given that the first
// failing_length steps do.
int ShortestFailingPrefix(LinkKind link, const std::vector<model_test::Step>& steps,
                          const std::vector<std::vector<model_test::SideStep>>& side_steps,
                          const model_test::SerialLine& line, bool overlapping, int failing_length,
                          RunResult& shortest) {
    int works = 0;
    int fails = failing_length;
    while (fails - works > 1) {
        const int middle = (works + fails) / 2;
        RunResult tried = RunSequence(link, steps, middle, side_steps, line, overlapping);
        if (tried.failed_step >= 0) {
            fails = middle;
            shortest = tried;
        } else {
            works = middle;
        }
    }
    return fails;
}

class ModelBased : public testing::TestWithParam<LinkKind> {};

TEST_P(ModelBased, CallSequencesAgainstAPlayedPad) {
    const LinkKind link = GetParam();
    const bool replay = std::getenv("TAVRO_MODEL_SEED") != nullptr;
    const int steps = static_cast<int>(EnvironmentNumber("TAVRO_MODEL_STEPS", 12));
    const auto budget = std::chrono::seconds(EnvironmentNumber("TAVRO_MODEL_SECONDS", 60));
    const uint64_t first_seed = replay ? std::strtoull(std::getenv("TAVRO_MODEL_SEED"), nullptr, 10)
                                       : std::random_device{}() * 1000003ULL + std::random_device{}();
    const auto began = std::chrono::steady_clock::now();
    int sequences = 0;
    int overlapping_sequences = 0;
    int calls = 0;
    size_t reports = 0;
    for (uint64_t seed = first_seed;; ++seed) {
        const bool overlapping = EnvironmentNumber("TAVRO_MODEL_OVERLAP", model_test::OverlappingFor(seed) ? 1 : 0) !=
                                 0;
        std::printf("%s: sequence seed %llu (%s%s)\n", LinkName(link).c_str(), static_cast<unsigned long long>(seed),
                    Describe(link, model_test::LineFor(seed)).c_str(), overlapping ? ", overlapping" : "");
        std::fflush(stdout);
        const std::vector<model_test::Step> sequence = model_test::MakeSequence(seed, steps);
        const std::vector<std::vector<model_test::SideStep>> side_steps =
            overlapping ? model_test::MakeOverlappingSideSequences(seed, steps)
                        : model_test::MakeSideSequences(seed, steps);
        const model_test::SerialLine line = model_test::LineFor(seed);
        RunResult result = RunSequence(link, sequence, steps, side_steps, line, overlapping);
        ++sequences;
        overlapping_sequences += overlapping ? 1 : 0;
        calls += result.calls;
        reports += result.reports_streamed;
        if (result.failed_step >= 0) {
            const int failing_length = std::max(1, std::min(steps, result.failed_step + 1));
            RunResult shortest = result;
            const int length =
                ShortestFailingPrefix(link, sequence, side_steps, line, overlapping, failing_length, shortest);
            ADD_FAILURE() << "seed " << seed << " (" << Describe(link, line) << (overlapping ? ", overlapping" : "")
                          << ") failed at step " << result.failed_step << ": " << result.failure << "\n"
                          << Trace(result) << "shortest failing prefix: " << length
                          << " steps (TAVRO_MODEL_SEED=" << seed << " TAVRO_MODEL_STEPS=" << length
                          << " TAVRO_MODEL_OVERLAP=" << (overlapping ? 1 : 0) << "): " << shortest.failure << "\n"
                          << Trace(shortest);
            break;
        }
        if (replay) {
            std::printf("%s", Trace(result).c_str());
            break;
        }
        if (std::chrono::steady_clock::now() - began > budget) {
            break;
        }
    }
    std::printf("%s: %d sequences (%d overlapping), %d calls, %zu pen reports checked\n", LinkName(link).c_str(),
                sequences, overlapping_sequences, calls, reports);
}

INSTANTIATE_TEST_SUITE_P(Links, ModelBased, testing::Values(LinkKind::Serial, LinkKind::Hid),
                         [](const testing::TestParamInfo<LinkKind>& kind) { return LinkName(kind.param); });

}  // namespace
