#pragma once

// What the test process holds, to show that a run left nothing behind, and
// how much processor time a thread used.

#include <pthread.h>

#include <chrono>

namespace fault_test {

// Entries of /proc/self/fd, the directory's own descriptor not counted.
int OpenDescriptorCount();
// Entries of /proc/self/task: the process's threads.
int ThreadCount();

// The share of one core that thread used over the duration (1.0 is a whole
// core), from its CPU-time clock.
double CpuShareOver(pthread_t thread, std::chrono::milliseconds duration);

}  // namespace fault_test
