/*
 * A sender thread signals the target until the storm is destroyed, while one process-wide handler
 * counts the arrivals.
 */
#include "signal_storm.h"

#include <signal.h>

#include <chrono>

namespace fault_test {
namespace {

constexpr int STORM_SIGNAL = SIGUSR1;
constexpr std::chrono::microseconds STORM_GAP{500};

std::atomic<int> delivered{0};

void CountSignal(int) { delivered.fetch_add(1); }

}  // namespace

SignalStorm::SignalStorm(pthread_t target) {
    struct sigaction action {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    // Installed before the sender starts and never restored: without a handler, SIGUSR1 ends the
    // process.
    sigaction(STORM_SIGNAL, &action, nullptr);
    sender = std::thread([this, target] {
        while (!stop.load()) {
            pthread_kill(target, STORM_SIGNAL);
            std::this_thread::sleep_for(STORM_GAP);
        }
    });
}

SignalStorm::~SignalStorm() {
    stop.store(true);
    // The target must remain a valid thread until this join returns.
    sender.join();
}

int SignalStorm::Delivered() { return delivered.load(); }

}  // namespace fault_test
