/*
 * Tests the quality check in three stages: reading the requirement text, measuring strokes against
 * it, and carrying the outcome in a signed record. The rows feed a short tap and a long line
 * through ParseQualityRequirements and CheckQuality and compare the exact failure text. The last
 * test follows the result through signing, JSON and reading back, and shows that editing a
 * requirement afterwards breaks the signature.
 */
#include <gtest/gtest.h>

#include "record/quality_check.h"
#include "record/record_json.h"
#include "record/record_reader.h"
#include "record_fixture.h"

using namespace record_test;

namespace {

// A tap: three points in one place within 10 ms.
const std::vector<RecordStroke> TAP = {{{{500, 500, 100.0}, {501, 500, 105.0}, {501, 501, 110.0}}, 112.0}};

// A line of 40 points across 390 pad units in 390 ms.
std::vector<RecordStroke> Line() {
    RecordStroke stroke;
    // The index ends at 39, so x runs from 100 to 490 and the time from 0 to 390 ms; the rows
    // below rely on both spans being 390.
    for (int i = 0; i < 40; ++i) {
        stroke.points.push_back({100 + 10 * i, 300, 10.0 * i});
    }
    return {stroke};
}

struct QualityCase {
    const char* what;
    std::vector<RecordStroke> strokes;
    const char* require;
    const char* failure;  // "" when it passes
};

class QualityRows : public testing::TestWithParam<QualityCase> {};

TEST_P(QualityRows, RefuseWhatFallsShort) {
    QualityRequirements required;
    std::string error;
    ASSERT_TRUE(ParseQualityRequirements(GetParam().require, required, error)) << error;
    const QualityCheck check = CheckQuality(GetParam().strokes, required);
    EXPECT_EQ(check.failure, GetParam().failure);
    EXPECT_EQ(check.Passed(), std::string(GetParam().failure).empty());
}

// The line's limits of 400 units and 391 ms lie just above its 390, and its 40 points satisfy the
// default, so only the named limit fails. The tap falls short of the default extent of 100 as
// well, yet the message names just the points. Three points satisfy points=3, so that limit is
// inclusive.
INSTANTIATE_TEST_SUITE_P(
    Cases, QualityRows,
    testing::Values(
        QualityCase{"a tap by default", TAP, "default", "the signature has 3 points, at least 20 needed"},
        QualityCase{"nothing", {}, "default", "the signature has 0 points, at least 20 needed"},
        QualityCase{"a line by default", Line(), "default", ""},
        QualityCase{"too few strokes", Line(), "strokes=2", "the signature has 1 strokes, at least 2 needed"},
        QualityCase{"too narrow", Line(), "extent=400", "the signature has 390 pad units across, at least 400 needed"},
        QualityCase{"too short", Line(), "duration=391", "the signature has 390 ms long, at least 391 needed"},
        QualityCase{"a tap let through", TAP, "points=3,extent=1,duration=10", ""}),
    CaseName<QualityCase>);

TEST(QualityRequirements, RefuseWhatIsNoRequirement) {
    QualityRequirements required;
    std::string error;
    // Covers empty text, a missing value, a negative number, trailing characters, an unknown name,
    // stray commas and a bare number.
    for (const char* wrong : {"", "points", "points=", "points=-1", "points=1x", "dots=3", "points=3,,", "1e3"}) {
        EXPECT_FALSE(ParseQualityRequirements(wrong, required, error)) << wrong;
        EXPECT_NE(error.find("--require is default or"), std::string::npos) << error;
    }
    ASSERT_TRUE(ParseQualityRequirements("strokes=2", required, error));
    EXPECT_EQ(required.strokes, 2);
    // The same object went through the refused texts, including "points=3,,", so this also shows
    // that no refused value lingers after a successful parse.
    EXPECT_EQ(required.points, QualityRequirements{}.points) << "the others keep their defaults";
}

TEST(QualityRecord, TheRecordSaysWhatWasCheckedAndItIsSigned) {
    CaptureRecord record = FixtureRecord();
    record.strokes = Line();
    // The order matters: the strokes are replaced before sealing, and the quality is set before
    // signing, so that the signature covers it.
    SealPoints(record);
    record.quality = CheckQuality(record.strokes, QualityRequirements{});
    std::string error;
    const KeyPair keys = NewKeyPair();
    ASSERT_TRUE(SignRecord(record, keys.private_pem, error));
    const std::string json = RecordJson(record);
    EXPECT_NE(json.find("\"quality\": {\"required\": {\"points\": 20, \"strokes\": 1, \"extent\": 100, "
                        "\"duration_ms\": 300}, \"measured\": {\"points\": 40, \"strokes\": 1, \"extent\": 390, "
                        "\"duration_ms\": 390.000}, \"passed\": true}"),
              std::string::npos)
        << json;
    CaptureRecord read;
    ASSERT_TRUE(ReadRecord(json, read, error)) << error;
    // Writing the record that was read must give the same text, character for character.
    EXPECT_EQ(RecordJson(read), json);
    EXPECT_TRUE(VerifyRecord(read, {keys.public_pem, std::nullopt}).empty());
    std::string changed = json;
    // Lowers the required points from 20 to 2; 12 is the length of the text replaced. The record
    // still reads well, so it is the signature that has to reveal the change.
    changed.replace(changed.find("\"points\": 20"), 12, "\"points\": 2");
    ASSERT_TRUE(ReadRecord(changed, read, error)) << error;
    EXPECT_EQ(VerifyRecord(read, {keys.public_pem, std::nullopt}).front().kind, Mismatch::Signature);
}

}  // namespace
