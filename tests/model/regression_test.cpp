// Short recorded call sequences that once made the driver give a wrong
// answer, replayed against the played pad on the links where they did: a
// close during a version reply, a stray copy of a reply during a capture, a
// second start during one, a late reply across a close and an open, the
// spacing across an open, a reply that began too late during a capture,
// a HID copy of a reply after the next command's frame, and a late reply to
// a command a close cut short, taken for the next command's reply or for
// a start's acceptance.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_sequence.h"
#include "model_run.h"

namespace {

using hostile_test::LinkKind;
using model_test::Answer;
using model_test::Call;
using model_test::SerialLine;
using model_test::SideStep;
using model_test::Step;

struct RecordedSequence {
    const char* name;
    std::vector<LinkKind> links;
    SerialLine line;
    std::vector<Step> steps;
    std::vector<std::vector<SideStep>> side_steps;
};

constexpr uint8_t E8 = 0xE8;
const std::vector<LinkKind> BOTH = {LinkKind::Serial, LinkKind::Hid};

Step Plain(Call call, Answer answer, int copy_after_ms = 0) { return {call, answer, E8, copy_after_ms, false, 0}; }

const std::vector<RecordedSequence>& Recorded() {
    static const std::vector<RecordedSequence> SEQUENCES = {
        // The close comes while the 19-byte reply crosses a 2400-baud line.
        {"close during a version reply",
         {LinkKind::Serial},
         {2400, true},
         {Plain(Call::Version, Answer::OnTime), Plain(Call::Version, Answer::OnTime)},
         {{{Call::Close, Answer::OnTime, E8, 0, 250}, {Call::Open, Answer::OnTime, E8, 0, 0}}}},
        // The copy comes while only the capture loop reads.
        {"a copy of a version reply during a capture",
         BOTH,
         {115200, true},
         {{Call::Start, Answer::OnTime, E8, 0, false, 400}, Plain(Call::Exit, Answer::OnTime)},
         {{{Call::Version, Answer::Twice, E8, 60, 100}, {Call::Clear, Answer::Twice, E8, 60, 100}}}},
        {"a second start during a capture",
         BOTH,
         {115200, true},
         {Plain(Call::Start, Answer::OnTime), Plain(Call::SecondStart, Answer::OnTime),
          Plain(Call::Clear, Answer::OnTime), Plain(Call::Exit, Answer::OnTime)},
         {}},
        // The late reply comes while the version after the open waits.
        {"a late reply across a close and an open",
         BOTH,
         {19200, false},
         {Plain(Call::Clear, Answer::Late), Plain(Call::Close, Answer::OnTime), Plain(Call::Open, Answer::OnTime),
          Plain(Call::Version, Answer::Never), Plain(Call::Clear, Answer::Refused)},
         {}},
        {"an open right after a command",
         {LinkKind::Serial},
         {115200, false},
         {Plain(Call::Version, Answer::OnTime), Plain(Call::Open, Answer::OnTime), Plain(Call::Clear, Answer::OnTime),
          Plain(Call::Close, Answer::OnTime), Plain(Call::Open, Answer::OnTime)},
         {}},
        {"a reply that begins after its window during a capture",
         BOTH,
         {9600, true},
         {Plain(Call::Start, Answer::OnTime), Plain(Call::Clear, Answer::Late), Plain(Call::Version, Answer::Late),
          Plain(Call::Clear, Answer::Late), Plain(Call::Exit, Answer::OnTime)},
         {}},
        {"a copy of a clear's reply before an exit",
         BOTH,
         {115200, false},
         {Plain(Call::Start, Answer::OnTime), Plain(Call::Clear, Answer::Twice, 43), Plain(Call::Exit, Answer::Never)},
         {}},
        // The close cuts the version short long before its late reply, which
        // comes after the open's handshake, while the next version waits.
        {"a late reply to a command a close cut short",
         {LinkKind::Hid, LinkKind::Serial},
         {115200, false},
         {Plain(Call::Version, Answer::Late), Plain(Call::Open, Answer::OnTime), Plain(Call::Version, Answer::Garbage)},
         {{{Call::Close, Answer::OnTime, E8, 0, 250}}}},
        // The same late reply taken for the acceptance of a start the pad
        // never answers began a capture the pad did not.
        {"a late reply to a command a close cut short, then a start",
         {LinkKind::Hid, LinkKind::Serial},
         {115200, false},
         {Plain(Call::Version, Answer::Late), Plain(Call::Open, Answer::OnTime), Plain(Call::Start, Answer::Never)},
         {{{Call::Close, Answer::OnTime, E8, 0, 250}}}},
    };
    return SEQUENCES;
}

std::string LinkName(LinkKind kind) { return kind == LinkKind::Serial ? "serial" : "HID"; }

TEST(ModelRegressions, RecordedSequencesHold) {
    for (const RecordedSequence& sequence : Recorded()) {
        for (const LinkKind link : sequence.links) {
            SCOPED_TRACE(std::string(sequence.name) + " on " + LinkName(link));
            const model_test::RunResult result = model_test::RunSequence(link, sequence.steps,
                                                                         static_cast<int>(sequence.steps.size()),
                                                                         sequence.side_steps, sequence.line);
            std::string trace;
            for (const std::string& line : result.trace) {
                trace += "  " + line + "\n";
            }
            EXPECT_LT(result.failed_step, 0) << result.failure << "\n" << trace;
        }
    }
}

}  // namespace
