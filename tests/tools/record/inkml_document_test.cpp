/*
 * Checks the InkML written for a capture record from two sides. The structure tests parse the text
 * with tinyxml2 alone, so an error shared by the writer and ReadInkml would still show. The
 * read-back tests pass the text through ReadInkml and compare the points with the record, then
 * alter the text and expect a refusal with an error message.
 */
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <sstream>

#include "record/inkml_document.h"
#include "record_fixture.h"

using namespace record_test;
using tinyxml2::XMLElement;

namespace {

// The fixture's points with the pad's corners and the times of a second
// capture, read out of the document by this test's own parsing.
class InkmlStructure : public testing::Test {
protected:
    // A failed parse is a fatal failure here, and GoogleTest then skips the test body, so no test
    // goes on to use the null root.
    void SetUp() override {
        record = FixtureRecord();
        text = InkmlDocument(record);
        ASSERT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS) << text;
        ink = document.RootElement();
    }

    // Follows the first child of each name down from the root. A missing step gives null, which is
    // carried to the end, so the caller needs a single null check.
    const XMLElement* Path(std::initializer_list<const char*> names) const {
        const XMLElement* element = ink;
        for (const char* name : names) {
            element = element ? element->FirstChildElement(name) : nullptr;
        }
        return element;
    }

    CaptureRecord record;
    std::string text;
    tinyxml2::XMLDocument document;
    // Points into the document, which owns the element.
    const XMLElement* ink = nullptr;
};

TEST_F(InkmlStructure, IsInkInTheInkmlNamespace) {
    EXPECT_STREQ(ink->Name(), "ink");
    EXPECT_STREQ(ink->Attribute("xmlns"), "http://www.w3.org/2003/InkML");
    // With a start position of 0, rfind can match only at the very beginning, so the result 0
    // means that the text opens with the declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0U) << text;
}

TEST_F(InkmlStructure, ContextDeclaresTheChannelsOfItsInkSource) {
    const XMLElement* context = Path({"definitions", "context"});
    ASSERT_NE(context, nullptr) << text;
    const XMLElement* source = context->FirstChildElement("inkSource");
    ASSERT_NE(source, nullptr);
    EXPECT_NE(std::string(source->Attribute("description")).find("RS232 /dev/ttyS0 at 19200 baud"), std::string::npos);
    const XMLElement* channel = source->FirstChildElement("traceFormat")->FirstChildElement("channel");
    // The last two columns depend on the channel: min and max for X and Y, units and respectTo for
    // T.
    const std::vector<std::vector<std::string>> expected = {{"X", "integer", "0", "1023"},
                                                            {"Y", "integer", "0", "1023"},
                                                            {"T", "decimal", "ms", "#captureStart"}};
    for (const std::vector<std::string>& row : expected) {
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->Attribute("name"), row[0]);
        EXPECT_EQ(channel->Attribute("type"), row[1]);
        if (row[0] == "T") {
            EXPECT_EQ(channel->Attribute("units"), row[2]);
            EXPECT_EQ(channel->Attribute("respectTo"), row[3]);
        } else {
            EXPECT_EQ(channel->Attribute("min"), row[2]);
            EXPECT_EQ(channel->Attribute("max"), row[3]);
        }
        channel = channel->NextSiblingElement("channel");
    }
    // After the three expected channels the next sibling must be null, so a fourth channel fails
    // the test.
    EXPECT_EQ(channel, nullptr);
    const XMLElement* start = context->FirstChildElement("timestamp");
    ASSERT_NE(start, nullptr);
    // This id is the target of the T channel's "#captureStart", so the two must change together.
    EXPECT_STREQ(start->Attribute("xml:id"), "captureStart");
    EXPECT_EQ(start->Attribute("timeString"), record.start_utc);
}

TEST_F(InkmlStructure, OneTracePerStrokeInRangeAndInTimeOrder) {
    size_t traces = 0;
    // Declared outside the loop over traces, so time must not run backwards from one stroke to the
    // next either. Starting at -1 lets a first point at 0 pass.
    double last_t = -1;
    for (const XMLElement* trace = ink->FirstChildElement("trace"); trace; trace = trace->NextSiblingElement("trace")) {
        EXPECT_STREQ(trace->Attribute("contextRef"), "#capture");
        std::istringstream points(trace->GetText());
        std::string point;
        size_t count = 0;
        // Commas separate the points and spaces the values within one, as in "300 200 12.500".
        while (std::getline(points, point, ',')) {
            std::istringstream values(point);
            int x = -1;
            int y = -1;
            double t = -1;
            ASSERT_TRUE(values >> x >> y >> t) << point;
            EXPECT_TRUE(x >= 0 && x <= 1023 && y >= 0 && y <= 1023) << point;
            EXPECT_GE(t, last_t) << point;
            last_t = t;
            ++count;
        }
        // Checked before the index is used, so a surplus trace ends the test instead of reading
        // past the record's strokes.
        ASSERT_LT(traces, record.strokes.size());
        EXPECT_EQ(count, record.strokes[traces].points.size());
        ++traces;
    }
    EXPECT_EQ(traces, record.strokes.size());
}

TEST(InkmlReadBack, GivesTheSamePoints) {
    const CaptureRecord record = FixtureRecord();
    InkmlInk ink;
    std::string error;
    ASSERT_TRUE(ReadInkml(InkmlDocument(record), ink, error)) << error;
    EXPECT_EQ(ink.start_utc, record.start_utc);
    ASSERT_EQ(ink.strokes.size(), record.strokes.size());
    for (size_t s = 0; s < ink.strokes.size(); ++s) {
        ASSERT_EQ(ink.strokes[s].points.size(), record.strokes[s].points.size());
        for (size_t p = 0; p < ink.strokes[s].points.size(); ++p) {
            const TimedPoint& read = ink.strokes[s].points[p];
            const TimedPoint& written = record.strokes[s].points[p];
            EXPECT_EQ(read.x, written.x);
            EXPECT_EQ(read.y, written.y);
            // Times are written as decimal text, 12.5 as "12.500", so they are compared with the
            // few units of rounding that EXPECT_DOUBLE_EQ allows.
            EXPECT_DOUBLE_EQ(read.t_ms, written.t_ms);
        }
    }
}

TEST(InkmlReadBack, RefusesWhatItDidNotWrite) {
    const std::string written = InkmlDocument(FixtureRecord());
    // In turn: a foreign namespace, a renamed time channel, a point without its time, and a root
    // start tag that no longer matches its end tag.
    const std::vector<std::pair<std::string, std::string>> changes = {
        {"http://www.w3.org/2003/InkML", "http://example.com/ink"},
        {"name=\"T\"", "name=\"F\""},
        {"300 200 12.500", "300 200"},
        {"<ink", "<inq"},
    };
    for (const auto& [from, to] : changes) {
        std::string text = written;
        // Each text to be replaced must occur in the document. If the written form changes and
        // find returns npos, replace throws out_of_range, so a row cannot quietly test an
        // unaltered document.
        text.replace(text.find(from), from.size(), to);
        InkmlInk ink;
        std::string error;
        EXPECT_FALSE(ReadInkml(text, ink, error)) << from;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
