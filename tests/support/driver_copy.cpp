/*
 * Keeps a private copy of the driver library for each object. The constructor makes the directory
 * and copies the file in, Load opens that copy and fills the inherited export table, and the
 * destructor unloads the module before it deletes the directory.
 */
#include "driver_copy.h"

#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "pty_server.h"

namespace serial_test {
namespace {

constexpr const char* LIBRARY_FILE_NAME = "libTavro_OPOS.so";

}  // namespace

std::string MakeTemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavro-serial-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer that ends in
    // a null character.
    name.push_back('\0');
    return mkdtemp(name.data()) != nullptr ? std::string(name.data()) : std::string();
}

DriverCopy::DriverCopy() : directory(MakeTemporaryDirectory()) {
    std::error_code error;
    // With an error_code the copy doesn't throw.
    std::filesystem::copy_file(TAVRO_DRIVER_LIBRARY, std::filesystem::path(directory) / LIBRARY_FILE_NAME, error);
}

DriverCopy::~DriverCopy() {
    if (module != nullptr) {
        platform::FreeModule(module);
    }
    std::error_code error;
    std::filesystem::remove_all(directory, error);
}

bool DriverCopy::WriteSerialConfig(const std::string& device_path, int baud_rate) const {
    return padsim::WriteSerialConfig(directory, device_path, baud_rate);
}

std::string DriverCopy::LibraryPath() const { return directory + "/" + LIBRARY_FILE_NAME; }

bool DriverCopy::Load() {
    module = platform::LoadModule(LibraryPath().c_str());
    return module != nullptr && driver_loader::FindDriverExports(module, *this);
}

}  // namespace serial_test
