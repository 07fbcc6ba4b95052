/*
 * Takes the second field of /proc/self/statm, a page count, times the page size; a failed read
 * gives 0.
 */
#include "resident_memory.h"

#include <unistd.h>

#include <cstdio>

long ResidentKib() {
    long pages = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm != nullptr) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
