// The PNG the service sends for a download, against the file the capture command writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ink/png_writer.h"
#include "files/private_directory.h"

namespace {

// The page's PNG download is the image "tavro capture --png" writes.
TEST(PngDownload, IsTheFileTheCaptureCommandWrites) {
    const std::vector<tavro_tool::Stroke> strokes = {{{100, 200, 0}, {300, 200, 12}}, {{512, 700, 50}}};
    const tavro_tool::ImageOptions image{.width = 256, .pen_width = 2.0};
    std::string error;
    const std::unique_ptr<tavro_tool::PrivateDirectory> directory = tavro_tool::PrivateDirectory::Create(error);
    ASSERT_TRUE(directory) << error;
    const std::string path = (std::filesystem::path(directory->Path()) / "signature.png").string();
    ASSERT_TRUE(tavro_tool::WritePngFile(path, strokes, image));
    std::ifstream file(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string png;
    ASSERT_TRUE(tavro_tool::SignaturePng(strokes, image, png));
    EXPECT_EQ(png, written);
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

}  // namespace
