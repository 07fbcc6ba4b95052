#pragma once

// What this process holds, as the soak compares it at its start and end.

namespace soak {

struct ProcessUsage {
    int descriptors = 0;
    int threads = 0;
    long resident_kib = 0;
};

// After giving freed heap memory back to the system.
ProcessUsage MeasureProcessUsage();

}  // namespace soak
