/*
 * Checks the signature writers on a small fixed signature: the SVG text, the capture record and
 * its JSON, the PNG's pixels, and the writing of several files in one call. FIXTURE feeds the SVG
 * and PNG drawing tests directly, while FixtureSignature joins it with a capture record for the
 * tests that go through the format registry or WriteSignatureFiles. Tests that touch the disk
 * share one fixture, which gives each test a new temporary directory and removes it afterwards.
 * The expected path strings and probed pixels follow from FIXTURE, so a point changed there has to
 * be changed in them too.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "record/record_json.h"
#include "ink/png_writer.h"
#include "ink/signature_files.h"
#include "ink/svg_writer.h"

using namespace tavro_tool;

namespace {

// Two strokes and a lone dot.
const std::vector<Stroke> FIXTURE = {
    {{100, 200, 0}, {300, 200, 12}, {300, 400, 20}},
    {{600, 100, 35}, {900, 900, 41}},
    {{512, 700, 50}},
};

// The viewBox spans the pad's 1024 units whatever the image's width, so the paths can hold the
// captured coordinates unscaled. The pen width is given in image pixels and has to be converted.
TEST(SvgWriter, DrawsEveryStrokeInPadUnits) {
    const std::string svg = SignatureSvg(FIXTURE, ImageOptions{.width = 256, .pen_width = 2.0});
    EXPECT_NE(svg.find("width=\"256\" height=\"256\" viewBox=\"0 0 1024 1024\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"1024\" height=\"1024\" fill=\"white\"/>"), std::string::npos)
        << svg;
    // 2 image pixels at 256 pixels for 1024 pad units.
    EXPECT_NE(svg.find("stroke-width=\"8\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<path d=\"M 100 200 L 300 200 L 300 400\"/>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("<path d=\"M 600 100 L 900 900\"/>"), std::string::npos) << svg;
    // A lone point becomes a line to itself, as a path with nothing but a move paints nothing.
    EXPECT_NE(svg.find("<path d=\"M 512 700 L 512 700\"/>"), std::string::npos) << "a dot is drawn: " << svg;
}

// An empty signature is valid input and still gives a complete, closed document.
TEST(SvgWriter, NoStrokesGiveABlankPicture) {
    const std::string svg = SignatureSvg({}, ImageOptions{});
    EXPECT_EQ(svg.find("<path"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

// The strokes with their capture record: pen-ups after the first two.
CapturedSignature FixtureSignature() {
    CapturedSignature signature{FIXTURE, {}};
    // Pen-ups are matched to strokes by position. Two times for three strokes leave the last one
    // without a pen-up, a case the record test below relies on.
    signature.record.strokes = RecordStrokes(FIXTURE, {15, 45});
    // Set by hand, so it has to match FIXTURE: 3 + 2 + 1 points.
    signature.record.point_count = 6;
    return signature;
}

TEST(CapturedSignature, RecordKeepsThePointsTheirTimesAndThePenUps) {
    const CapturedSignature signature = FixtureSignature();
    // Asserted, because the checks below index the strokes.
    ASSERT_EQ(signature.record.strokes.size(), 3u);
    EXPECT_EQ(signature.record.strokes[0].points.size(), 3u);
    EXPECT_EQ(signature.record.strokes[0].points[1].x, 300);
    EXPECT_EQ(signature.record.strokes[0].points[1].t_ms, 12);
    // Comparing an optional with a number also fails when it is empty, so this checks that the
    // pen-up is there at all.
    EXPECT_EQ(signature.record.strokes[0].pen_up_ms, 15);
    EXPECT_EQ(signature.record.strokes[1].pen_up_ms, 45);
    EXPECT_FALSE(signature.record.strokes[2].pen_up_ms) << "the pen was still down at the end";
}

TEST(SignatureFormats, JsonIsTheCaptureRecord) {
    std::string json;
    ASSERT_TRUE(FindSignatureFormat("json")->render(FixtureSignature(), ImageOptions{}, json));
    // The signature is built anew here, so equality also needs the same record to give the same
    // text each time.
    EXPECT_EQ(json, tavro_record::RecordJson(FixtureSignature().record));
    EXPECT_NE(json.find("\"format\": \"tavro-capture-record\""), std::string::npos) << json;
    for (const char* name : {"inkml", "pdf"}) {
        std::string contents;
        EXPECT_TRUE(FindSignatureFormat(name)->render(FixtureSignature(), ImageOptions{}, contents)) << name;
        EXPECT_FALSE(contents.empty()) << name;
    }
}

// A temporary directory for each test; the tests of writing several files use it too, under
// another name.
class PngWriter : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavro-png-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real directory name only after
        // this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    // Runs after a failed test as well, so nothing the tests write there is left behind.
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::filesystem::path directory;
};

// Red, green and blue of one pixel of an RGB24 or ARGB32 surface.
struct Rgb {
    int red;
    int green;
    int blue;
};

Rgb PixelAt(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    // The stride counts bytes, so it is applied to the byte pointer before the row is read as
    // 32-bit pixels.
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    // Reading the pixel as one 32-bit number makes the shifts independent of byte order: red is in
    // bits 16 to 23, green in 8 to 15, blue in 0 to 7.
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
}

TEST_F(PngWriter, DrawsDarkStrokesOnWhiteAtTheGivenSize) {
    const std::string path = (directory / "signature.png").string();
    ASSERT_TRUE(WritePngFile(path, FIXTURE, ImageOptions{.width = 256, .pen_width = 3.0}));
    ASSERT_GT(std::filesystem::file_size(path), 0u);

    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports a failed load through the surface's status, not a null pointer, so this has to
    // pass before any pixel is read.
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image), 256);
    EXPECT_EQ(cairo_image_surface_get_height(image), 256);

    // A pixel and whether ink must cover it. The diagonal one, 192,137, is pad 768,548: 168 of the
    // 300 units from x 600 to 900, so y is 100 + 0.56 * 800 = 548. The last, 60,80, is pad
    // 240,320, 15 pixels left of the vertical line and so well clear of a 3-pixel pen.
    struct Probe {
        const char* where;
        int x;
        int y;
        bool dark;
    };
    // Pad coordinates divided by 4 at 256 pixels.
    const Probe probes[] = {
        {"on the first stroke's horizontal line", 50, 50, true},
        {"on its vertical line", 75, 80, true},
        {"on the diagonal", 192, 137, true},
        {"on the lone dot", 128, 175, true},
        {"top-left corner", 0, 0, false},
        {"bottom-right corner", 255, 255, false},
        {"inside the first stroke's corner", 60, 80, false},
    };
    for (const Probe& probe : probes) {
        const Rgb pixel = PixelAt(image, probe.x, probe.y);
        if (probe.dark) {
            // Dark needs just an average below 128, which leaves room for softened edges; the
            // background has to be pure white.
            EXPECT_LT(pixel.red + pixel.green + pixel.blue, 3 * 128) << probe.where;
        } else {
            EXPECT_EQ(pixel.red + pixel.green + pixel.blue, 3 * 255) << probe.where;
        }
    }
    cairo_surface_destroy(image);
}

// The parent directory does not exist and is not created: the writer returns false.
TEST_F(PngWriter, FailsWhenTheFileCannotBeWritten) {
    EXPECT_FALSE(WritePngFile((directory / "missing" / "signature.png").string(), FIXTURE, ImageOptions{}));
}

using SignatureFileWriting = PngWriter;

std::string TextOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A file that cannot be written is named, and the others are written all
// the same.
TEST_F(SignatureFileWriting, EveryFileThatCanBeIsWrittenAndEachFailureNamed) {
    // Two different missing directories, so that each failure can be told apart in the one error
    // text.
    const std::string missing_svg = (directory / "missing" / "a.svg").string();
    const std::string missing_json = (directory / "gone" / "a.json").string();
    const std::string png = (directory / "a.png").string();
    std::string error;
    // The failures come first and last with a good file between them, so stopping at the first
    // would leave out the PNG and the second name.
    EXPECT_FALSE(WriteSignatureFiles({{"svg", missing_svg}, {"png", png}, {"json", missing_json}}, FixtureSignature(),
                                     ImageOptions{}, error));
    EXPECT_NE(error.find("could not write " + missing_svg), std::string::npos) << error;
    EXPECT_NE(error.find("could not write " + missing_json), std::string::npos) << error;
    EXPECT_GT(std::filesystem::file_size(png), 0u);

    const std::string json = (directory / "b.json").string();
    // An empty path means that format is not wanted: it is skipped and is no failure, as the
    // successful call below shows.
    EXPECT_FALSE(WriteSignatureFiles({{"svg", missing_svg}, {"png", ""}, {"json", json}}, FixtureSignature(),
                                     ImageOptions{}, error));
    EXPECT_EQ(TextOf(json), tavro_record::RecordJson(FixtureSignature().record));
    EXPECT_TRUE(
        WriteSignatureFiles({{"svg", ""}, {"png", png}, {"json", json}}, FixtureSignature(), ImageOptions{}, error));
    // error was last used by a failing call, so a success has to leave it empty.
    EXPECT_EQ(error, "");
}

// A link in a file's place is refused and its target left as it was; a
// regular file is replaced whole.
TEST_F(SignatureFileWriting, NeverWritesThroughALink) {
    const std::filesystem::path target = directory / "target.txt";
    std::ofstream(target) << "kept";
    const std::filesystem::path link = directory / "a.svg";
    std::filesystem::create_symlink(target, link);
    std::string error;
    // The check is made before a capture, hence the end of its message. The write below has to
    // refuse the link by itself, without relying on this check.
    EXPECT_FALSE(CheckSignatureFiles({{"svg", link.string()}, {"png", ""}, {"json", ""}}, error));
    EXPECT_EQ(error, "cannot write " + link.string() + " (it is a symbolic link); nothing captured");
    EXPECT_FALSE(WriteSignatureFiles({{"svg", link.string()}, {"png", ""}, {"json", ""}}, FixtureSignature(),
                                     ImageOptions{}, error));
    EXPECT_EQ(TextOf(target), "kept");
    // The link must not have been replaced by a regular file either.
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    const std::filesystem::path json = directory / "old.json";
    // Far longer than the new record, so any old text left after it would break the comparison
    // below.
    std::ofstream(json) << std::string(100000, 'x');
    EXPECT_TRUE(CheckSignatureFiles({{"svg", ""}, {"png", ""}, {"json", json.string()}}, error));
    EXPECT_TRUE(WriteSignatureFiles({{"svg", ""}, {"png", ""}, {"json", json.string()}}, FixtureSignature(),
                                    ImageOptions{}, error));
    EXPECT_EQ(TextOf(json), tavro_record::RecordJson(FixtureSignature().record));
}

}  // namespace
