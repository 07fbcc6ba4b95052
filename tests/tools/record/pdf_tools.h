#pragma once

// Poppler's programs as the tests' independent eyes on a PDF: pdfinfo for
// the pages, pdfdetach for the attachments, pdftoppm to look at the ink.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace record_test {

// What the command printed on its standard output.
inline std::string CommandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, count);
    }
    pclose(pipe);
    return output;
}

inline std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A page rendered in grey, one byte a pixel, 0 black.
struct GreyPage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;

    unsigned char At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// The page (from 1) at 72 pixels an inch, one pixel a PDF point, as a
// viewer shows it: its crop box, turned by its /Rotate.
inline GreyPage RenderPage(const std::string& pdf_path, int page, const std::string& out_prefix) {
    const std::string number = std::to_string(page);
    CommandOutput(std::string(TAVRO_PDFTOPPM) + " -gray -cropbox -r 72 -singlefile -f " + number + " -l " + number +
                  " '" + pdf_path + "' '" + out_prefix + "'");
    const std::string bytes = FileBytes(out_prefix + ".pgm");
    GreyPage grey;
    int max = 0;
    int consumed = 0;
    if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &grey.width, &grey.height, &max, &consumed) != 3) {
        return {};
    }
    grey.pixels.assign(bytes.begin() + consumed + 1, bytes.end());
    if (grey.pixels.size() != static_cast<size_t>(grey.width * grey.height)) {
        return {};
    }
    return grey;
}

// The box around the pixels darker than mid grey; left > right when none.
struct DarkBox {
    int left = 1 << 30;
    int top = 1 << 30;
    int right = -1;
    int bottom = -1;
};

inline DarkBox DarkPixels(const GreyPage& page) {
    DarkBox box;
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            if (page.At(x, y) < 128) {
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
            }
        }
    }
    return box;
}

}  // namespace record_test
