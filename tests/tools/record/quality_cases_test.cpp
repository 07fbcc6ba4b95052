// The quality check's shared cases, which tests/client runs through tavro.js
// too, so that the page refuses what tavro capture --require refuses.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "record/quality_check.h"

using namespace tavro_record;

namespace {

// Each stroke is an array of points and each point an array of x, y and time. Nothing but the
// points is filled in, so the other stroke data keeps its defaults.
std::vector<RecordStroke> StrokesOf(const nlohmann::json& strokes) {
    std::vector<RecordStroke> read;
    for (const nlohmann::json& stroke : strokes) {
        RecordStroke& kept = read.emplace_back();
        for (const nlohmann::json& point : stroke) {
            kept.points.push_back({point[0].get<int>(), point[1].get<int>(), point[2].get<double>()});
        }
    }
    return read;
}

TEST(QualityCases, TheSharedCasesGiveTheirFailures) {
    std::ifstream file(TAVRO_QUALITY_CASES);
    const nlohmann::json cases = nlohmann::json::parse(file);
    // An empty list would run the loop zero times and pass without checking a case.
    ASSERT_FALSE(cases.empty());
    for (const nlohmann::json& c : cases) {
        // Made anew for each case, so no requirement carries over from the case before.
        QualityRequirements required;
        std::string error;
        ASSERT_TRUE(ParseQualityRequirements(c["require"].get<std::string>(), required, error)) << error;
        const QualityCheck check = CheckQuality(StrokesOf(c["strokes"]), required);
        EXPECT_EQ(check.failure, c["failure"].get<std::string>()) << c["what"];
        // An empty failure text stands for a case that passes, so the text and Passed() must
        // agree.
        EXPECT_EQ(check.Passed(), c["failure"].get<std::string>().empty()) << c["what"];
    }
}

}  // namespace
