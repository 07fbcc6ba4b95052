/*
 * Checks the two text forms of a capture record, the compact one that is hashed and the spaced
 * JSON that is stored, and the way back through the reader. The tests start from FixtureRecord(),
 * which returns a fresh sealed record on each call, so one test's changes never reach another. The
 * refusal cases damage the stored text by one replacement and expect a message that names the
 * damage. The last test builds a record from the facts of a capture, where clock times become UTC
 * text.
 */
#include <gtest/gtest.h>

#include "record_fixture.h"
#include "record/record_json.h"
#include "record/record_of_capture.h"
#include "record/record_reader.h"
#include "record/sha256.h"

using namespace record_test;

namespace {

TEST(RecordJson, CanonicalPointsAreCompactWithThreeDecimals) {
    // Coordinates print as whole numbers and times with three decimals, so 0.25 becomes 0.250 and
    // 27.0 becomes 27.000. One fixed spelling matters because the hash is taken over this text: a
    // stray space or a dropped zero would give the same points another hash. A missing pen-up is
    // written as null, not left out.
    EXPECT_EQ(CanonicalPoints(FixtureRecord().strokes),
              "[{\"points\":[[100,200,0.250],[300,200,12.500],[300,400,20.125]],\"pen_up_ms\":27.000},"
              "{\"points\":[[0,1023,35.001],[1023,0,41.000]],\"pen_up_ms\":null}]");
    EXPECT_EQ(CanonicalPoints({}), "[]");
}

TEST(RecordJson, SealTakesTheHashOverTheCanonicalPoints) {
    const CaptureRecord record = FixtureRecord();
    EXPECT_EQ(record.point_count, 5U);
    // Both sides use Sha256Hex, so this shows only which text is hashed. The next line pins the
    // function itself to the well-known digest of "abc".
    EXPECT_EQ(record.points_sha256, Sha256Hex(CanonicalPoints(record.strokes)));
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(RecordJson, StoredRecordSaysWhatItsTimesAre) {
    const std::string json = RecordJson(FixtureRecord());
    for (const char* expected : {
             "\"format\": \"tavro-capture-record\"",
             "\"version\": 1",
             "\"time\": {\"source\": \"host-receive-time\", \"clock\": \"monotonic\", \"unit\": \"ms\", "
             "\"origin\": \"capture-start\"}",
             "\"channels\": [\"x\", \"y\", \"t\"]",
             "\"coordinate_range\": {\"x\": [0, 1023], \"y\": [0, 1023]}",
             "\"version_text\": \"TAVRO 2.1\\u0000\\u00ff\\\"\"",
             "\"serial_port\": \"/dev/ttyS0\", \"baud_rate\": 19200",
             "\n    {\"points\": [[100, 200, 0.250], [300, 200, 12.500], [300, 400, 20.125]], \"pen_up_ms\": 27.000}",
             "\"dropped_pen_bytes\": 0",
         }) {
        EXPECT_NE(json.find(expected), std::string::npos) << expected << " in\n" << json;
    }
    EXPECT_EQ(json.find("pressure"), std::string::npos);
    EXPECT_EQ(json.find("signature"), std::string::npos) << "an unsigned record has no signature";
}

TEST(RecordJson, ReadsBackToTheSameRecord) {
    CaptureRecord record = FixtureRecord();
    record.device = {"USBHID", "v\x01", "1A2B", "3C4D", std::nullopt, std::nullopt};
    record.dropped_pen_bytes.reset();
    record.document = DocumentBinding{"Vertrag für Ä.pdf", std::string(64, 'a')};
    // The key text is no real key. Reading must still succeed, as ReadRecord leaves the check of
    // the signature to VerifyRecord.
    record.signer = RecordSigner{"-----BEGIN PUBLIC KEY-----\nABC\n-----END PUBLIC KEY-----\n", std::string(64, 'b')};
    record.signature = "c2ln";
    CaptureRecord unknown_device = FixtureRecord();
    unknown_device.device = {};
    for (const CaptureRecord& original : {FixtureRecord(), record, unknown_device}) {
        CaptureRecord read;
        std::string error;
        ASSERT_TRUE(ReadRecord(RecordJson(original), read, error)) << error << "\n" << RecordJson(original);
        EXPECT_EQ(RecordJson(read), RecordJson(original));
        EXPECT_EQ(read.device.version_text, original.device.version_text);
        EXPECT_EQ(read.device.link, original.device.link);
        EXPECT_EQ(CanonicalRecord(read), CanonicalRecord(original));
    }
}

// One damaged record: "from" is replaced by "to" in the stored text, and the reader's error must
// contain "message". CaseName turns "what" into the test name with underscores for other
// characters than letters and digits, so two cases must still differ after that.
struct MalformedCase {
    const char* what;
    const char* from;
    const char* to;
    const char* message;
};

class RecordReaderRefuses : public testing::TestWithParam<MalformedCase> {};

TEST_P(RecordReaderRefuses, WhatTheWriterNeverWrites) {
    std::string json = RecordJson(FixtureRecord());
    const size_t at = json.find(GetParam().from);
    ASSERT_NE(at, std::string::npos) << GetParam().from;
    // Only the first match is replaced, so "from" must first occur at the place meant. The
    // assertion above also guards this call, as replace throws when given npos.
    json.replace(at, std::string(GetParam().from).size(), GetParam().to);
    CaptureRecord read;
    std::string error;
    EXPECT_FALSE(ReadRecord(json, read, error)) << json;
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

// Some cases sit one step outside a limit: 1024 against the highest coordinate 1023, 0.2501 with a
// fourth decimal, U+0100 just above the largest byte value. The search is case-sensitive, so TAVRO
// finds the version text and not the lower-case format name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordReaderRefuses,
    testing::Values(
        MalformedCase{"not JSON", "{", "[", "not JSON"},
        MalformedCase{"unknown member", "\"version\": 1", "\"version\": 1, \"note\": \"x\"", "unknown member 'note'"},
        MalformedCase{"another version", "\"version\": 1", "\"version\": 2", "version is not 1"},
        MalformedCase{"another format", "tavro-capture-record", "other", "format is not"},
        MalformedCase{"a pad sample clock", "host-receive-time", "pad-clock", "time is not"},
        MalformedCase{"x beyond the range", "[100, 200, 0.250]", "[1024, 200, 0.250]", "x is not a whole number"},
        MalformedCase{"negative y", "[100, 200, 0.250]", "[100, -1, 0.250]", "y is not a whole number"},
        MalformedCase{"time below a microsecond", "0.250]", "0.2501]", "at most three decimals"},
        MalformedCase{"a point of two values", "[100, 200, 0.250]", "[100, 200]", "is not [x, y, t]"},
        MalformedCase{"a member missing", "\"driver_version\": \"1.0.0\",", "", "has no 'driver_version'"},
        MalformedCase{"stroke count", "\"stroke_count\": 2", "\"stroke_count\": 3", "stroke_count"},
        MalformedCase{"a signature without signer", "\"dropped_pen_bytes\": 0",
                      "\"dropped_pen_bytes\": 0, \"signature\": \"c2ln\"", "signature without a signer"},
        MalformedCase{"version text beyond a byte", "TAVRO", "\\u0100", "above U+00FF"}),
    CaseName<MalformedCase>);

TEST(RecordOfCapture, TakesTheFactsAndSealsThePoints) {
    using namespace std::chrono;
    // The start is at 44.1239 s and the end, 3.377 s later, at 47.5009 s. The expected texts end
    // in .123 and .500, so the rest is cut off; rounding would give .124 and .501.
    const system_clock::time_point start = sys_days{2027y / 1 / 2} + 18h + 10min + 44s + 123ms + 900us;
    const CaptureFacts facts{FixtureRecord().device, "1.0.0", start, start + 3377ms, FixtureRecord().strokes, 7};
    const CaptureRecord record = RecordOfCapture(facts);
    EXPECT_EQ(record.start_utc, "2027-01-02T18:10:44.123Z");
    EXPECT_EQ(record.end_utc, "2027-01-02T18:10:47.500Z");
    EXPECT_EQ(record.points_sha256, FixtureRecord().points_sha256);
    EXPECT_EQ(record.point_count, 5U);
    EXPECT_EQ(record.dropped_pen_bytes, 7U);
    EXPECT_EQ(UtcText(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
}

}  // namespace
