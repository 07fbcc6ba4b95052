// Reading a recorded signature from a text file.

#include <fstream>
#include <sstream>

#include "pad_model.h"

namespace padsim {
namespace {

constexpr int MAX_COORDINATE = 1023;

// One line without its comment: true when it is blank or a valid sample;
// has_sample tells which.
bool ParseLine(const std::string& line, PenSample& sample, bool& has_sample) {
    // Without a '#', find returns npos and substr keeps the whole line.
    std::istringstream words(line.substr(0, line.find('#')));
    std::string first;
    has_sample = false;
    if (!(words >> first)) {
        return true;
    }
    if (first == "up") {
        sample = {false, 0, 0};
    } else {
        std::istringstream first_word(first);
        int x = -1;
        int y = -1;
        // The eof test refuses a first word such as "12.5", where reading stops after 12. Reading
        // into int lets the range check below catch negative numbers before the cast to uint16_t.
        if (!(first_word >> x) || !first_word.eof() || !(words >> y)) {
            return false;
        }
        if (x < 0 || x > MAX_COORDINATE || y < 0 || y > MAX_COORDINATE) {
            return false;
        }
        sample = {true, static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
    }
    std::string extra;
    has_sample = true;
    // Anything left over spoils the line, including the ".5" of a y written as "40.5".
    return !(words >> extra);
}

}  // namespace

bool LoadRecording(const std::string& path, std::vector<PenSample>& samples) {
    std::ifstream file(path);
    if (!file) {
        return false;
    }
    // Samples are gathered apart, so the caller's list stays untouched when a later line is
    // malformed. A file of blanks and comments succeeds with an empty list.
    std::vector<PenSample> loaded;
    std::string line;
    while (std::getline(file, line)) {
        PenSample sample{};
        bool has_sample = false;
        if (!ParseLine(line, sample, has_sample)) {
            return false;
        }
        if (has_sample) {
            loaded.push_back(sample);
        }
    }
    samples = std::move(loaded);
    return true;
}

}  // namespace padsim
