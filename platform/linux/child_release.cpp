#include "platform/linux/child_release.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/never_destroyed.h"

namespace platform {

namespace {

// The list, and while a fork is under way the pipe on which the child says
// that it has let go.
struct ReleasedDescriptors {
    std::mutex lock;
    std::vector<int> descriptors;
    int child_done[2] = {-1, -1};
};

ReleasedDescriptors& Released() {
    static NeverDestroyed<ReleasedDescriptors> released;
    return released.value;
}

void CloseIfOpen(int& descriptor) {
    if (descriptor >= 0) {
        close(descriptor);
        descriptor = -1;
    }
}

// The lock is held across fork(), so the child sees the list whole.
void BeforeFork() {
    ReleasedDescriptors& released = Released();
    released.lock.lock();
    if (!released.descriptors.empty() && pipe2(released.child_done, O_CLOEXEC) != 0) {
        released.child_done[0] = released.child_done[1] = -1;
    }
}

// fork() returns in the parent only once the child has let go of the
// locks: until then they would be the child's too. The read ends with the
// child's byte, or at once when no child was made.
void InParent() {
    ReleasedDescriptors& released = Released();
    CloseIfOpen(released.child_done[1]);
    if (released.child_done[0] >= 0) {
        char done = 0;
        while (read(released.child_done[0], &done, 1) < 0 && errno == EINTR) {
        }
    }
    CloseIfOpen(released.child_done[0]);
    released.lock.unlock();
}

void InChild() {
    ReleasedDescriptors& released = Released();
    int null_device = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (const int descriptor : released.descriptors) {
        if (null_device >= 0) {
            dup3(null_device, descriptor, O_CLOEXEC);
        }
    }
    CloseIfOpen(null_device);
    released.descriptors.clear();
    CloseIfOpen(released.child_done[0]);
    if (released.child_done[1] >= 0) {
        const char done = 1;
        (void)!write(released.child_done[1], &done, 1);
    }
    CloseIfOpen(released.child_done[1]);
    released.lock.unlock();
}

void InstallForkHandlers() {
    static std::once_flag installed;
    std::call_once(installed, [] { pthread_atfork(BeforeFork, InParent, InChild); });
}

}  // namespace

void ReleaseInForkedChild(int descriptor) {
    InstallForkHandlers();
    ReleasedDescriptors& released = Released();
    const std::lock_guard guard(released.lock);
    released.descriptors.push_back(descriptor);
}

void StopReleasingInForkedChild(int descriptor) {
    ReleasedDescriptors& released = Released();
    const std::lock_guard guard(released.lock);
    std::erase(released.descriptors, descriptor);
}

}  // namespace platform
