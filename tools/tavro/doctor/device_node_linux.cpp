/*
 * Answers questions about a device node through stat, access, the user and group databases and the
 * links under /proc, and runs other programs. ProcessesHolding takes the longest way: it resolves
 * the node's real name, then has LookAtProcess compare it with the link of each descriptor a
 * process has open. For a pseudo-terminal it also compares the index, to tell the master's holder
 * apart. What cannot be looked at mostly comes back as a plain value, such as exists false, a
 * hidden count or -1.
 */
#include "doctor/device_node.h"

#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

extern char** environ;

namespace tavro_tool {
namespace {

namespace fs = std::filesystem;

const char* KindOf(mode_t mode) {
    if (S_ISCHR(mode)) {
        return "character device";
    }
    if (S_ISREG(mode)) {
        return "regular file";
    }
    if (S_ISDIR(mode)) {
        return "directory";
    }
    return "other file";
}

std::string GroupName(gid_t group) {
    const struct group* entry = getgrgid(group);
    // The entry lies in storage the next lookup may overwrite, so its name is copied into the
    // returned string at once. A group without an entry is shown by its number.
    return entry != nullptr ? entry->gr_name : std::to_string(group);
}

std::string OwnerName(uid_t user) {
    const struct passwd* entry = getpwuid(user);
    return entry != nullptr ? entry->pw_name : std::to_string(user);
}

// The pseudo-terminal a descriptor's fdinfo names as its master side's
// ("tty-index:"); -1 for any other descriptor.
long PtyMasterIndex(const fs::path& fdinfo) {
    std::ifstream file(fdinfo);
    for (std::string line; std::getline(file, line);) {
        long index = -1;
        // The space in the format also matches the tab the kernel writes after the colon.
        if (std::sscanf(line.c_str(), "tty-index: %ld", &index) == 1) {
            return index;
        }
    }
    return -1;
}

// /dev/pts/N gives N; -1 for a node that is no pseudo-terminal's.
long PtyIndexOf(const std::string& node) {
    long index = -1;
    char rest = 0;
    // The %c catches anything after the number: "/dev/pts/3" converts one item and gives 3,
    // "/dev/pts/3x" converts two and gives -1, and "/dev/pts/ptmx" converts none.
    return std::sscanf(node.c_str(), "/dev/pts/%ld%c", &index, &rest) == 1 ? index : -1;
}

std::string CommandOf(const fs::path& process) {
    std::string name;
    // A process that has ended by now leaves the name empty.
    std::getline(std::ifstream(process / "comm"), name);
    return name;
}

struct ProcessView {
    bool readable = false;
    bool holds_node = false;
    bool holds_pty_master = false;
};

ProcessView LookAtProcess(const fs::path& process, const std::string& node, long pty_index) {
    ProcessView view;
    std::error_code error;
    fs::directory_iterator descriptors(process / "fd", error);
    // Mostly another user's process; readable stays false, so the caller counts it as hidden
    // instead of taking it for one without the node.
    if (error) {
        return view;
    }
    view.readable = true;
    // A process may end while its descriptors are read: an error ends the
    // reading, never throws.
    for (; descriptors != fs::directory_iterator(); descriptors.increment(error)) {
        const fs::directory_entry& descriptor = *descriptors;
        std::error_code unreadable;
        // A descriptor closed in the meantime gives an error and an empty target, and the loop
        // goes on with the next one.
        const std::string target = fs::read_symlink(descriptor.path(), unreadable).string();
        if (target == node) {
            // No early return on a match: a process may hold both ends, and the caller needs both
            // flags to leave it out.
            view.holds_node = true;
        } else if (pty_index >= 0 && (target == "/dev/ptmx" || target == "/dev/pts/ptmx") &&
                   PtyMasterIndex(process / "fdinfo" / descriptor.path().filename()) == pty_index) {
            view.holds_pty_master = true;
        }
    }
    return view;
}

bool IsProcessNumber(const std::string& name) {
    // The test for empty is needed, as a search in an empty name also gives npos.
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

NodeFacts LookAtNode(const std::string& path) {
    NodeFacts facts;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return facts;
    }
    facts.exists = true;
    facts.kind = KindOf(status.st_mode);
    facts.owner = OwnerName(status.st_uid);
    facts.group = GroupName(status.st_gid);
    // Cuts off the bits of the file type: a character device's 020660 becomes 0660.
    facts.mode = status.st_mode & 07777;
    // Both bits are required: 0660 gives true, 0640 false.
    facts.group_may_use = (status.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    return facts;
}

std::string ModeText(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777);
    return text;
}

std::string UserName() { return OwnerName(geteuid()); }

std::vector<std::string> UserGroups() {
    // The effective group is put in first because getgroups need not list it; the set drops it
    // when it comes twice.
    std::set<gid_t> ids = {getegid()};
    // With size 0, getgroups only tells how many there are, which sizes the vector for the second
    // call.
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> supplementary(count > 0 ? static_cast<size_t>(count) : 0);
    if (count > 0 && getgroups(count, supplementary.data()) == count) {
        ids.insert(supplementary.begin(), supplementary.end());
    }
    std::vector<std::string> names;
    for (const gid_t id : ids) {
        names.push_back(GroupName(id));
    }
    return names;
}

bool RunningAsRoot() { return geteuid() == 0; }

bool UserMayOpen(const std::string& path) { return access(path.c_str(), R_OK | W_OK) == 0; }

NodeHolders ProcessesHolding(const std::string& path, const std::string& proc_root) {
    NodeHolders found;
    std::error_code error;
    // The links in /proc name the real node, so a link such as one made by udev must be resolved
    // first or no target would equal it.
    const std::string node = fs::weakly_canonical(path, error).string();
    const long pty_index = PtyIndexOf(node);
    const std::string self = std::to_string(getpid());
    for (fs::directory_iterator processes(proc_root, error); processes != fs::directory_iterator();
         processes.increment(error)) {
        const fs::directory_entry& process = *processes;
        const std::string name = process.path().filename().string();
        // /proc also holds entries that are no processes, and this process is not its own
        // competitor.
        if (!IsProcessNumber(name) || name == self) {
            continue;
        }
        const ProcessView view = LookAtProcess(process.path(), node, pty_index);
        if (!view.readable) {
            ++found.hidden;
        } else if (view.holds_node && !view.holds_pty_master) {
            found.holders.push_back({std::stol(name), CommandOf(process.path())});
        }
    }
    return found;
}

int RunProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // These pointers borrow from arguments, which must stay unchanged until the spawn; its
        // first element is the program and must be there.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // No shell is involved, so spaces and quotes in an argument reach the program as they are; a
    // name without a slash is looked up in PATH.
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    // Waiting also collects the ended child, which would otherwise stay behind as a zombie.
    if (waitpid(child, &status, 0) != child) {
        return -1;
    }
    // A program ended by a signal has no exit status and gives -1, as a failed start does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tavro_tool
