#include "process_usage.h"

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace soak {
namespace {

// The number after "name:" in /proc/self/status, or 0.
long StatusField(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == name + ":") {
            long value = 0;
            status >> value;
            return value;
        }
    }
    return 0;
}

int DescriptorCount() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        static_cast<void>(entry);
        ++count;
    }
    return count;
}

}  // namespace

ProcessUsage MeasureProcessUsage() {
    // Hands freed heap back to the system, so that the resident size counts
    // what is still in use.
    malloc_trim(0);
    ProcessUsage usage;
    usage.descriptors = DescriptorCount();
    usage.threads = static_cast<int>(StatusField("Threads"));
    usage.resident_kib = StatusField("VmRSS");
    return usage;
}

}  // namespace soak
