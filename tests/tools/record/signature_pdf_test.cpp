#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include "record/pdf_attachment.h"
#include "record/pdf_stamp.h"
#include "pdf_tools.h"
#include "record_fixture.h"
#include "record/record_json.h"
#include "record/signature_pdf.h"

using namespace record_test;

namespace {

// A line from (100, 300) to (500, 300) and a dot at (500, 400): with the
// margin of 16 its box is 432 x 132 pad units, 108 x 33 pt.
CaptureRecord LineAndDot() {
    CaptureRecord record = FixtureRecord();
    record.strokes = {{{{100, 300, 1.0}, {500, 300, 9.0}}, 10.0}, {{{500, 400, 20.0}}, 21.0}};
    SealPoints(record);
    return record;
}

class PdfOutput : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) { return directory.File(name, bytes); }
    std::string Prefix(const std::string& name) const { return (directory.path / name).string(); }

    TemporaryDirectory directory;
    CaptureRecord record = LineAndDot();
    std::string json = RecordJson(record);
};

TEST_F(PdfOutput, SignatureIsOnePageSizedToTheInkWithTheRecordAttached) {
    std::string pdf;
    std::string error;
    ASSERT_TRUE(SignaturePdf(record, json, PdfInk{}, pdf, error)) << error;
    const std::string path = Write("signature.pdf", pdf);
    const std::string info = CommandOutput(std::string(TAVRO_PDFINFO) + " '" + path + "'");
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       108 x 33 pts"), std::string::npos) << info;
    EXPECT_EQ(CommandOutput(std::string(TAVRO_PDFDETACH) + " -list '" + path + "'"),
              "1 embedded files\n1: capture-record.json\n");
    CommandOutput(std::string(TAVRO_PDFDETACH) + " -save 1 -o '" + Prefix("attached.json") + "' '" + path + "'");
    EXPECT_EQ(FileBytes(Prefix("attached.json")), json);
    std::string attached;
    ASSERT_TRUE(AttachedRecord(pdf, attached, error)) << error;
    EXPECT_EQ(attached, json);
}

TEST_F(PdfOutput, SignatureInkIsWhereThePointsAre) {
    std::string pdf;
    std::string error;
    // A pen of 3 pt covers whole pixels around each point.
    ASSERT_TRUE(SignaturePdf(record, json, PdfInk{3.0, 16}, pdf, error)) << error;
    const GreyPage page = RenderPage(Write("signature.pdf", pdf), 1, Prefix("signature"));
    ASSERT_EQ(page.width, 108);
    ASSERT_EQ(page.height, 33);
    // The line lies 4 pt below the top, from 4 pt to 104 pt; the dot at
    // (104, 29). Pixels between line and dot stay white.
    EXPECT_LT(page.At(54, 4), 128);
    EXPECT_LT(page.At(104, 29), 128);
    EXPECT_GT(page.At(54, 20), 200);
    EXPECT_GT(page.At(1, 30), 200);
    const DarkBox ink = DarkPixels(page);
    EXPECT_GE(ink.left, 2);
    EXPECT_LE(ink.right, 106);
    EXPECT_GE(ink.top, 2);
    EXPECT_LE(ink.bottom, 31);
}

TEST_F(PdfOutput, EmptyCaptureGivesAPageOfMargins) {
    record.strokes.clear();
    std::string pdf;
    std::string error;
    ASSERT_TRUE(SignaturePdf(record, RecordJson(record), PdfInk{}, pdf, error)) << error;
    const std::string info = CommandOutput(std::string(TAVRO_PDFINFO) + " '" + Write("empty.pdf", pdf) + "'");
    EXPECT_NE(info.find("Page size:       8 x 8 pts"), std::string::npos) << info;
}

// A letter-sized document of two pages, a black square on the first.
std::string TwoPageDocument() {
    std::string pdf;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &pdf, 612, 792);
    cairo_t* cairo = cairo_create(surface);
    cairo_rectangle(cairo, 50, 50, 20, 20);
    cairo_fill(cairo);
    cairo_show_page(cairo);
    cairo_show_page(cairo);
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    return pdf;
}

TEST_F(PdfOutput, StampPutsTheInkInTheAskedBoxOnTheAskedPage) {
    std::string stamped;
    std::string error;
    const StampPlace place{2, 100, 500, 216};
    ASSERT_TRUE(StampPdf(TwoPageDocument(), record, json, place, stamped, error)) << error;
    const std::string path = Write("stamped.pdf", stamped);
    EXPECT_NE(CommandOutput(std::string(TAVRO_PDFINFO) + " '" + path + "'").find("Pages:           2\n"),
              std::string::npos);
    EXPECT_EQ(CommandOutput(std::string(TAVRO_PDFDETACH) + " -list '" + path + "'"),
              "1 embedded files\n1: capture-record.json\n");

    // Twice the signature's own size: 216 x 66 pt, its lower left corner
    // at (100, 500) from the page's lower left, so rows 226 to 292 of 792.
    const DarkBox ink = DarkPixels(RenderPage(path, 2, Prefix("page2")));
    EXPECT_GE(ink.left, 100);
    EXPECT_LE(ink.right, 316);
    EXPECT_GE(ink.top, 226);
    EXPECT_LE(ink.bottom, 292);
    EXPECT_GE(ink.right - ink.left, 190) << "the line spans the box but its margins";
    EXPECT_LE(ink.left, 110);

    // The first page keeps its square and gets no ink.
    const DarkBox first = DarkPixels(RenderPage(path, 1, Prefix("page1")));
    EXPECT_EQ(first.left, 50);
    EXPECT_EQ(first.top, 50);
    EXPECT_EQ(first.right, 69);
    EXPECT_EQ(first.bottom, 69);
}

// A one-page document written out by hand, so that the page can carry any
// /Rotate, on itself or inherited from its /Pages, and any boxes.
struct PageShape {
    const char* media_box;
    const char* crop_box;          // "" for none
    const char* page_rotate;       // "" for none
    const char* inherited_rotate;  // on the /Pages node; "" for none
};

std::string OnePageDocument(const PageShape& shape) {
    const std::string content = "0 0 0 rg 50 50 20 20 re f\n";
    const auto optional = [](const std::string& key, const std::string& value) {
        return value.empty() ? std::string() : " " + key + " " + value;
    };
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1" + optional("/Rotate", shape.inherited_rotate) + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(shape.media_box) +
            optional("/CropBox", shape.crop_box) + optional("/Rotate", shape.page_rotate) +
            " /Resources << >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t index = 0; index < objects.size(); ++index) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

// Whether a pixel within 2 of (x, y) is darker than mid grey.
bool DarkNear(const GreyPage& page, int x, int y) {
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            if (page.At(x + dx, y + dy) < 128) {
                return true;
            }
        }
    }
    return false;
}

// --at is in the page as displayed: from the lower left corner of its crop
// box turned by its /Rotate, and the ink is upright there. At twice its
// size the ink's box is 216 x 66 pt: the line 8 pt below its top from 8 pt
// to 208 pt, the dot at (208, 58).
TEST_F(PdfOutput, StampPlacesTheInkUprightWhereAskedOnATurnedPage) {
    struct Case {
        PageShape shape;
        int shown_width;
        int shown_height;
    };
    const Case cases[] = {
        {{"[0 0 612 792]", "", "0", ""}, 612, 792},
        {{"[0 0 612 792]", "", "90", ""}, 792, 612},
        {{"[0 0 612 792]", "", "180", ""}, 612, 792},
        {{"[0 0 612 792]", "", "270", ""}, 792, 612},
        {{"[0 0 612 792]", "", "-90", ""}, 792, 612},
        {{"[0 0 612 792]", "", "450", ""}, 792, 612},
        {{"[0 0 612 792]", "", "", "90"}, 792, 612},
        {{"[100 50 712 842]", "", "", ""}, 612, 792},
        {{"[0 0 700 900]", "[40 60 652 852]", "270", ""}, 792, 612},
    };
    for (const Case& c : cases) {
        const std::string name = std::string("media ") + c.shape.media_box + " crop " + c.shape.crop_box + " rotate " +
                                 c.shape.page_rotate + " inherited " + c.shape.inherited_rotate;
        SCOPED_TRACE(name);
        std::string stamped;
        std::string error;
        ASSERT_TRUE(StampPdf(OnePageDocument(c.shape), record, json, StampPlace{1, 100, 400, 216}, stamped, error))
            << error;
        const GreyPage page = RenderPage(Write("turned.pdf", stamped), 1, Prefix("turned"));
        ASSERT_EQ(page.width, c.shown_width);
        ASSERT_EQ(page.height, c.shown_height);
        const int left = 100;
        const int top = c.shown_height - 400 - 66;
        // The page's own square stays; only it and the ink are dark.
        const DarkBox ink = DarkPixels(page);
        EXPECT_GE(ink.right - ink.left, 190) << "the line spans the box but its margins";
        EXPECT_TRUE(DarkNear(page, left + 108, top + 8)) << "the line's middle";
        EXPECT_TRUE(DarkNear(page, left + 208, top + 58)) << "the dot, below the line's right end";
        EXPECT_FALSE(DarkNear(page, left + 8, top + 58)) << "the dot's place were the ink mirrored";
        EXPECT_FALSE(DarkNear(page, left + 108, top + 58)) << "below the line's middle";
        EXPECT_FALSE(DarkNear(page, left + 108, top - 6)) << "above the box";
        EXPECT_FALSE(DarkNear(page, left - 6, top + 8)) << "left of the box";
        EXPECT_FALSE(DarkNear(page, left + 222, top + 8)) << "right of the box";
    }
}

TEST_F(PdfOutput, StampRefusesAPageTurnedByOtherThanQuarterTurns) {
    std::string stamped;
    std::string error;
    EXPECT_FALSE(StampPdf(OnePageDocument({"[0 0 612 792]", "", "45", ""}), record, json, StampPlace{1, 100, 400, 216},
                          stamped, error));
    EXPECT_EQ(error, "page 1 has a /Rotate that is not a multiple of 90");
}

TEST_F(PdfOutput, StampRefusesAMissingPageAndWhatIsNoPdf) {
    std::string stamped;
    std::string error;
    EXPECT_FALSE(StampPdf(TwoPageDocument(), record, json, StampPlace{3, 0, 0, 100}, stamped, error));
    EXPECT_EQ(error, "the document has 2 pages, no page 3");
    EXPECT_FALSE(StampPdf("not a PDF", record, json, StampPlace{1, 0, 0, 100}, stamped, error));
    EXPECT_EQ(error.rfind("PDF: ", 0), 0U) << error;
}

TEST(StampPlace, ParsesThreeNumbers) {
    StampPlace place;
    EXPECT_TRUE(ParseStampPlace("72,144.5,200", place));
    EXPECT_EQ(place.x, 72);
    EXPECT_EQ(place.y, 144.5);
    EXPECT_EQ(place.width, 200);
    for (const char* wrong : {"72,144", "72,144,0", "72,144,-5", "a,b,c", "1,2,3,", "1,2,3x", "1,2,inf"}) {
        EXPECT_FALSE(ParseStampPlace(wrong, place)) << wrong;
    }
}

}  // namespace
