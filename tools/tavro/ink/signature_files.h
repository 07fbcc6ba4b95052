#pragma once

#include <string>
#include <vector>

#include "ink/image_options.h"
#include "ink/pen_strokes.h"
#include "ink/signature_formats.h"

namespace tavro_tool {

// A file to write a captured signature to; an empty path writes nothing.
struct SignatureFile {
    std::string format;  // the name of one of SignatureFormats()
    std::string path;
};

using SignatureFiles = std::vector<SignatureFile>;

// Whether each file asked for can be written, checked before a capture so
// that the signature is not lost for want of a place to put it: an existing
// regular file (not a link) this user may write, or a new name in a
// directory this user may write. False and a message naming the first that
// cannot be.
bool CheckSignatureFiles(const SignatureFiles& files, std::string& error);

// Writes each file asked for, as ReplaceRegularFile writes (a temporary
// file renamed into place, never through a link), and prints where. A file
// that cannot be written does not keep the others from being written:
// false, with every failure named in error.
bool WriteSignatureFiles(const SignatureFiles& files, const CapturedSignature& signature, const ImageOptions& image,
                         std::string& error);

}  // namespace tavro_tool
