// A page's request: its op, id and format, and what is refused.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "serve/pad_request.h"

using namespace tavro_serve;

namespace {

// Each test hands request texts to ParsePadRequest, which returns an optional request and reports
// through the error string passed in. Accepted texts are compared field by field, while refused
// ones must yield no request and a message.
TEST(PadRequest, ReadsOpIdAndFormat) {
    struct Case {
        const char* text;
        const char* op;
        const char* id_json;
        const char* format;
    };
    const Case cases[] = {
        {R"({"op":"version"})", "version", "null", ""},
        {R"( { "op" : "start" , "id" : 7 } )", "start", "7", ""},
        {R"({"id":-1.5e3,"op":"exit"})", "exit", "-1.5e3", ""},
        {R"({"op":"clear","id":"a\"b\u00e9"})", "clear", "\"a\\\"b\xC3\xA9\"", ""},
        {R"({"op":"export","format":"png","extra":true,"more":null})", "export", "null", "png"},
        {R"({"op":"\ud83d\ude00"})", "\xF0\x9F\x98\x80", "null", ""},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<PadRequest> request = ParsePadRequest(c.text, error);
        // Stops here on a refusal, since the checks below dereference the optional.
        ASSERT_TRUE(request) << c.text << ": " << error;
        EXPECT_EQ(request->op, c.op) << c.text;
        EXPECT_EQ(request->id_json, c.id_json) << c.text;
        EXPECT_EQ(request->format, c.format) << c.text;
    }
}

// An export's image options, read as tavro capture's: a value as its text,
// a flag when true.
TEST(PadRequest, ReadsTheImageOptionsOfAnExport) {
    std::string error;
    const std::optional<PadRequest> request = ParsePadRequest(
        R"({"op":"export","format":"png","width":300,"margin":"10","dpi":72,"smooth":true,"pen-width":2.5})", error);
    ASSERT_TRUE(request) << error;
    const std::map<std::string, std::string> values = {{"width", "300"},
                                                       {"margin", "10"},
                                                       {"dpi", "72"},
                                                       {"pen-width", "2.5"}};
    // The whole map is compared, so op, format and the flag must stay out of it.
    EXPECT_EQ(request->image.values, values);
    EXPECT_EQ(request->image.flags, std::vector<std::string>{"smooth"});
    // A false flag and a null value count as not given, not as errors.
    const std::optional<PadRequest> plain = ParsePadRequest(R"({"op":"export","smooth":false,"width":null})", error);
    ASSERT_TRUE(plain) << error;
    EXPECT_TRUE(plain->image.values.empty());
    EXPECT_TRUE(plain->image.flags.empty());
}

TEST(PadRequest, RefusesWhatIsNotAFlatRequest) {
    // One digit over the limit and otherwise a valid number, so only its length can refuse it.
    const std::string long_id(MAX_ID_LENGTH + 1, '7');
    // A repeated op is refused, as is either half of a surrogate pair alone.
    const std::vector<std::string> cases = {
        "",
        "[]",
        "\"op\"",
        R"({"op":"version")",
        R"({"op":"version"} x)",
        R"({"op":"version",})",
        R"({"op":version})",
        R"({"op":1})",
        R"({"id":1})",
        R"({"op":"start","op":"exit"})",
        R"({"op":"start","id":{"a":1}})",
        R"({"op":"start","id":[1]})",
        R"({"op":"start","id":true})",
        R"({"op":"start","id":01})",
        R"({"op":"start","id":1.})",
        R"({"op":"start","id":1e})",
        R"({"op":"start","id":-})",
        R"({"op":"a\qb"})",
        R"({"op":"\ud800"})",
        R"({"op":"\udc00"})",
        R"({"op":"\u12G4"})",
        std::string("{\"op\":\"a\nb\"}"),
        "{\"op\":\"start\",\"id\":" + long_id + "}",
        std::string("{\"op\":\"x\0\"}", 10),
    };
    for (const std::string& text : cases) {
        // Fresh for each text, so an earlier message cannot satisfy the check.
        std::string error;
        EXPECT_FALSE(ParsePadRequest(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
