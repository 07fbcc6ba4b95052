#pragma once

#include <memory>
#include <string>

namespace tavro_tool {

// A fresh directory of our own under the system's temporary directory,
// removed with everything in it when this goes away.
class PrivateDirectory {
public:
    // nullptr and a message in error when it cannot be made.
    static std::unique_ptr<PrivateDirectory> Create(std::string& error);
    ~PrivateDirectory();
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    const std::string& Path() const { return path; }

private:
    explicit PrivateDirectory(std::string directory) : path(std::move(directory)) {}

    std::string path;
};

}  // namespace tavro_tool
