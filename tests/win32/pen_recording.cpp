/*
 * Turns a text recording into pad reports of five bytes each. A line holds either x and y or the
 * word "up", and text after a # is dropped. The bits that carry no coordinate are filled from a
 * source indexed by report number. A file that cannot be opened gives an empty result.
 */
#include "pen_recording.h"

#include <array>
#include <fstream>
#include <sstream>

#include "free_bits.h"

namespace win32_test {

namespace {

constexpr uint8_t PEN_POINT = 0x90;
constexpr uint8_t PEN_UP = 0x80;

// A point's bytes 1 to 4 keep of the free bytes only the bits that carry no
// coordinate.
void AddPoint(std::vector<uint8_t>& reports, unsigned x, unsigned y, const std::array<uint8_t, 4>& free_bytes) {
    reports.push_back(PEN_POINT);
    // Coordinates have ten bits, split 3 + 7. For x = 300 and y = 200 the high parts are 2 and 1,
    // giving 0x11 here below the two free bits; the low parts are 44 and 72.
    reports.push_back(static_cast<uint8_t>((free_bytes[0] & 0xC0) | ((x >> 7) & 7u) << 3 | ((y >> 7) & 7u)));
    reports.push_back(static_cast<uint8_t>((free_bytes[1] & 0x80) | (x & 0x7Fu)));
    reports.push_back(static_cast<uint8_t>((free_bytes[2] & 0x80) | (y & 0x7Fu)));
    reports.push_back(free_bytes[3]);
}

void AddPenUp(std::vector<uint8_t>& reports, const std::array<uint8_t, 4>& free_bytes) {
    reports.push_back(PEN_UP);
    reports.insert(reports.end(), free_bytes.begin(), free_bytes.end());
}

std::array<uint8_t, 4> NextFreeBytes(const std::vector<uint8_t>& reports) {
    return padsim::FreeBytesOfReport(reports.size() / 5);
}

}  // namespace

std::vector<uint8_t> ReportsOfRecording(const std::string& path) {
    std::ifstream file(path);
    std::vector<uint8_t> reports;
    bool pen_down = false;
    std::string line;
    while (std::getline(file, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) {
            continue;
        }
        if (first == "up") {
            // An "up" with the pen already up adds no report.
            if (pen_down) {
                AddPenUp(reports, NextFreeBytes(reports));
            }
            pen_down = false;
            continue;
        }
        unsigned y = 0;
        words >> y;
        AddPoint(reports, static_cast<unsigned>(std::stoul(first)), y, NextFreeBytes(reports));
        pen_down = true;
    }
    return reports;
}

}  // namespace win32_test
