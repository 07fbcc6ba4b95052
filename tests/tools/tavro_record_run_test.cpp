// The capture record end to end: tavro capture with --bind and --sign-key
// against the real driver and the simulated pad, then tavro verify and
// tavro stamp on what it wrote, as a user runs them.

#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files/private_directory.h"
#include "pad/driver_library.h"
#include "pty_server.h"
#include "record/inkml_document.h"
#include "record/record_reader.h"
#include "tavro_paths.h"
#include "tavro_program_run.h"

using namespace tavro_tool;

namespace {

// Bytes come back unchanged, as the PDF checks below need. A file that cannot be opened reads as
// "", so its absence shows up at the check that uses the text.
std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Cairo hands over the PDF in pieces and may call this many times, so each piece is appended.
// closure is the std::string given when the surface was created.
cairo_status_t AppendPdf(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A blank letter-sized page as a PDF.
std::string BlankPdf() {
    std::string pdf;
    // Sizes are in points, 72 to the inch: 612 x 792 is 8.5 x 11 inches. pdf must outlive the
    // surface, which writes into it.
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(AppendPdf, &pdf, 612, 792);
    // Finishing makes cairo write out the rest of the document; before this call pdf is
    // incomplete.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return pdf;
}

// Gives a test its own directory with a copy of the driver library, two ed25519 key pairs and a
// one-page document. The key pair signs and verifies, the other pair plays the wrong key.
class TavroRecord : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        directory = PrivateDirectory::Create(error);
        ASSERT_TRUE(directory) << error;
        library_copy = In(DRIVER_FILE_NAME);
        std::filesystem::copy_file(TAVRO_DRIVER_FILE, library_copy);
        // The commands are joined with &&, so one failing step makes the whole status nonzero and
        // the test body does not run.
        ASSERT_EQ(std::system(("openssl genpkey -algorithm ed25519 -out '" + In("key.pem") + "' && openssl pkey -in '" +
                               In("key.pem") + "' -pubout -out '" + In("key.pub") +
                               "' && openssl genpkey -algorithm ed25519 -out '" + In("other.pem") +
                               "' && openssl pkey -in '" + In("other.pem") + "' -pubout -out '" + In("other.pub") + "'")
                                  .c_str()),
                  0);
        // The temporary stream closes at the end of this statement, so the document is complete on
        // disk before tavro opens it.
        std::ofstream(In("deed.pdf"), std::ios::binary) << BlankPdf();
    }

    // Needs directory to be set, so SetUp calls it only after Create has succeeded.
    std::string In(const std::string& name) const { return (std::filesystem::path(directory->Path()) / name).string(); }

    std::unique_ptr<PrivateDirectory> directory;
    std::string library_copy;
};

TEST_F(TavroRecord, CaptureBindSignVerifyAndStamp) {
    padsim::PtyPadServer pad;
    ASSERT_TRUE(pad.Start());
    // The pad starts first because its port path goes into this configuration. The same port and
    // baud rate must come back in the record's device fields below.
    ASSERT_TRUE(padsim::WriteSerialConfig(directory->Path(), pad.SlavePath(), 115200));
    std::string output;
    ASSERT_EQ(RunTavroProgram("capture --driver '" + library_copy + "' --idle 1 --seconds 30 --json '" +
                                  In("record.json") + "' --inkml '" + In("record.inkml") + "' --bind '" +
                                  In("deed.pdf") + "' --sign-key '" + In("key.pem") + "' --require default",
                              output),
              0)
        << output;
    // Asks for far more points than the sample signature has, so the capture itself works but the
    // requirement fails: exit status 1, and no record file left behind.
    EXPECT_EQ(RunTavroProgram("capture --driver '" + library_copy + "' --idle 1 --seconds 30 --json '" +
                                  In("refused.json") + "' --require points=100000",
                              output),
              1)
        << output;
    // RunTavroProgram appends, so output still holds the text of the earlier runs; look for words
    // that no earlier run prints.
    EXPECT_NE(output.find("tavro: signature refused: the signature has "), std::string::npos) << output;
    EXPECT_NE(output.find(", at least 100000 needed; nothing written"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(In("refused.json")));
    // From here on the commands work on the saved files and need no pad.
    pad.Stop();

    tavro_record::CaptureRecord record;
    std::string error;
    ASSERT_TRUE(tavro_record::ReadRecord(FileText(In("record.json")), record, error)) << error;
    EXPECT_EQ(record.device.link, "RS232");
    EXPECT_EQ(record.device.version_text, "TAVRO-SIM 1.0");
    EXPECT_EQ(record.device.serial_port, pad.SlavePath());
    EXPECT_EQ(record.device.baud_rate, 115200);
    // The command was given a full path; the record keeps the file name alone.
    EXPECT_EQ(record.document->name, "deed.pdf");
    ASSERT_TRUE(record.quality);
    EXPECT_TRUE(record.quality->Passed());
    EXPECT_EQ(record.quality->points, static_cast<long>(record.point_count));
    ASSERT_GT(record.point_count, 100U);
    // Times run forward, and the host's clock keeps fractions of a ms.
    double last = 0;
    // Turns true once a time differs from itself with the fraction cut off: 12.37 becomes 12 and
    // counts, 12.0 does not. last is carried from stroke to stroke, so a new stroke may not begin
    // before the previous one's points end.
    bool fractions = false;
    for (const tavro_record::RecordStroke& stroke : record.strokes) {
        for (const tavro_record::TimedPoint& point : stroke.points) {
            EXPECT_GE(point.t_ms, last);
            last = point.t_ms;
            fractions = fractions || point.t_ms != static_cast<double>(static_cast<int64_t>(point.t_ms));
        }
        // Asserted rather than expected, since the next line dereferences it.
        ASSERT_TRUE(stroke.pen_up_ms) << "the sample lifts the pen after each stroke";
        EXPECT_GE(*stroke.pen_up_ms, stroke.points.back().t_ms);
    }
    EXPECT_TRUE(fractions);
    tavro_record::InkmlInk ink;
    ASSERT_TRUE(tavro_record::ReadInkml(FileText(In("record.inkml")), ink, error)) << error;
    ASSERT_EQ(ink.strokes.size(), record.strokes.size());
    // Compared exactly: the InkML and the JSON must carry the same time, with no digits lost in
    // either.
    EXPECT_EQ(ink.strokes.back().points.back().t_ms, record.strokes.back().points.back().t_ms);

    const std::string verify =
        "verify '" + In("record.json") + "' --key '" + In("key.pub") + "' --document '" + In("deed.pdf") + "'";
    EXPECT_EQ(RunTavroProgram(verify, output), 0) << output;
    EXPECT_NE(output.find("valid: " + std::to_string(record.point_count) + " points"), std::string::npos) << output;
    // Different failures have different exit statuses: 6 for a key that did not sign the record, 4
    // for a document other than the bound one (the public key file stands in for it), 2 for a
    // command line without a record.
    EXPECT_EQ(RunTavroProgram("verify '" + In("record.json") + "' --key '" + In("other.pub") + "'", output), 6)
        << output;
    EXPECT_EQ(RunTavroProgram("verify '" + In("record.json") + "' --document '" + In("key.pub") + "'", output), 4)
        << output;
    EXPECT_EQ(RunTavroProgram("verify", output), 2) << output;

    EXPECT_EQ(RunTavroProgram("stamp '" + In("deed.pdf") + "' --record '" + In("record.json") +
                                  "' --page 1 --at 360,72,180 '" + In("signed.pdf") + "'",
                              output),
              0)
        << output;
    // rfind with position 0 can match at the start alone, so this is a test for the prefix.
    EXPECT_EQ(FileText(In("signed.pdf")).rfind("%PDF-", 0), 0U);
    EXPECT_NE(FileText(In("signed.pdf")).find("capture-record.json"), std::string::npos);
    // BlankPdf has one page, so page 2 is a failure of the run, status 1. The two-number --at
    // further down is a malformed command line, status 2.
    EXPECT_EQ(RunTavroProgram("stamp '" + In("deed.pdf") + "' --record '" + In("record.json") +
                                  "' --page 2 --at 360,72,180 '" + In("signed.pdf") + "'",
                              output),
              1)
        << output;
    EXPECT_NE(output.find("no page 2"), std::string::npos) << output;
    EXPECT_EQ(RunTavroProgram("stamp '" + In("deed.pdf") + "' --record '" + In("record.json") +
                                  "' --page 1 --at 360,72 '" + In("signed.pdf") + "'",
                              output),
              2)
        << output;

    // The first point moved one unit.
    std::string json = FileText(In("record.json"));
    // The searched text is 12 characters long, so x_at lands on the first digit of the first
    // point's x, and x_end on the comma after it.
    const size_t x_at = json.find("\"points\": [[") + 12;
    const size_t x_end = json.find(',', x_at);
    const int x = std::stoi(json.substr(x_at, x_end - x_at));
    // 512 becomes 513, but 1023 becomes 1022, so the changed x never goes above 1023. No key is
    // passed below: status 3 has to come from the record's own content.
    json.replace(x_at, x_end - x_at, std::to_string(x == 1023 ? 1022 : x + 1));
    std::ofstream(In("moved.json"), std::ios::binary) << json;
    EXPECT_EQ(RunTavroProgram("verify '" + In("moved.json") + "'", output), 3) << json.substr(0, 900) << output;
}

}  // namespace
