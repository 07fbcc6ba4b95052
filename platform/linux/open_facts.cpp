/*
 * Explains a failed open of a device node in words a user can act on. The error number is sorted
 * into a fault; for a refused access the node's mode and owner, the user's groups and, for hidraw,
 * the udev rule are added, and for a busy node the processes that /proc shows holding it. These
 * facts are gathered after the failure, so they describe the system at that later moment. A fact
 * that cannot be had is left out or replaced by a number or "?", and an explanation still results.
 */
#include "platform/linux/open_facts.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/system_error.h"

namespace platform {
namespace {

// The rule file the project ships, in the two places udev reads it from.
constexpr const char* UDEV_RULE_NAME = "70-tavro-pad.rules";
// Searched in this order; the first entry is also the place the message tells the user to copy the
// rule to.
constexpr const char* UDEV_RULE_PLACES[] = {"/etc/udev/rules.d/", "/usr/lib/udev/rules.d/", "/lib/udev/rules.d/"};

// Falls back to the number when the group has no entry. The name is copied at once because a later
// getgrgid() may reuse the storage.
std::string GroupName(gid_t group) {
    const struct group* entry = getgrgid(group);
    return entry != nullptr ? entry->gr_name : std::to_string(group);
}

std::string UserName(uid_t user) {
    const struct passwd* entry = getpwuid(user);
    return entry != nullptr ? entry->pw_name : std::to_string(user);
}

// "crw-rw----".
std::string ModeText(mode_t mode) {
    // Any type other than a character device or a directory shows as "-".
    std::string text = S_ISCHR(mode) ? "c" : S_ISDIR(mode) ? "d" : "-";
    const char* letters = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit) {
        // 0400 >> bit runs from the owner's read bit down to the others' execute bit, in step with
        // letters: 0660 gives "rw-rw----".
        text += (mode & (0400 >> bit)) != 0 ? letters[bit] : '-';
    }
    return text;
}

// "alice (groups: alice, plugdev)".
std::string UserAndGroups() {
    std::string text = UserName(geteuid()) + " (groups: " + GroupName(getegid());
    // With size 0, getgroups() only returns the count. If the second call returns another count or
    // fails, only the effective group is listed.
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
    if (count > 0 && getgroups(count, groups.data()) == count) {
        for (const gid_t group : groups) {
            // The supplementary list may repeat the effective group, which is already in the text.
            if (group != getegid()) {
                text += ", " + GroupName(group);
            }
        }
    }
    return text + ")";
}

// Looks at the effective group as well as the supplementary ones, since either gives group access.
// False also when the list cannot be read.
bool InGroup(gid_t wanted) {
    if (getegid() == wanted) {
        return true;
    }
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
    if (count <= 0 || getgroups(count, groups.data()) != count) {
        return false;
    }
    for (const gid_t group : groups) {
        if (group == wanted) {
            return true;
        }
    }
    return false;
}

// Where the udev rule is installed, or that it is not.
std::string UdevRuleState() {
    for (const char* place : UDEV_RULE_PLACES) {
        const std::string path = std::string(place) + UDEV_RULE_NAME;
        // Tests only that the file exists, not what it says, which is why the message asks about
        // the ids.
        if (access(path.c_str(), F_OK) == 0) {
            return "the udev rule " + path +
                   " is installed (do its ids match the pad's? then run `udevadm trigger` "
                   "and plug the pad in again)";
        }
    }
    return std::string("the udev rule ") + UDEV_RULE_NAME +
           " (shipped in packaging/linux) is not installed: copy it to " + UDEV_RULE_PLACES[0] +
           ", then run `udevadm control --reload && udevadm trigger`";
}

std::string PermissionFacts(const std::string& path, NodeKind kind) {
    std::string facts = "access to " + path + " is refused";
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
        facts += ": it is " + ModeText(status.st_mode) + " " + UserName(status.st_uid) + ":" + GroupName(status.st_gid);
        facts += "; this user is " + UserAndGroups();
        // 0060 is the group's read and write bits. A node that is 0660 root:plugdev brings the
        // hint for a user outside plugdev; with 0600, joining the group would not help, so there
        // is none.
        if (!InGroup(status.st_gid) && (status.st_mode & 0060) != 0) {
            facts += ", not in " + GroupName(status.st_gid) + ": `sudo adduser " + UserName(geteuid()) + " " +
                     GroupName(status.st_gid) + "`, then log in again";
        }
    } else {
        facts += "; this user is " + UserAndGroups();
    }
    if (kind == NodeKind::Hidraw) {
        facts += "; " + UdevRuleState();
    }
    return facts;
}

// /proc also lists names such as "self" and "meminfo"; processes are the entries made of digits
// alone.
bool IsProcessDirectory(const char* name) {
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    return *name != '\0';
}

std::string CommandOf(const std::string& pid) {
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string command;
    std::getline(comm, command);
    // Empty when the process has ended since /proc was listed.
    return command.empty() ? "?" : command;
}

// Whether process pid has target open, by its descriptors' links.
bool HoldsOpen(const std::string& pid, const std::string& target) {
    const std::string fd_directory = "/proc/" + pid + "/fd";
    DIR* descriptors = opendir(fd_directory.c_str());
    if (descriptors == nullptr) {
        // Another user's descriptors usually cannot be listed, so false can also mean unknown.
        return false;
    }
    bool holds = false;
    while (const dirent* entry = readdir(descriptors)) {
        char link[PATH_MAX];
        const std::string fd_path = fd_directory + "/" + entry->d_name;
        // readlink() adds no terminating zero, so the length goes along into the comparison. The
        // "." and ".." entries are not links and fail here.
        const ssize_t length = readlink(fd_path.c_str(), link, sizeof link - 1);
        // The whole text must match, so /dev/ttyS1 is not taken for /dev/ttyS10.
        if (length > 0 && target.compare(0, std::string::npos, link, static_cast<size_t>(length)) == 0) {
            holds = true;
            break;
        }
    }
    closedir(descriptors);
    return holds;
}

}  // namespace

std::string ProcessesHolding(const std::string& path) {
    char resolved[PATH_MAX];
    // The links under /proc name the resolved file, so a path that is itself a link must be
    // resolved before comparing. If that fails, the path is used as given.
    const std::string target = realpath(path.c_str(), resolved) != nullptr ? resolved : path;
    const std::string own_pid = std::to_string(getpid());
    DIR* processes = opendir("/proc");
    if (processes == nullptr) {
        return "";
    }
    std::string holders;
    while (const dirent* entry = readdir(processes)) {
        if (!IsProcessDirectory(entry->d_name) || !HoldsOpen(entry->d_name, target)) {
            continue;
        }
        const std::string command = own_pid == entry->d_name ? "this process" : CommandOf(entry->d_name);
        // Builds text such as "pid 812 (cat), pid 990 (this process)"; it stays empty when no
        // holder can be seen.
        holders += (holders.empty() ? "pid " : ", pid ") + std::string(entry->d_name) + " (" + command + ")";
    }
    closedir(processes);
    return holders;
}

// Takes the error number as an argument because the calls made while gathering facts can change
// errno.
OpenFailure ExplainOpenError(const std::string& path, int error, NodeKind kind) {
    // ENODEV and ENXIO can come from a node that exists with no device behind it; they count as
    // missing too.
    if (error == ENOENT || error == ENODEV || error == ENXIO) {
        return {OpenFault::Missing, path + " does not exist: " + SystemErrorText(error)};
    }
    if (error == EACCES || error == EPERM) {
        return {OpenFault::PermissionDenied, PermissionFacts(path, kind)};
    }
    // EWOULDBLOCK is what a non-blocking flock() gives when the lock is held elsewhere.
    if (error == EBUSY || error == EWOULDBLOCK) {
        const std::string holders = ProcessesHolding(path);
        return {OpenFault::Busy, path + " is in use by another program: " +
                                     (holders.empty() ? "/proc does not show this user which one" : holders)};
    }
    if (error == ENOTTY) {
        return {OpenFault::Other, path + " is not a serial port: " + SystemErrorText(error)};
    }
    return {OpenFault::Other, path + " cannot be opened: " + SystemErrorText(error)};
}

}  // namespace platform
