#pragma once

// The formats a captured signature is written in: one row each, read by
// tavro capture (its file options and their help), by the files it writes
// and by tavro serve (its exports and the page's download buttons).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ink/image_options.h"
#include "ink/captured_signature.h"

namespace tavro_tool {

struct SignatureFormat {
    const char* name;        // the file option (--svg FILE) and the service's export format
    const char* label;       // the page's download button
    const char* media_type;  // the page's download
    bool binary;             // bytes rather than text: the service sends them in base64
    // The file option's help; lines after the first are indented under it.
    const char* option_help;
    // The file's contents; false when it cannot be drawn.
    bool (*render)(const CapturedSignature& signature, const ImageOptions& image, std::string& contents);
};

std::span<const SignatureFormat> SignatureFormats();

// The format of that name; nullptr when there is none.
const SignatureFormat* FindSignatureFormat(std::string_view name);

// The names for people: "svg, png or json".
std::string SignatureFormatNames();
// The labels for people: "SVG, PNG or JSON".
std::string SignatureFormatLabels();

}  // namespace tavro_tool
