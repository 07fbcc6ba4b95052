#include "cli/interrupt.h"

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

// The reader of the output going away (tavro capture | head) ends the
// capture too; from then on what is printed goes nowhere, and the files are
// still written.
void OnOutputClosed(int) {
    interrupt_requested.store(true);
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

void InstallInterruptHandler() {
    interrupt_requested.store(false);
    for (const int number : ENDING_SIGNALS) {
        std::signal(number, OnInterrupt);
    }
    std::signal(SIGPIPE, OnOutputClosed);
}

bool InterruptRequested() { return interrupt_requested.load(); }

}  // namespace tavro_tool
