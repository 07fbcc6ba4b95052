/*
 * Tells who holds a serial port. DescribePortInUse first looks for a FLOCK lock on the device in
 * /proc/locks, which can name the process, and only then tries to open the port, which shows
 * exclusive use but not by whom. An empty answer means neither way found a holder.
 */
#include "setup/port_use.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace tavro_tool {
namespace {

// A file that cannot be opened gives "", which callers treat as nothing known.
std::string FileText(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The command name of a process, "" when it cannot be read.
std::string CommandName(long pid) {
    std::string name = FileText("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && name.back() == '\n') {
        name.pop_back();
    }
    return name;
}

// A tty set for exclusive use (TIOCEXCL) refuses a second opener.
bool OpenedExclusivelyElsewhere(const std::string& device) {
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming this process's controlling terminal.
    const int descriptor = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0) {
        close(descriptor);
        return false;
    }
    return errno == EBUSY;
}

}  // namespace

// A line: "1: FLOCK  ADVISORY  WRITE 10513 00:1e:3 0 EOF"; a process that
// waits for a lock has "->" after the number and holds nothing.
long FlockHolder(const std::string& locks, unsigned device_major, unsigned device_minor, unsigned long inode) {
    std::istringstream lines(locks);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, file;
        long pid = -1;
        // On a waiting line "->" lands in kind and shifts the rest, so the line is skipped.
        if (!(fields >> number >> kind >> mode >> access >> pid >> file) || kind != "FLOCK") {
            continue;
        }
        unsigned file_major = 0;
        unsigned file_minor = 0;
        unsigned long file_inode = 0;
        // Device numbers are hexadecimal and the inode decimal: 00:1e:3 is major 0, minor 30,
        // inode 3.
        if (std::sscanf(file.c_str(), "%x:%x:%lu", &file_major, &file_minor, &file_inode) == 3 &&
            file_major == device_major && file_minor == device_minor && file_inode == inode) {
            return pid;
        }
    }
    return -1;
}

std::string DescribePortInUse(const std::string& device) {
    struct stat status {};
    if (stat(device.c_str(), &status) != 0) {
        return {};
    }
    // st_dev, the file system the node lies on, is what the lock table lists with the inode, not
    // the tty's own st_rdev.
    const long holder = FlockHolder(FileText("/proc/locks"), major(status.st_dev), minor(status.st_dev),
                                    static_cast<unsigned long>(status.st_ino));
    // A pid of 0 or below names no process, so the open is tried instead.
    if (holder > 0) {
        const std::string name = CommandName(holder);
        return device + " is in use by process " + std::to_string(holder) + (name.empty() ? "" : " (" + name + ")");
    }
    return OpenedExclusivelyElsewhere(device) ? device + " is in use by another program" : "";
}

}  // namespace tavro_tool
