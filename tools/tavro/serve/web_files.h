#pragma once

// The page and the client module, built into the program.

#include <string_view>

namespace tavro_serve {

struct WebFile {
    std::string_view path;  // as requested: "/", "/tavro.js", ...
    std::string_view content_type;
    std::string_view body;
};

// The file served at path; nullptr when there is none.
const WebFile* FindWebFile(std::string_view path);

}  // namespace tavro_serve
