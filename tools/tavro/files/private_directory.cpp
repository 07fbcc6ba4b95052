/*
 * Makes a uniquely named temporary directory and ties its life to an object that deletes it.
 */
#include "files/private_directory.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace tavro_tool {

std::unique_ptr<PrivateDirectory> PrivateDirectory::Create(std::string& error) {
    std::error_code failure;
    const std::filesystem::path base = std::filesystem::temp_directory_path(failure);
    // Falls back to /tmp when the system's temporary directory cannot be determined.
    const std::string pattern = ((failure ? std::filesystem::path("/tmp") : base) / "tavro-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp fills in the X's in place and gives access to the owner alone.
    if (mkdtemp(name.data()) == nullptr) {
        error = "could not make a temporary directory like " + pattern;
        return nullptr;
    }
    return std::unique_ptr<PrivateDirectory>(new PrivateDirectory(name.data()));
}

PrivateDirectory::~PrivateDirectory() {
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path, ignored);
}

}  // namespace tavro_tool
