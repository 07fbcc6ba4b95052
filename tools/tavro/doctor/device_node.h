#pragma once

// What the system says of a device node and of the user who wants it: the
// node's owner, group and mode, the user's groups, whether the user may open
// it, and which other processes have it open. Looked at without opening the
// node; other users' processes only as far as /proc lets this user see.

#include <cstddef>
#include <string>
#include <vector>

namespace tavro_tool {

struct NodeFacts {
    bool exists = false;
    std::string kind;            // "character device", "regular file", ...
    std::string owner;           // a user name, else the number
    std::string group;           // a group name, else the number
    unsigned mode = 0;           // the permission bits
    bool group_may_use = false;  // the group may read and write it
};

// The node at path, a link followed.
NodeFacts LookAtNode(const std::string& path);

// "0660".
std::string ModeText(unsigned mode);

// The user tavro runs as, and the names of that user's groups now (a group
// joined since the login is not among them).
std::string UserName();
std::vector<std::string> UserGroups();
bool RunningAsRoot();

// This user may open path for reading and writing.
bool UserMayOpen(const std::string& path);

struct NodeHolder {
    long pid = 0;
    std::string command;
};

struct NodeHolders {
    std::vector<NodeHolder> holders;
    // Processes whose descriptors this user may not look at.
    size_t hidden = 0;
};

// The other processes with a descriptor open on the node, from the links
// in proc_root/PID/fd. For a pseudo-terminal, the process that holds its
// master side is the device's own end, not a competitor, and is left out.
NodeHolders ProcessesHolding(const std::string& path, const std::string& proc_root = "/proc");

// Runs the program with its arguments and waits for it; its exit status,
// or -1 when it did not run or did not exit.
int RunProgram(const std::vector<std::string>& arguments);

}  // namespace tavro_tool
