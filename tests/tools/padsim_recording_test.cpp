/*
 * Checks how a recorded signature is read from text into pen samples. Each test passes
 * LoadRecording a path in a temporary directory and looks at both the result and the sample list,
 * which has to stay as it was when a line is malformed.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "pad_model.h"
#include "padsim_test_directory.h"

namespace padsim {
namespace {

class Recording : public testing::Test {
protected:
    TestDirectory directory;

    std::string WriteFile(const std::string& text) {
        const std::string path = directory.Path() + "/recording.txt";
        // The temporary stream closes at the end of this statement, so the text is on file before
        // the path is returned.
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(Recording, ReadsPointsPenUpsAndSkipsComments) {
    const std::string path = WriteFile(
        "# a short stroke\n"
        "10 20\n"
        "  1023   0  # right edge\n"
        "\n"
        "up\n"
        "0 1023\n");
    std::vector<PenSample> samples;
    ASSERT_TRUE(LoadRecording(path, samples));
    ASSERT_EQ(samples.size(), 4u);
    // "up" becomes a pen-up sample at 0, 0; comment and blank lines yield nothing.
    const PenSample expected[] = {{true, 10, 20}, {true, 1023, 0}, {false, 0, 0}, {true, 0, 1023}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(samples[i].pen_down, expected[i].pen_down) << i;
        EXPECT_EQ(samples[i].x, expected[i].x) << i;
        EXPECT_EQ(samples[i].y, expected[i].y) << i;
    }
}

TEST_F(Recording, RejectsMalformedLinesAndKeepsTheSamples) {
    const char* malformed[] = {"12",   "12 x",    "x 12", "1024 5", "5 1024",  "-1 5",
                               "up 3", "12 34 5", "down", "1.5 2",  "12abc 5", "12 34x"};
    for (const char* line : malformed) {
        SCOPED_TRACE(line);
        // A good line precedes the bad one, so samples already parsed must not reach the caller's
        // list.
        const std::string path = WriteFile(std::string("1 2\n") + line + "\nup\n");
        std::vector<PenSample> samples = {{true, 7, 7}};
        EXPECT_FALSE(LoadRecording(path, samples));
        ASSERT_EQ(samples.size(), 1u);
        EXPECT_EQ(samples[0].x, 7);
    }
}

TEST_F(Recording, MissingFileFails) {
    std::vector<PenSample> samples;
    EXPECT_FALSE(LoadRecording(directory.Path() + "/absent.txt", samples));
}

}  // namespace
}  // namespace padsim
