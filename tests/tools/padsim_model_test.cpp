/*
 * Drives the pad model directly, with bytes in and replies or pen reports out, and no port or
 * thread between. Commands go in through Send or SendBytes; answers come out of TakeReplies and
 * pen data out of TakePenReports, which is told what time it is. Streaming tests therefore pass
 * made-up times and never sleep. Expected frames and reports are mostly written out as bytes or
 * decoded by a separate decoder here, so that a mistake in the model's encoders is not hidden by
 * using them on both sides.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "pad_model.h"

namespace padsim {
namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;

const Bytes VERSION_PAYLOAD = {0x78, 0x46, 0x01};
const Bytes START_PAYLOAD = {0x7A, 0x46, 0x10, 0x04, 0x7A, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
const Bytes CLEAR_PAYLOAD = {0x7A, 0x46, 0x19};
const Bytes EXIT_PAYLOAD = {0x7A, 0x46, 0x1F};
// With a one-byte payload the XOR and the sum both equal that byte, hence 06 three times.
const Bytes ACK_FRAME = {0x02, 0x01, 0x00, 0x06, 0x06, 0x06, 0x03};

// The time given with a start command is the moment from which reports fall due. Streaming tests
// pass their own; where time plays no part the default will do.
void Send(PadModel& pad, const Bytes& payload, Clock::time_point now = Clock::now()) {
    const Bytes frame = MakeFrame(payload);
    pad.ReceiveFromHost(frame.data(), frame.size(), now);
}

// Sends the bytes as they are, without a frame around them, for input that is damaged on purpose.
void SendBytes(PadModel& pad, const Bytes& bytes) { pad.ReceiveFromHost(bytes.data(), bytes.size()); }

// x and y back out of a pen point report by the report's bit layout.
PenSample DecodeReport(const uint8_t* report) {
    if (report[0] == 0x80) {
        return {false, 0, 0};
    }
    // Each coordinate has ten bits: the upper three share byte 1, the lower seven fill a byte of
    // their own. In 90 0A 00 7F, byte 1 gives 1 for x and 2 for y, so x is 1 * 128 + 0 = 128 and y
    // is 2 * 128 + 127 = 383. The masks drop the bits that carry no pen data.
    const auto x = static_cast<uint16_t>(((report[1] >> 3) & 7) << 7 | (report[2] & 0x7F));
    const auto y = static_cast<uint16_t>((report[1] & 7) << 7 | (report[3] & 0x7F));
    return {true, x, y};
}

PadConfig ConfigWithSignature(std::vector<PenSample> signature, int rate) {
    PadConfig config;
    config.signature = std::move(signature);
    config.reports_per_second = rate;
    return config;
}

// The second point needs the upper bits of both coordinates (300 is 2 * 128 + 44, 700 is 5 * 128 +
// 60), while the first fits in the lower seven.
const std::vector<PenSample> THREE_SAMPLES = {{true, 10, 20}, {true, 300, 700}, {false, 0, 0}};
// A pen that never leaves the pad: a report every report time.
const std::vector<PenSample> STEADY_PEN(400, PenSample{true, 1, 1});

TEST(MakeFrame, ChecksCoverThePayloadOnly) {
    // 06, 41 and 42 give XOR 05 and sum 89. Had the length byte 03 been counted in, they would be
    // 06 and 8C.
    EXPECT_EQ(MakeFrame({0x06, 0x41, 0x42}), (Bytes{0x02, 0x03, 0x00, 0x06, 0x41, 0x42, 0x05, 0x89, 0x03}));
}

// 300 is 0x012C, so 2C comes first. The payload fills bytes 3 to 302, which puts the checks at 303
// and 304 and makes 306 bytes with the end byte.
TEST(MakeFrame, LengthTakesTwoBytesLowFirst) {
    const Bytes frame = MakeFrame(Bytes(300, 0x01));
    ASSERT_EQ(frame.size(), 306u);
    EXPECT_EQ(frame[1], 0x2C);
    EXPECT_EQ(frame[2], 0x01);
    EXPECT_EQ(frame[303], 0x00);  // XOR of an even count of 0x01
    EXPECT_EQ(frame[304], 0x2C);  // 300 mod 256
}

TEST(PadModel, AnswersVersionWithItsText) {
    PadConfig config;
    config.version_text = "AB";
    PadModel pad(config);
    Send(pad, VERSION_PAYLOAD);
    EXPECT_EQ(pad.TakeReplies(), (std::vector<Bytes>{{0x02, 0x03, 0x00, 0x06, 0x41, 0x42, 0x05, 0x89, 0x03}}));
    // Taking the replies also removes them, so a second call finds none.
    EXPECT_TRUE(pad.TakeReplies().empty());
}

TEST(PadModel, AcknowledgesOtherCommandsWithBareAck) {
    for (const Bytes& payload : {START_PAYLOAD, CLEAR_PAYLOAD, EXIT_PAYLOAD}) {
        PadModel pad;
        Send(pad, payload);
        EXPECT_EQ(pad.TakeReplies(), std::vector<Bytes>{ACK_FRAME});
    }
}

// Two frames of nine bytes make a stream of 18, cut at each piece size from single bytes to all at
// once. This covers pieces that end inside a length, a payload or the checks, and a piece that
// holds the end of one frame and the start of the next.
TEST(PadModel, ParsesFramesArrivingInPiecesOfAnySize) {
    Bytes stream = MakeFrame(VERSION_PAYLOAD);
    const Bytes clear = MakeFrame(CLEAR_PAYLOAD);
    stream.insert(stream.end(), clear.begin(), clear.end());
    for (size_t piece = 1; piece <= stream.size(); ++piece) {
        SCOPED_TRACE(piece);
        PadModel pad;
        for (size_t offset = 0; offset < stream.size(); offset += piece) {
            // The last piece may be short: size 4 gives 4, 4, 4, 4 and 2.
            pad.ReceiveFromHost(stream.data() + offset, std::min(piece, stream.size() - offset));
        }
        EXPECT_EQ(pad.ReceivedPayloads(), (std::vector<Bytes>{VERSION_PAYLOAD, CLEAR_PAYLOAD}));
        EXPECT_EQ(pad.TakeReplies().size(), 2u);
        EXPECT_EQ(pad.ClearCount(), 1);
    }
}

struct DamageCase {
    const char* name;
    Bytes bytes;
};

class DamagedInput : public testing::TestWithParam<DamageCase> {};

// Damaged bytes ahead of a good frame are skipped and the good frame still
// answered.
TEST_P(DamagedInput, IsSkippedAndTheNextFrameAnswered) {
    PadModel pad;
    Bytes stream = GetParam().bytes;
    const Bytes clear = MakeFrame(CLEAR_PAYLOAD);
    stream.insert(stream.end(), clear.begin(), clear.end());
    SendBytes(pad, stream);
    // Only the good frame may be listed as received; a damaged one must leave no trace.
    EXPECT_EQ(pad.ReceivedPayloads(), std::vector<Bytes>{CLEAR_PAYLOAD});
    EXPECT_EQ(pad.TakeReplies(), std::vector<Bytes>{ACK_FRAME});
    EXPECT_EQ(pad.ClearCount(), 1);
}

// The right checks for 78 46 01 are 3F and BF, so the first three cases each spoil one byte. In
// ZeroLength the checks are correct for an empty payload, which leaves the length itself as the
// reason to reject it. TruncatedFrame makes the parser take 02 03 00 from the good frame as its
// missing bytes; it has to search those again, or the good frame is lost. The two long lengths
// must not keep the pad waiting for bytes that never come.
INSTANTIATE_TEST_SUITE_P(PadModel, DamagedInput,
                         testing::Values(DamageCase{"WrongXor", {0x02, 0x03, 0x00, 0x78, 0x46, 0x01, 0x00, 0xBF, 0x03}},
                                         DamageCase{"WrongSum", {0x02, 0x03, 0x00, 0x78, 0x46, 0x01, 0x3F, 0x00, 0x03}},
                                         DamageCase{"WrongEndByte",
                                                    {0x02, 0x03, 0x00, 0x78, 0x46, 0x01, 0x3F, 0xBF, 0x04}},
                                         DamageCase{"ZeroLength", {0x02, 0x00, 0x00, 0x00, 0x00, 0x03}},
                                         DamageCase{"HugeLength", {0x02, 0xFF, 0xFF, 0x78}},
                                         DamageCase{"NoiseBeforeStart", {0x55, 0x03, 0xAA}},
                                         DamageCase{"TruncatedFrame", {0x02, 0x03, 0x00, 0x78, 0x46}},
                                         DamageCase{"LengthBeyondTheFrames", {0x02, 0xC8, 0x00, 0x78}}),
                         [](const testing::TestParamInfo<DamageCase>& param_info) { return param_info.param.name; });

struct RefusalCase {
    Bytes payload;
    uint8_t command;
    uint8_t code;
};

// Each case gets a fresh pad, so the checks for capture and clear count show that the refused
// command itself had no effect.
TEST(PadModel, RefusesListedCommandsWithNakAndCode) {
    const RefusalCase cases[] = {
        {VERSION_PAYLOAD, COMMAND_VERSION, 0xE1}, {START_PAYLOAD, COMMAND_START, 0xEC},
        {START_PAYLOAD, COMMAND_START, 0x0D},     {CLEAR_PAYLOAD, COMMAND_CLEAR, 0x18},
        {EXIT_PAYLOAD, COMMAND_EXIT, 0x81},
    };
    for (const RefusalCase& refusal : cases) {
        SCOPED_TRACE(refusal.code);
        PadConfig config;
        config.refusal_codes[refusal.command] = refusal.code;
        PadModel pad(config);
        Send(pad, refusal.payload);
        const std::vector<Bytes> replies = pad.TakeReplies();
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0], MakeFrame({0x15, refusal.code}));
        // Bytes 3 and 4 are the first two of the payload, after the start byte and the two length
        // bytes.
        EXPECT_EQ(replies[0][3], 0x15);
        EXPECT_EQ(replies[0][4], refusal.code);
        EXPECT_FALSE(pad.Capturing());
        EXPECT_EQ(pad.ClearCount(), 0);
    }
}

TEST(PadModel, RefusesAnUnknownCommand) {
    PadModel pad;
    Send(pad, {0x7A, 0x46, 0x55});
    const std::vector<Bytes> replies = pad.TakeReplies();
    ASSERT_EQ(replies.size(), 1u);
    // Only the refusal byte is checked; which code goes with it is left open.
    EXPECT_EQ(replies[0][3], 0x15);
}

// The start is accepted and the exit is not, so the capture must outlive the refusal.
TEST(PadModel, RefusedExitKeepsTheCaptureRunning) {
    PadConfig config;
    config.refusal_codes[COMMAND_EXIT] = 0xE8;
    PadModel pad(config);
    Send(pad, START_PAYLOAD);
    Send(pad, EXIT_PAYLOAD);
    EXPECT_TRUE(pad.Capturing());
}

// The start time is fixed once per test, and later moments are reckoned from it, which makes the
// number of reports due independent of how fast the test runs.
class Streaming : public testing::Test {
protected:
    const Clock::time_point start = Clock::now();

    static size_t ReportCount(const Bytes& reports) {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(reports.size() % 5, 0u);
        return reports.size() / 5;
    }
};

TEST_F(Streaming, NothingBeforeStart) {
    PadModel pad;
    EXPECT_FALSE(pad.Capturing());
    EXPECT_TRUE(pad.TakePenReports(start + std::chrono::seconds(1)).empty());
}

TEST_F(Streaming, ReportsFallDueAtTheRate) {
    struct Due {
        milliseconds elapsed;
        size_t total;
    };
    // At 200 a second report i is due at i * 5 ms.
    const Due schedule[] = {{milliseconds(0), 1},   {milliseconds(4), 1},    {milliseconds(5), 2},
                            {milliseconds(49), 10}, {milliseconds(100), 21}, {milliseconds(1000), 201}};
    // The 400 points last until 1995 ms, so the signature does not run out before the schedule's
    // last entry at 1000 ms.
    PadModel pad(ConfigWithSignature(STEADY_PEN, 200));
    Send(pad, START_PAYLOAD, start);
    // A time before the start gives nothing and must not disturb the counting that follows.
    EXPECT_TRUE(pad.TakePenReports(start - milliseconds(1)).empty());
    size_t total = 0;
    for (const Due& due : schedule) {
        // Each call returns only the reports that fell due since the one before, so the totals are
        // added up. At 49 ms reports 0 to 9 are due, which makes 10; at 100 ms report 20 joins
        // them, which makes 21.
        total += ReportCount(pad.TakePenReports(start + due.elapsed));
        EXPECT_EQ(total, due.total) << due.elapsed.count() << " ms";
    }
}

TEST_F(Streaming, SendsTheSignatureInOrder) {
    PadModel pad(ConfigWithSignature(THREE_SAMPLES, 200));
    Send(pad, START_PAYLOAD, start);
    // The three reports fall due at 0, 5 and 10 ms; a late call gets them all together, in order.
    const Bytes reports = pad.TakePenReports(start + std::chrono::seconds(1));
    ASSERT_EQ(ReportCount(reports), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const PenSample decoded = DecodeReport(&reports[i * 5]);
        EXPECT_EQ(decoded.pen_down, THREE_SAMPLES[i].pen_down);
        EXPECT_EQ(decoded.x, THREE_SAMPLES[i].x);
        EXPECT_EQ(decoded.y, THREE_SAMPLES[i].y);
    }
    EXPECT_TRUE(pad.TakePenReports(start + std::chrono::seconds(10)).empty());
    // Running out of samples does not end the capture; the pad stays in it until an exit.
    EXPECT_TRUE(pad.Capturing());
}

TEST_F(Streaming, RepeatStartsTheSignatureAgain) {
    PadConfig config = ConfigWithSignature(THREE_SAMPLES, 10);
    config.repeat_signature = true;
    PadModel pad(config);
    Send(pad, START_PAYLOAD, start);
    const Bytes reports = pad.TakePenReports(start + std::chrono::seconds(1));
    // At 10 a second, reports 0 to 10 fall due between 0 and 1000 ms, both ends included. Report i
    // carries sample i % 3, so the loop starts at 3, where the second round begins.
    ASSERT_EQ(ReportCount(reports), 11u);
    for (size_t i = 3; i < 11; ++i) {
        const PenSample decoded = DecodeReport(&reports[i * 5]);
        EXPECT_EQ(decoded.pen_down, THREE_SAMPLES[i % 3].pen_down) << i;
        EXPECT_EQ(decoded.x, THREE_SAMPLES[i % 3].x) << i;
        EXPECT_EQ(decoded.y, THREE_SAMPLES[i % 3].y) << i;
    }
}

// What a pad may send in the bits that carry no pen data, the model sends:
// byte 4 takes every value, among them the report starts; points set their
// unused high bits now and then; pen-ups carry report starts and frame
// bytes. The pen data stay as they were.
TEST_F(Streaming, ReportsUseTheirFreeBits) {
    std::vector<PenSample> signature;
    for (uint16_t i = 0; i < 600; ++i) {
        signature.push_back({true, static_cast<uint16_t>(i % 1024), static_cast<uint16_t>(1023 - i % 1024)});
        // Each lift follows a point and is therefore sent, which keeps report i in step with
        // sample i.
        signature.push_back({false, 0, 0});
    }
    PadModel pad(ConfigWithSignature(signature, 1000));
    Send(pad, START_PAYLOAD, start);
    // 1200 samples at 1000 a second take 1.2 seconds, so ten seconds bring them all.
    const Bytes reports = pad.TakePenReports(start + std::chrono::seconds(10));
    ASSERT_EQ(ReportCount(reports), signature.size());
    EXPECT_EQ(reports, SignatureReports(signature));
    std::set<uint8_t> byte4_values;
    std::set<uint8_t> pen_up_bytes;
    int points_with_high_bits[4] = {};
    for (size_t i = 0; i < signature.size(); ++i) {
        const uint8_t* report = &reports[i * 5];
        byte4_values.insert(report[4]);
        const PenSample decoded = DecodeReport(report);
        EXPECT_EQ(decoded.pen_down, signature[i].pen_down) << i;
        if (!signature[i].pen_down) {
            // Bytes 1 to 4 of a pen-up carry no coordinates, so all four are collected.
            pen_up_bytes.insert(report + 1, report + 5);
            continue;
        }
        EXPECT_EQ(decoded.x, signature[i].x) << i;
        EXPECT_EQ(decoded.y, signature[i].y) << i;
        // The coordinates use the lower six bits of byte 1 and the lower seven of bytes 2 and 3;
        // these masks pick out what is left.
        points_with_high_bits[1] += (report[1] & 0xC0) != 0 ? 1 : 0;
        points_with_high_bits[2] += (report[2] & 0x80) != 0 ? 1 : 0;
        points_with_high_bits[3] += (report[3] & 0x80) != 0 ? 1 : 0;
    }
    EXPECT_EQ(byte4_values.size(), 256u);
    for (const int lookalike : {0x80, 0x90, 0x02, 0x03}) {
        EXPECT_EQ(pen_up_bytes.count(static_cast<uint8_t>(lookalike)), 1u) << lookalike;
    }
    for (int byte = 1; byte <= 3; ++byte) {
        // Above 0 and below 600 together mean that the bits are set in some points and clear in
        // others, so a reader that relies on either state is found out.
        EXPECT_GT(points_with_high_bits[byte], 0) << "byte " << byte;
        EXPECT_LT(points_with_high_bits[byte], 600) << "byte " << byte;
    }
}

TEST_F(Streaming, ExitStopsTheStream) {
    PadModel pad(ConfigWithSignature(STEADY_PEN, 200));
    Send(pad, START_PAYLOAD, start);
    EXPECT_FALSE(pad.TakePenReports(start + milliseconds(50)).empty());
    // At 50 ms most of the 400 points are still to come, so the silence afterwards is due to the
    // exit and not to the end of the signature.
    Send(pad, EXIT_PAYLOAD);
    EXPECT_FALSE(pad.Capturing());
    EXPECT_TRUE(pad.TakePenReports(start + std::chrono::seconds(2)).empty());
}

TEST_F(Streaming, PenAwayFromThePadSendsNothing) {
    // Pen up twice, a point, pen up twice: only the point and the lift.
    const std::vector<PenSample> signature = {{false, 0, 0}, {false, 0, 0}, {true, 5, 6}, {false, 0, 0}, {false, 0, 0}};
    PadModel pad(ConfigWithSignature(signature, 200));
    Send(pad, START_PAYLOAD, start);
    // Samples fall due every 5 ms, so the two pen-ups at 0 and 5 ms have passed by now without a
    // report. They still use up their time: the point comes at 10 ms and the lift at 15 ms.
    EXPECT_TRUE(pad.TakePenReports(start + milliseconds(9)).empty());
    const Bytes reports = pad.TakePenReports(start + std::chrono::seconds(1));
    EXPECT_EQ(reports, SignatureReports(signature));
    ASSERT_EQ(ReportCount(reports), 2u);
    EXPECT_EQ(reports[0], 0x90);
    EXPECT_EQ(reports[5], 0x80);
}

TEST_F(Streaming, StartAgainBeginsTheSignatureAnew) {
    PadModel pad(ConfigWithSignature(THREE_SAMPLES, 200));
    Send(pad, START_PAYLOAD, start);
    const Bytes first = pad.TakePenReports(start + std::chrono::seconds(1));
    const Clock::time_point restart = start + std::chrono::seconds(2);
    Send(pad, START_PAYLOAD, restart);
    // The reports must match byte for byte, so the filling of the free bits starts over along with
    // the samples.
    EXPECT_EQ(pad.TakePenReports(restart + std::chrono::seconds(1)), first);
}

TEST_F(Streaming, MarksEveryNthReportInvalid) {
    PadConfig config = ConfigWithSignature(THREE_SAMPLES, 200);
    config.repeat_signature = true;
    config.invalid_report_every = 3;
    PadModel pad(config);
    Send(pad, START_PAYLOAD, start);
    // Reports 0 to 8 fall due from 0 to 40 ms. The marked ones are 2, 5 and 8, which in this
    // signature are the pen-ups, so 8C takes the place of 80 there.
    const Bytes reports = pad.TakePenReports(start + milliseconds(40));
    ASSERT_EQ(ReportCount(reports), 9u);
    for (size_t i = 0; i < 9; ++i) {
        const uint8_t expected = (i + 1) % 3 == 0 ? 0x8C : EncodePenReport(THREE_SAMPLES[i % 3])[0];
        EXPECT_EQ(reports[i * 5], expected) << i;
    }
}

// The two values add up to 1023, so in ten bits each is the other's complement and they are never
// equal. Swapped coordinates or mixed-up bit groups therefore show at each value.
TEST(EncodePenReport, RoundTripsEveryCoordinate) {
    for (uint16_t value = 0; value <= 1023; ++value) {
        const uint16_t other = static_cast<uint16_t>(1023 - value);
        for (const PenSample& sample : {PenSample{true, value, other}, PenSample{true, other, value}}) {
            const std::array<uint8_t, 5> report = EncodePenReport(sample);
            ASSERT_EQ(report[0], 0x90);
            // Without free bytes given, the bits that carry no pen data must be 0.
            ASSERT_LT(report[1], 0x40);
            ASSERT_LT(report[2], 0x80);
            ASSERT_LT(report[3], 0x80);
            ASSERT_EQ(report[4], 0);
            const PenSample decoded = DecodeReport(report.data());
            ASSERT_EQ(decoded.x, sample.x);
            ASSERT_EQ(decoded.y, sample.y);
        }
    }
}

TEST(EncodePenReport, KnownLayouts) {
    // The upper three bits of x sit above those of y: 7 shifted left by 3 is 38. A pen-up drops
    // its coordinates, so 500 leaves no mark in the last case.
    EXPECT_EQ(EncodePenReport({true, 0x3FF, 0}), (std::array<uint8_t, 5>{0x90, 0x38, 0x7F, 0x00, 0x00}));
    EXPECT_EQ(EncodePenReport({true, 0x80, 0x17F}), (std::array<uint8_t, 5>{0x90, 0x0A, 0x00, 0x7F, 0x00}));
    EXPECT_EQ(EncodePenReport({false, 500, 500}), (std::array<uint8_t, 5>{0x80, 0x00, 0x00, 0x00, 0x00}));
}

TEST(EncodePenReport, FreeBytesFillOnlyTheBitsThatCarryNoPenData) {
    const std::array<uint8_t, 4> all_set = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(EncodePenReport({true, 0x3FF, 0x3FF}, all_set), (std::array<uint8_t, 5>{0x90, 0xFF, 0xFF, 0xFF, 0xFF}));
    // With y 0, byte 1 is C0 from the free bits plus 38 from x, which is F8, and byte 3 keeps only
    // its free top bit, 80.
    EXPECT_EQ(EncodePenReport({true, 0x3FF, 0}, all_set), (std::array<uint8_t, 5>{0x90, 0xF8, 0xFF, 0x80, 0xFF}));
    // Of 90 only the top bit gets through in bytes 1 and 3, since the lower set bit belongs to a
    // coordinate. Byte 4 is taken whole.
    EXPECT_EQ(EncodePenReport({true, 0, 0}, {0x90, 0x80, 0x90, 0x02}),
              (std::array<uint8_t, 5>{0x90, 0x80, 0x80, 0x80, 0x02}));
    // A pen-up has no coordinates to protect, so all four free bytes go in unchanged.
    EXPECT_EQ(EncodePenReport({false, 500, 500}, {0x90, 0x02, 0x03, 0x80}),
              (std::array<uint8_t, 5>{0x80, 0x90, 0x02, 0x03, 0x80}));
}

TEST(EncodePenReport, RoundTripsEveryCoordinateWithTheFreeBitsSet) {
    for (uint16_t value = 0; value <= 1023; ++value) {
        const PenSample sample{true, value, static_cast<uint16_t>(1023 - value)};
        const PenSample decoded = DecodeReport(EncodePenReport(sample, {0xFF, 0xFF, 0xFF, 0xFF}).data());
        ASSERT_EQ(decoded.x, sample.x);
        ASSERT_EQ(decoded.y, sample.y);
    }
}

// The commands still count as received, which tells a pad that keeps quiet from one that heard
// nothing. The start has no effect either.
TEST(Faults, SilentPadAnswersNothingAndDoesNotCapture) {
    PadConfig config;
    config.silent = true;
    PadModel pad(config);
    Send(pad, VERSION_PAYLOAD);
    Send(pad, START_PAYLOAD);
    EXPECT_TRUE(pad.TakeReplies().empty());
    EXPECT_EQ(pad.ReceivedPayloads().size(), 2u);
    EXPECT_FALSE(pad.Capturing());
}

TEST(Faults, LoneAckIsOneByte) {
    PadConfig config;
    config.lone_ack = true;
    PadModel pad(config);
    Send(pad, VERSION_PAYLOAD);
    Send(pad, CLEAR_PAYLOAD);
    // Neither reply has a frame, and the version reply loses its text too.
    EXPECT_EQ(pad.TakeReplies(), (std::vector<Bytes>{{0x06}, {0x06}}));
}

TEST(Faults, DamagedCheckBytesKeepThePayload) {
    PadConfig config;
    config.version_text = "AB";
    config.damage_check_bytes = true;
    PadModel pad(config);
    Send(pad, VERSION_PAYLOAD);
    const std::vector<Bytes> replies = pad.TakeReplies();
    ASSERT_EQ(replies.size(), 1u);
    const Bytes good = {0x02, 0x03, 0x00, 0x06, 0x41, 0x42, 0x05, 0x89, 0x03};
    ASSERT_EQ(replies[0].size(), good.size());
    // The first six bytes are the start byte, the length and the payload. Only the two checks
    // differ, so a reader that ignores them still gets the right text.
    EXPECT_TRUE(std::equal(good.begin(), good.begin() + 6, replies[0].begin()));
    EXPECT_NE(replies[0][6], good[6]);
    EXPECT_NE(replies[0][7], good[7]);
    EXPECT_EQ(replies[0][8], 0x03);
}

TEST(Faults, OverlongReplyIsPaddedAfterTheFrame) {
    PadConfig config;
    config.overlong_reply_bytes = 600;
    PadModel pad(config);
    Send(pad, CLEAR_PAYLOAD);
    const std::vector<Bytes> replies = pad.TakeReplies();
    ASSERT_EQ(replies.size(), 1u);
    // 600 is the length of the whole reply, not an addition: the 7-byte frame comes first and
    // padding fills the rest.
    ASSERT_EQ(replies[0].size(), 600u);
    EXPECT_TRUE(std::equal(ACK_FRAME.begin(), ACK_FRAME.end(), replies[0].begin()));
}

TEST(BuiltInSignature, LooksLikeAWrittenName) {
    const std::vector<PenSample> samples = BuiltInSignature();
    ASSERT_GE(samples.size(), 300u);
    ASSERT_LE(samples.size(), 2000u);
    EXPECT_FALSE(samples.back().pen_down);
    // The signer takes a moment before the first stroke.
    EXPECT_FALSE(samples.front().pen_down);
    int strokes = 0;
    // Each bound starts at the opposite end of the range, so the first point replaces all four.
    int left = 1023, right = 0, top = 1023, bottom = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (!samples[i].pen_down) {
            // Strokes are counted at the lift. As the last sample is a pen-up, the final stroke is
            // counted as well.
            if (i > 0 && samples[i - 1].pen_down) {
                // A stroke has more than a point.
                EXPECT_TRUE(i >= 2 && samples[i - 2].pen_down) << i;
                ++strokes;
            }
            continue;
        }
        ASSERT_LE(samples[i].x, 1023);
        ASSERT_LE(samples[i].y, 1023);
        left = std::min<int>(left, samples[i].x);
        right = std::max<int>(right, samples[i].x);
        top = std::min<int>(top, samples[i].y);
        bottom = std::max<int>(bottom, samples[i].y);
    }
    EXPECT_GE(strokes, 3);
    // Width over height of the written area, lifts left out: a name is expected to be about three
    // times as wide as it is high.
    const double aspect = (right - left) / static_cast<double>(bottom - top);
    EXPECT_GT(aspect, 2.5);
    EXPECT_LT(aspect, 3.5);
}

}  // namespace
}  // namespace padsim
