#pragma once

// Whether a serial port is in use by another process, and by which: the
// driver's open fails without saying why, and a port that another program
// holds is no fault of the configuration.

#include <string>

namespace tavro_tool {

// "DEVICE is in use by process PID (NAME)" when a process holds the port's
// lock (the kernel's list of locks, /proc/locks, names it), "DEVICE is in
// use by another program" when it is open for exclusive use with no lock
// to tell by whom; "" when it is free or cannot be looked at.
std::string DescribePortInUse(const std::string& device);

// The process that holds an flock on the file of device:inode, from a text
// laid out as /proc/locks; -1 when none does.
long FlockHolder(const std::string& locks, unsigned device_major, unsigned device_minor, unsigned long inode);

}  // namespace tavro_tool
