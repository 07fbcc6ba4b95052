/*
 * Starts a capture under the next generation, from 1 up, and later marks its loop finished,
 * leaving active alone.
 */
#include "api/capture_life.h"

namespace tavro {

uint64_t CaptureLife::Begin() {
    ++current_generation;
    loop_running = true;
    loop_thread = std::this_thread::get_id();
    active.store(true);
    return current_generation;
}

void CaptureLife::LoopFinished() {
    loop_running = false;
    loop_thread = std::thread::id();
}

}  // namespace tavro
