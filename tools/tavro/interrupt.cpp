#include "interrupt.h"

#include <atomic>
#include <csignal>

namespace tavro_tool {
namespace {

std::atomic<bool> interrupt_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

void OnInterrupt(int) {
    interrupt_requested.store(true);
    std::signal(SIGINT, SIG_DFL);
}

}  // namespace

void InstallInterruptHandler() {
    interrupt_requested.store(false);
    std::signal(SIGINT, OnInterrupt);
}

bool InterruptRequested() { return interrupt_requested.load(); }

}  // namespace tavro_tool
