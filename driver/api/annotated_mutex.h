#pragma once

// A std::mutex that the thread-safety analysis sees, and its lock for one
// scope, through which condition waits go.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "api/thread_safety.h"

namespace tavro {

class CAPABILITY("mutex") Mutex {
private:
    friend class MutexLock;
    std::mutex native;
};

class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock(mutex.native) {}
    ~MutexLock() RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    // Waits on condition until done() holds, without the lock meanwhile.
    // done runs with the lock held.
    template <typename Predicate>
    void Wait(std::condition_variable& condition, Predicate done) {
        condition.wait(lock, done);
    }
    // The same for at most duration.
    template <typename Predicate>
    void WaitFor(std::condition_variable& condition, std::chrono::milliseconds duration, Predicate done) {
        condition.wait_for(lock, duration, done);
    }

private:
    std::unique_lock<std::mutex> lock;
};

}  // namespace tavro
