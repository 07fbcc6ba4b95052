/*
 * Replaces a file by writing a temporary one in the same directory and renaming it over the path.
 * ReplaceRegularFile first has ModeToKeep refuse anything but a regular file or a free name, then
 * writes, sets the mode, syncs, closes and renames, in that order. A failure before the rename
 * leaves the old file in place.
 */
#include "files/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace tavro_tool {
namespace {

constexpr mode_t NEW_FILE_MODE = 0644;

// What a file that is not a regular one is, for the message.
const char* KindOf(mode_t mode) {
    const std::pair<mode_t, const char*> kinds[] = {
        {S_IFLNK, "a symbolic link"}, {S_IFDIR, "a directory"}, {S_IFCHR, "a character device"},
        {S_IFBLK, "a block device"},  {S_IFIFO, "a FIFO"},      {S_IFSOCK, "a socket"},
    };
    for (const auto& [type, kind] : kinds) {
        // The type bits are compared as a whole, because the type codes share bits with each
        // other.
        if ((mode & S_IFMT) == type) {
            return kind;
        }
    }
    return "not a regular file";
}

std::string Reason(int error_number) { return std::strerror(error_number); }

bool WriteAll(int descriptor, const std::string& text) {
    size_t written = 0;
    // write may take only part of the text, so the loop goes on from where it stopped. A call
    // interrupted by a signal adds nothing and is repeated; any other error returns with errno
    // still set for the caller.
    while (written < text.size()) {
        const ssize_t n = write(descriptor, text.data() + written, text.size() - written);
        if (n < 0 && errno != EINTR) {
            return false;
        }
        written += n > 0 ? static_cast<size_t>(n) : 0;
    }
    return true;
}

// The permission bits the new file gets: the old file's, or nothing for the
// default; false and a message when the path holds anything else.
bool ModeToKeep(const std::string& path, std::optional<mode_t>& mode, std::string& error) {
    struct stat status {};
    // lstat looks at a link itself; stat would report the file behind it and let the link through.
    if (lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return true;
        }
        error = "could not look at " + path + ": " + Reason(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = path + " is " + KindOf(status.st_mode) + ", not a regular file: left as it is";
        return false;
    }
    // Keeps set-user-ID, set-group-ID and sticky bits as well as the nine permission bits.
    mode = status.st_mode & 07777;
    return true;
}

}  // namespace

bool ReplaceRegularFile(const std::string& path, const std::string& text, std::string& error) {
    std::optional<mode_t> old_mode;
    if (!ModeToKeep(path, old_mode, error)) {
        return false;
    }
    const std::filesystem::path target(path);
    std::string temporary_name = ".";
    temporary_name += target.filename().string();
    temporary_name += ".XXXXXX";
    // The same directory means the same file system, which rename needs. 70-tavro-pad.rules
    // becomes .70-tavro-pad.rules.XXXXXX, which udev passes over because it does not end in
    // .rules.
    const std::string pattern = (target.parent_path() / temporary_name).string();
    // mkostemp writes the chosen name over the X's, so it needs a writable, null-terminated
    // buffer.
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        error = "could not write " + path + ": " + Reason(errno);
        return false;
    }
    mode_t mode = NEW_FILE_MODE;
    if (old_mode) {
        mode = *old_mode;
    } else {
        // The mask can only be read by setting it; tavro runs one thread here.
        const mode_t mask = umask(0);
        umask(mask);
        // fchmod ignores the umask, so it is applied here: with 077, 0644 becomes 0600.
        mode &= ~mask;
    }
    // The sync comes before the rename, so that a crash cannot leave the path naming a file whose
    // text never reached the disk.
    const bool written = WriteAll(descriptor, text) && fchmod(descriptor, mode) == 0 && fsync(descriptor) == 0;
    const int write_error = errno;
    // close stands first in the condition so that it runs after a failed write too. It may change
    // errno, hence the copy above.
    if (close(descriptor) != 0 || !written) {
        error = "could not write " + path + ": " + Reason(written ? errno : write_error);
        unlink(temporary.data());
        return false;
    }
    if (rename(temporary.data(), path.c_str()) != 0) {
        error = "could not write " + path + ": " + Reason(errno);
        unlink(temporary.data());
        return false;
    }
    return true;
}

}  // namespace tavro_tool
