// The service's portable pieces: request parsing, the Host and Origin
// checks, JSON text, the client queue and the pen messages.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <string>
#include <vector>

#include "serve/client_queue.h"
#include "serve/json_text.h"
#include "ink/png_writer.h"
#include "files/private_directory.h"
#include "serve/pad_request.h"
#include "serve/pen_messages.h"
#include "serve/request_guard.h"

using namespace tavro_serve;

namespace {

// Checks the parts of the service that work on plain values, each called directly without a socket
// or a pad. On the way in, ParsePadRequest reads a page's message and the guard functions judge
// its Host and Origin. On the way out, PenMessageBuilder turns reports into messages, JsonString
// and Base64 encode text and bytes, and ClientQueue decides what is sent next and what is dropped.
// A queue allows one message out at a time: NextToSend hands it over and Sent must follow before
// the next. The last test compares the PNG made in memory with the one written to a file.
TEST(PadRequest, ReadsOpIdAndFormat) {
    struct Case {
        const char* text;
        const char* op;
        const char* id_json;
        const char* format;
    };
    // The id is kept as JSON text: a number stays as spelled, a string is decoded and escaped
    // again, and a missing id becomes null. Other members with plain values are ignored. The
    // surrogate pair d83d de00 joins into U+1F600, four bytes in UTF-8. The op need not be a known
    // one, only a string.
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
        ASSERT_TRUE(request) << c.text << ": " << error;
        EXPECT_EQ(request->op, c.op) << c.text;
        EXPECT_EQ(request->id_json, c.id_json) << c.text;
        EXPECT_EQ(request->format, c.format) << c.text;
    }
}

TEST(PadRequest, RefusesWhatIsNotAFlatRequest) {
    // A valid number but for its length, one digit over the limit, so nothing else can be the
    // cause of its refusal.
    const std::string long_id(MAX_ID_LENGTH + 1, '7');
    // Refused are broken JSON, a missing, repeated or non-string op, and an id that is neither a
    // string nor a number. 01, 1. and 1e are not numbers in JSON, and half a surrogate pair is no
    // character.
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
        std::string error;
        EXPECT_FALSE(ParsePadRequest(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(RequestGuard, HostMustBeLoopbackWithThePort) {
    struct Case {
        const char* host;
        bool allowed;
    };
    const Case cases[] = {
        {"localhost:8457", true},       {"LOCALHOST:8457", true},
        {"127.0.0.1:8457", true},       {"[::1]:8457", true},
        {"localhost", false},           {"localhost:8458", false},
        {"evil.com:8457", false},       {"localhost.evil.com:8457", false},
        {"127.0.0.2:8457", false},      {"", false},
        {"localhost:8457:8457", false}, {"0.0.0.0:8457", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostAllowed(c.host, 8457), c.allowed) << c.host;
    }
}

TEST(RequestGuard, OriginMustBeOnTheList) {
    std::vector<std::string> allowed = OwnOrigins(8457);
    // Listed without a port, so the cases with http or with :443 must miss it.
    allowed.push_back("https://pos.example.com");
    struct Case {
        const char* origin;
        bool allowed;
    };
    const Case cases[] = {
        {"http://localhost:8457", true},
        {"http://127.0.0.1:8457", true},
        {"http://[::1]:8457", true},
        {"HTTP://LocalHost:8457", true},
        {"https://pos.example.com", true},
        {"http://pos.example.com", false},
        {"https://pos.example.com:443", false},
        {"http://localhost:8458", false},
        {"null", false},
        {"", false},
        {"http://localhost:8457/", false},
        {"https://pos.example.com.evil.com", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OriginAllowed(c.origin, allowed), c.allowed) << c.origin;
    }
}

TEST(RequestGuard, OriginOptionsAreNormalized) {
    struct Case {
        const char* text;
        const char* origin;  // nullptr: refused
    };
    // An accepted origin comes out with its host in lower case and without its scheme's default
    // port. Anything after the host and port is refused, even a single slash, as is a user name
    // before the host.
    const Case cases[] = {
        {"https://POS.example.com:8443", "https://pos.example.com:8443"},
        {"http://[::1]:9000", "http://[::1]:9000"},
        {"https://pos.example.com/", nullptr},
        {"https://pos.example.com/page", nullptr},
        {"ftp://pos.example.com", nullptr},
        {"pos.example.com", nullptr},
        {"https://", nullptr},
        {"https://a b", nullptr},
        {"http://::::", nullptr},
        {"http://a.com:99999", nullptr},
        {"http://a.com:0", nullptr},
        {"http://a.com:", nullptr},
        {"http://a.com:08", nullptr},
        {"http://a..com", nullptr},
        {"http://-a.com", nullptr},
        {"http://[::g]", nullptr},
        {"http://[::1", nullptr},
        {"http://a.com:80:80", nullptr},
        {"http://user@a.com", nullptr},
        {"http://pos.example.com:80", "http://pos.example.com"},
        {"https://pos.example.com:443", "https://pos.example.com"},
        {"http://pos.example.com:443", "http://pos.example.com:443"},
        {"http://192.168.1.20:8080", "http://192.168.1.20:8080"},
        {"http://[::1]", "http://[::1]"},
        {"http://localhost", "http://localhost"},
    };
    for (const Case& c : cases) {
        std::string origin;
        std::string error;
        EXPECT_EQ(NormalizeOrigin(c.text, origin, error), c.origin != nullptr) << c.text;
        if (c.origin != nullptr) {
            EXPECT_EQ(origin, c.origin);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(JsonText, StringsAreAlwaysValidJson) {
    EXPECT_EQ(JsonString("plain"), "\"plain\"");
    EXPECT_EQ(JsonString("q\"b\\"), "\"q\\\"b\\\\\"");
    EXPECT_EQ(JsonString(std::string("\x01\n", 2)), "\"\\u0001\\u000a\"");
    EXPECT_EQ(JsonString("\xC3\xA9"), "\"\xC3\xA9\"");
    // A stray byte, an overlong slash, a surrogate and a cut sequence.
    EXPECT_EQ(JsonString("\xFF"), "\"\xEF\xBF\xBD\"");
    // Each byte that is not part of a valid sequence becomes its own U+FFFD (EF BF BD), so two
    // bytes give two and the surrogate's three give three.
    EXPECT_EQ(JsonString("\xC0\xAF"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");
    EXPECT_EQ(JsonString("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
    EXPECT_EQ(JsonString("a\xE2\x82"), "\"a\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(JsonText, Base64) {
    // The lengths cover both paddings and none. FF FE FD splits into the values 63, 63, 59 and 61,
    // which shows the standard alphabet with its slash.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xFF\xFE\xFD", "//79"}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Base64(bytes), text) << bytes;
    }
}

TEST(ClientQueue, DropsOldestPenDataPastTheBoundAndSaysHowMuch) {
    ClientQueue queue(10);
    queue.PushAnswer("answer");
    for (int i = 0; i < 6; ++i) {
        // The second argument is the number of reports in the message; the bound and the dropped
        // count are in reports, not messages.
        queue.PushPen("pen" + std::to_string(i), 3);
    }
    // 18 reports for a bound of 10: pen0 .. pen2 go; answers stay.
    EXPECT_EQ(queue.DroppedReports(), 9u);
    std::vector<std::string> sent;
    // Without Sent the next call would return nothing and the loop would end after one message.
    while (std::optional<std::string> next = queue.NextToSend()) {
        sent.push_back(*next);
        queue.Sent();
    }
    // Dropping stops as soon as the rest fits: pen3 to pen5 hold 9 reports. The notice of the loss
    // comes after the messages that survived.
    const std::vector<std::string> expected = {"answer", "pen3", "pen4", "pen5", R"({"type":"dropped","count":9})"};
    EXPECT_EQ(sent, expected);
}

TEST(ClientQueue, CountsTheAnswerBytesAndTheDownloadWaiting) {
    ClientQueue queue(10);
    queue.PushAnswer("a");
    queue.PushPen(std::string(1000, 'p'), 2);
    queue.PushAnswer(std::string(5000, 'd'), true);
    // The two answers make 5001 bytes. With the 1000 bytes of pen data the sum would pass 6000, so
    // the upper limit below shows they are left out.
    const size_t both = queue.WaitingAnswerBytes();
    EXPECT_GE(both, 5001u) << "pen data does not count";
    EXPECT_LT(both, 6000u);
    EXPECT_TRUE(queue.DownloadWaiting());
    queue.NextToSend();
    EXPECT_EQ(queue.WaitingAnswerBytes(), both) << "the one being written still counts";
    queue.Sent();
    // This one is the pen message; the download was pushed last and is still in the queue.
    queue.NextToSend();
    queue.Sent();
    EXPECT_TRUE(queue.DownloadWaiting()) << "the download has not been written yet";
    ASSERT_EQ(queue.NextToSend()->size(), 5000u);
    EXPECT_TRUE(queue.DownloadWaiting()) << "the one being written is still waiting";
    queue.Sent();
    EXPECT_FALSE(queue.DownloadWaiting());
    EXPECT_EQ(queue.WaitingAnswerBytes(), 0u);
}

TEST(ClientQueue, TheMessageBeingWrittenIsNeverDropped) {
    ClientQueue queue(4);
    queue.PushPen("first", 3);
    ASSERT_EQ(queue.NextToSend(), "first");
    EXPECT_EQ(queue.NextToSend(), std::nullopt) << "one message out at a time";
    queue.PushPen("second", 3);
    // Two messages of 3 reports exceed the bound of 4. The first is already out and cannot be
    // taken back, so the second makes way, and the count of 3 below is its reports alone.
    queue.PushPen("third", 3);
    queue.Sent();
    EXPECT_EQ(queue.NextToSend(), "third");
    queue.Sent();
    EXPECT_EQ(queue.NextToSend(), R"({"type":"dropped","count":3})");
    queue.Sent();
    EXPECT_TRUE(queue.Empty());
}

// A five-byte report: the pen state, the high bits of x and y sharing one byte, then the low seven
// bits of each. (5, 900) with the pen down is 90 07 05 04 00, as 900 is 7 * 128 + 4. y has three
// high bits, so it must be below 1024.
std::vector<uint8_t> PenReport(bool down, int x, int y) {
    return {static_cast<uint8_t>(down ? 0x90 : 0x80), static_cast<uint8_t>(((x >> 7) << 3) | (y >> 7)),
            static_cast<uint8_t>(x & 0x7F), static_cast<uint8_t>(y & 0x7F), 0};
}

// All reports of a chunk share the time t, which each message made from it repeats.
PenChunk Chunk(const std::vector<std::vector<uint8_t>>& reports, int64_t t) {
    PenChunk chunk{{}, t};
    for (const std::vector<uint8_t>& report : reports) {
        chunk.bytes.insert(chunk.bytes.end(), report.begin(), report.end());
    }
    return chunk;
}

std::vector<std::string> Texts(const std::vector<PenMessage>& messages) {
    std::vector<std::string> texts;
    for (const PenMessage& message : messages) {
        texts.push_back(message.text);
    }
    return texts;
}

TEST(PenMessages, StrokesSplitAtPenUpAcrossChunks) {
    PenMessageBuilder builder;
    EXPECT_EQ(Texts(builder.TakeChunk(Chunk({PenReport(true, 1000, 3), PenReport(true, 5, 900)}, 10))),
              std::vector<std::string>{R"({"type":"points","t":10,"points":[[1000,3],[5,900]]})"});
    // Pen up ends the run of points, so this chunk gives three messages. The second pen up in a
    // row gives none, as no stroke is open by then.
    EXPECT_EQ(Texts(builder.TakeChunk(Chunk({PenReport(true, 6, 901), PenReport(false, 0, 0), PenReport(false, 0, 0),
                                             PenReport(true, 50, 60)},
                                            25))),
              (std::vector<std::string>{R"({"type":"points","t":25,"points":[[6,901]]})", R"({"type":"pen_up","t":25})",
                                        R"({"type":"points","t":25,"points":[[50,60]]})"}));
    // The stroke opened at the end of the chunk before is closed here, so the pen's state has to
    // outlast a chunk.
    EXPECT_EQ(Texts(builder.TakeChunk(Chunk({PenReport(false, 0, 0)}, 30))),
              std::vector<std::string>{R"({"type":"pen_up","t":30})"});
    EXPECT_EQ(Texts(builder.TakeChunk({{0x7A, 0x12}, 31})),
              std::vector<std::string>{R"({"type":"event","t":31,"code":18})"});
    ASSERT_EQ(builder.Strokes().size(), 2u);
    // Two points from the first chunk and one from the second; a chunk's end does not split a
    // stroke.
    EXPECT_EQ(builder.Strokes()[0].size(), 3u);
    builder.Clear();
    EXPECT_TRUE(builder.Strokes().empty());
}

TEST(PenMessages, KeepsStrokesUpToTheBoundButSendsEveryPoint) {
    // At most 3 points are kept over all strokes. The second stroke therefore keeps (3,3) and
    // loses (4,4), though both are sent.
    PenMessageBuilder builder(3);
    const std::vector<PenMessage> messages =
        builder.TakeChunk(Chunk({PenReport(true, 1, 1), PenReport(true, 2, 2), PenReport(false, 0, 0),
                                 PenReport(true, 3, 3), PenReport(true, 4, 4)},
                                7));
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].text, R"({"type":"points","t":7,"points":[[3,3],[4,4]]})");
    EXPECT_EQ(messages[2].reports, 2u);
    ASSERT_EQ(builder.Strokes().size(), 2u);
    EXPECT_EQ(builder.Strokes()[1].size(), 1u);
    EXPECT_TRUE(builder.Truncated());
    builder.Clear();
    EXPECT_FALSE(builder.Truncated());
    // No pen up was seen since the clear, yet the point must be kept as the first of a new stroke.
    builder.TakeChunk(Chunk({PenReport(true, 5, 5)}, 8));
    ASSERT_EQ(builder.Strokes().size(), 1u) << "a stroke under way after a clear starts afresh";
    EXPECT_EQ(builder.Strokes()[0][0].x, 5);
}

// The page's PNG download is the image "tavro capture --png" writes.
TEST(PngDownload, IsTheFileTheCaptureCommandWrites) {
    const std::vector<tavro_tool::Stroke> strokes = {{{100, 200, 0}, {300, 200, 12}}, {{512, 700, 50}}};
    const tavro_tool::ImageOptions image{256, 2.0};
    std::string error;
    const std::unique_ptr<tavro_tool::PrivateDirectory> directory = tavro_tool::PrivateDirectory::Create(error);
    ASSERT_TRUE(directory) << error;
    const std::string path = (std::filesystem::path(directory->Path()) / "signature.png").string();
    ASSERT_TRUE(tavro_tool::WritePngFile(path, strokes, image));
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string png;
    ASSERT_TRUE(tavro_tool::SignaturePng(strokes, image, png));
    EXPECT_EQ(png, written);
    // A PNG file starts with the byte 0x89 followed by these letters. Equality alone would also
    // hold if both ways gave the same wrong bytes.
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

}  // namespace
