#include "config_file.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>

#include "tavro_opos.h"

namespace testing_support {

std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return ".";
    }
    const std::string program(path, static_cast<size_t>(length));
    return program.substr(0, program.rfind('/'));
}

void WriteConfigFile(const std::string& directory, const std::string& xml) {
    std::ofstream(directory + "/" TAVRO_CONFIG_FILE_NAME) << xml;
}

void RemoveConfigFile(const std::string& directory) {
    std::remove((directory + "/" TAVRO_CONFIG_FILE_NAME).c_str());
}

}  // namespace testing_support
