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
