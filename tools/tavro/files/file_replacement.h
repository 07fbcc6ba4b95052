#pragma once

// Replacing a file whole: the text goes into a fresh file beside it, which
// then takes its name, so that a reader meanwhile sees the old file or the
// new one, never half of one.

#include <string>

namespace tavro_tool {

// Writes text to path. What lies at path must be a regular file, or
// nothing: a symbolic link, a device, a FIFO, a socket or a directory is
// refused and left as it is. The new file keeps the old one's permission
// bits (0644 less the umask for a new one). The temporary file gets a
// unique name and is made with O_EXCL and O_NOFOLLOW, so that nothing
// planted in the directory is followed or reused. False and a message in
// error on failure; the temporary file is then gone.
bool ReplaceRegularFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace tavro_tool
