/*
 * Sets up and inspects the file system for the configuration tests: makes and removes temporary
 * directories, writes files, lists directories, counts open descriptors and wraps attribute text
 * in minimal configuration XML. The functions share no state.
 */
#include "config_scene.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace config_test {

std::string MakeTemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavro-config-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in pattern itself; on failure the caller gets an
    // empty string.
    const char* made = mkdtemp(pattern.data());
    return made != nullptr ? std::string(made) : std::string();
}

void RemovePath(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

int OpenDescriptorCount() {
    int count = 0;
    // Iterating opens a descriptor too, so the count includes it; comparing two counts cancels it
    // out.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        static_cast<void>(entry);
        ++count;
    }
    return count;
}

std::vector<std::string> DirectoryEntries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string HidConfig(const std::string& usb_attributes) {
    return R"(<?xml version="1.0"?><Interface><USBHID )" + usb_attributes + "/></Interface>";
}

std::string SerialConfig(const std::string& rs232_attributes) {
    return R"(<?xml version="1.0"?><Interface><RS232 )" + rs232_attributes + "/></Interface>";
}

}  // namespace config_test
