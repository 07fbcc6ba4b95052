#include "interrupt.h"

#include <atomic>
#include <csignal>

namespace tavro_tool {
namespace {

// Ctrl-C, a stop asked by a service manager or kill, and the terminal going
// away: each ends the capture the same way.
constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> interrupt_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

void OnInterrupt(int) {
    interrupt_requested.store(true);
    for (const int number : ENDING_SIGNALS) {
        std::signal(number, SIG_DFL);
    }
}

}  // namespace

void InstallInterruptHandler() {
    interrupt_requested.store(false);
    for (const int number : ENDING_SIGNALS) {
        std::signal(number, OnInterrupt);
    }
}

bool InterruptRequested() { return interrupt_requested.load(); }

}  // namespace tavro_tool
