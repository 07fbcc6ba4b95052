#include "pen_recording.h"

#include <fstream>
#include <sstream>

namespace win32_test {

namespace {

constexpr uint8_t PEN_POINT = 0x90;
constexpr uint8_t PEN_UP = 0x80;

void AddPoint(std::vector<uint8_t>& reports, unsigned x, unsigned y) {
    reports.push_back(PEN_POINT);
    reports.push_back(static_cast<uint8_t>(((x >> 7) & 7u) << 3 | ((y >> 7) & 7u)));
    reports.push_back(static_cast<uint8_t>(x & 0x7Fu));
    reports.push_back(static_cast<uint8_t>(y & 0x7Fu));
    reports.push_back(0);
}

void AddPenUp(std::vector<uint8_t>& reports) { reports.insert(reports.end(), {PEN_UP, 0, 0, 0, 0}); }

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
            if (pen_down) {
                AddPenUp(reports);
            }
            pen_down = false;
            continue;
        }
        unsigned y = 0;
        words >> y;
        AddPoint(reports, static_cast<unsigned>(std::stoul(first)), y);
        pen_down = true;
    }
    return reports;
}

}  // namespace win32_test
