// How a signature is drawn: trimmed with a margin, sized by width or dpi,
// smoothed, the same through the format registry for PNG and PDF.

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ink/image_option_reader.h"
#include "ink/signature_formats.h"
#include "pdf_tools.h"
#include "record_fixture.h"

using namespace tavro_tool;

namespace {

// Two strokes whose points span x 100 to 900 and y 100 to 400: a box of
// 800 x 300 pad units.
const std::vector<Stroke> FIXTURE = {
    {{100, 200, 0}, {300, 400, 12}, {500, 250, 20}},
    {{600, 100, 35}, {900, 300, 41}},
};

// point_count is set by hand and has to match FIXTURE: 3 + 2 points. The two times are the
// pen-ups, one for each stroke in order.
CapturedSignature FixtureSignature() {
    CapturedSignature signature{FIXTURE, {}};
    signature.record.strokes = RecordStrokes(FIXTURE, {15, 45});
    signature.record.point_count = 5;
    return signature;
}

using OptionValues = std::map<std::string, std::string>;

// Builds the options as if already parsed, so the tests start at ReadImageOptions. Names are
// written without their dashes; flags are the options that take no value.
CommandOptions Given(const OptionValues& values, const std::vector<std::string>& flags = {}) {
    CommandOptions options;
    options.values = values;
    options.flags = flags;
    return options;
}

// For options that must be accepted: a refusal fails the test with the reader's own message,
// though the test goes on.
ImageOptions OptionsOf(const OptionValues& values, const std::vector<std::string>& flags = {}) {
    ImageOptions image;
    std::string error;
    EXPECT_TRUE(ReadImageOptions(Given(values, flags), image, error)) << error;
    return image;
}

// Takes the same way through the registry for all formats. format must be a registered name, since
// the result of the lookup is dereferenced at once.
std::string Rendered(const char* format, const ImageOptions& image) {
    std::string contents;
    EXPECT_TRUE(FindSignatureFormat(format)->render(FixtureSignature(), image, contents)) << format;
    return contents;
}

// width and height are the image's size; the other four are the ink's box, with right and bottom
// being the last dark column and row, not one past them.
struct InkExtent {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
};

// Cairo asks for exactly length bytes, so a shorter rest is an error, not a partial read. What was
// read is removed from the front of the string.
cairo_status_t ReadFromString(void* closure, unsigned char* data, unsigned int length) {
    std::string& rest = *static_cast<std::string*>(closure);
    if (rest.size() < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    rest.copy(reinterpret_cast<char*>(data), length);
    rest.erase(0, length);
    return CAIRO_STATUS_SUCCESS;
}

// The image's size and the box of its dark pixels.
InkExtent InkOfPng(std::string png) {
    // The reader empties the string it is given, which is why png is taken by value.
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(ReadFromString, &png);
    InkExtent ink{cairo_image_surface_get_width(image), cairo_image_surface_get_height(image)};
    // Left and top start past the image and right and bottom at -1, so the first dark pixel sets
    // all four. A blank picture keeps left equal to width and right at -1.
    ink.left = ink.width;
    ink.top = ink.height;
    // Cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    // Rows are stride bytes apart, which may be more than width * 4.
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < ink.height; ++y) {
        for (int x = 0; x < ink.width; ++x) {
            // RGB24 keeps a pixel in 32 bits; green is the second byte from the top.
            if (data[y * stride + x * 4 + 1] < 128) {
                // The new box is computed from the old one before it is assigned, so it can only
                // grow.
                ink = {ink.width,
                       ink.height,
                       std::min(ink.left, x),
                       std::min(ink.top, y),
                       std::max(ink.right, x),
                       std::max(ink.bottom, y)};
            }
        }
    }
    cairo_surface_destroy(image);
    return ink;
}

// One set of options with the image size and ink box it must give, all in pixels.
struct PngRow {
    const char* name;
    OptionValues options;
    int width;
    int height;
    int ink_left;  // where the ink's box begins and ends, give or take the pen
    int ink_top;
    int ink_right;
    int ink_bottom;
};

// The pen is 3 pixels wide: the dark pixels reach a pixel or two beyond the
// points' box.
TEST(Rendering, PngIsTrimmedAndSizedAsAsked) {
    // Without a margin or dpi the whole 1024-unit pad is drawn: at 512 pixels x 100 to 900 lands
    // on 50 to 450. Otherwise the ink's box is scaled and the margin added on both sides. At 144
    // dpi a unit is half a pixel: 800 / 2 + 20 = 420 by 300 / 2 + 20 = 170. With width 200 and
    // margin 10, 180 pixels are left for 800 units, so the height is 300 * 0.225 + 20 = 87.5,
    // rounded to 88.
    const std::vector<PngRow> rows = {
        {"the whole pad at 512 by default", {}, 512, 512, 50, 50, 450, 200},
        {"the whole pad at a width", {{"width", "256"}}, 256, 256, 25, 25, 225, 100},
        {"a margin at the default 144 dpi", {{"margin", "10"}}, 420, 170, 10, 10, 410, 160},
        {"a margin at 288 dpi: a pixel a pad unit", {{"margin", "5"}, {"dpi", "288"}}, 810, 310, 5, 5, 805, 305},
        {"a margin inside a width", {{"margin", "10"}, {"width", "200"}}, 200, 88, 10, 10, 190, 77},
        {"no margin at all", {{"margin", "0"}, {"dpi", "72"}}, 200, 75, 0, 0, 199, 74},
    };
    for (const PngRow& row : rows) {
        const InkExtent ink = InkOfPng(Rendered("png", OptionsOf(row.options)));
        EXPECT_EQ(ink.width, row.width) << row.name;
        EXPECT_EQ(ink.height, row.height) << row.name;
        EXPECT_NEAR(ink.left, row.ink_left, 2) << row.name;
        EXPECT_NEAR(ink.top, row.ink_top, 2) << row.name;
        EXPECT_NEAR(ink.right, row.ink_right, 2) << row.name;
        EXPECT_NEAR(ink.bottom, row.ink_bottom, 2) << row.name;
    }
}

TEST(Rendering, SmoothingChangesTheDrawingNotItsExtentNorTheRecord) {
    const ImageOptions trimmed = OptionsOf({{"margin", "10"}});
    const ImageOptions smoothed = OptionsOf({{"margin", "10"}}, {"smooth"});
    const std::string plain_png = Rendered("png", trimmed);
    const std::string smooth_png = Rendered("png", smoothed);
    EXPECT_NE(plain_png, smooth_png);
    const InkExtent plain = InkOfPng(plain_png);
    const InkExtent smooth = InkOfPng(smooth_png);
    EXPECT_EQ(smooth.width, plain.width);
    EXPECT_EQ(smooth.height, plain.height);
    // Corners cut inside the hull: the ink ends where the strokes end.
    EXPECT_NEAR(smooth.left, plain.left, 1);
    EXPECT_NEAR(smooth.right, plain.right, 1);
    EXPECT_NE(Rendered("svg", trimmed), Rendered("svg", smoothed));
    EXPECT_NE(Rendered("pdf", trimmed), Rendered("pdf", smoothed));
    // The data formats carry the captured points, so smoothing must leave their bytes alone.
    EXPECT_EQ(Rendered("json", trimmed), Rendered("json", smoothed));
    EXPECT_EQ(Rendered("inkml", trimmed), Rendered("inkml", smoothed));
}

struct PdfRow {
    const char* name;
    OptionValues options;
    const char* page_size;  // as pdfinfo prints it
};

// The margin is 8 pixels unless given, so its size in points depends on the dpi: 4 pt at 144, 8 pt
// at 72, where the page is 200 + 16 by 75 + 16. Width 600 leaves 584 pixels for 800 units, so the
// height is 300 * 0.73 + 16 = 235 pixels: 235 pt at 72 dpi, 117.5 pt at 144. With margin 0 the dpi
// no longer matters and the box's 200 x 75 pt remain.
TEST(Rendering, PdfPageIsSizedByWidthAndDpi) {
    // The default is the ink's box at a quarter point a pad unit, with 4 pt
    // around it: 800 x 300 pad units give 208 x 83 pt.
    const std::vector<PdfRow> rows = {
        {"the default", {}, "208 x 83 pts"},
        {"72 dpi: a pixel a point", {{"dpi", "72"}}, "216 x 91 pts"},
        {"a width at 72 dpi", {{"width", "600"}, {"dpi", "72"}}, "600 x 235 pts"},
        {"a width at the default 144 dpi", {{"width", "600"}}, "300 x 117.5 pts"},
        {"no margin at 288 dpi", {{"margin", "0"}, {"dpi", "288"}}, "200 x 75 pts"},
    };
    record_test::TemporaryDirectory directory;
    for (const PdfRow& row : rows) {
        const std::string path = directory.File("signature.pdf", Rendered("pdf", OptionsOf(row.options)));
        const std::string info = record_test::CommandOutput(std::string(TAVRO_PDFINFO) + " " + path);
        // The spaces repeat pdfinfo's column layout and must match it exactly. The "pts" ends the
        // number, so 83 cannot match a page 83.5 high.
        EXPECT_NE(info.find(std::string("Page size:       ") + row.page_size), std::string::npos)
            << row.name << ": " << info;
    }
}

TEST(Rendering, PdfPenFollowsThePenWidth) {
    const std::string thin = Rendered("pdf", OptionsOf({{"pen-width", "1"}}));
    const std::string thick = Rendered("pdf", OptionsOf({{"pen-width", "9"}}));
    EXPECT_NE(thin, thick);
}

struct RefusedRow {
    OptionValues options;
    const char* error;
};

// The limits meet at 2304 dpi, where a pad unit is 8 pixels and the 1024-unit pad is 8192 wide,
// the largest image allowed. A margin of 1 could add 2 pixels to that, so it is refused. Margin 50
// on both sides uses up all of width 100.
TEST(Rendering, OptionsOutOfRangeAreRefused) {
    const std::vector<RefusedRow> rows = {
        {{{"dpi", "0"}}, "--dpi is 1 to 2304 pixels per inch, not '0'"},
        {{{"dpi", "2305"}}, "--dpi is 1 to 2304 pixels per inch, not '2305'"},
        {{{"margin", "-1"}}, "--margin is 0 to 2048 pixels, not '-1'"},
        {{{"width", "0"}}, "--width is 1 to 8192 pixels, not '0'"},
        {{{"margin", "50"}, {"width", "100"}}, "--margin 50 leaves no room for the ink in --width 100"},
        {{{"pen-width", "0"}}, "--pen-width needs a positive number, not '0'"},
        {{{"dpi", "2304"}, {"margin", "1"}}, "--dpi 2304 with --margin 1 can draw an image wider than 8192 pixels"},
    };
    ImageOptions widest;
    std::string why;
    EXPECT_TRUE(ReadImageOptions(Given({{"dpi", "2304"}}), widest, why)) << "the whole pad at 8192 pixels";
    // All three options at their upper limits are accepted together: the width now fixes the
    // image's size whatever the dpi, and two margins of 2048 leave 4096 pixels for the ink.
    EXPECT_TRUE(ReadImageOptions(Given({{"dpi", "2304"}, {"margin", "2048"}, {"width", "8192"}}), widest, why)) << why;
    // The message is compared whole, and error is new for each row so that no earlier text can
    // stand in for a missing one.
    for (const RefusedRow& row : rows) {
        ImageOptions image;
        std::string error;
        EXPECT_FALSE(ReadImageOptions(Given(row.options), image, error)) << row.error;
        EXPECT_EQ(error, row.error);
    }
}

}  // namespace
