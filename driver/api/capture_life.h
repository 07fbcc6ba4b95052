#pragma once

// A capture's life. Each capture has a generation; it is active from the
// pad's acceptance of its start until someone ends it, and its loop runs on
// the thread that started it until the loop has delivered the last of it. A
// new capture begins only once the last one's loop has finished.
//
// Whether a capture is active may be read by anyone without a lock; the
// owner serialises everything else.

#include <atomic>
#include <cstdint>
#include <thread>

namespace tavro {

class CaptureLife {
public:
    // The pad accepted a start: the capture begins, its loop on the calling
    // thread. Returns its generation.
    uint64_t Begin();
    // The capture's loop reads no more; it may still be delivering.
    void End() { active.store(false); }
    bool Active() const { return active.load(); }
    bool IsCurrent(uint64_t generation) const { return Active() && current_generation == generation; }
    // The active capture's generation; 0 when none is active.
    uint64_t ActiveGeneration() const { return Active() ? current_generation : 0; }

    bool LoopRunning() const { return loop_running; }
    // The generation of the capture whose loop runs or ran last.
    uint64_t LoopGeneration() const { return current_generation; }
    // Whether the calling thread runs the loop (it is inside the callback).
    bool OnLoopThread() const { return loop_running && loop_thread == std::this_thread::get_id(); }
    void LoopFinished();

private:
    uint64_t current_generation = 0;
    std::atomic<bool> active{false};
    bool loop_running = false;
    std::thread::id loop_thread;
};

}  // namespace tavro
