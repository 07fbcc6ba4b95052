// The claim is an flock() on a lock file named after the claim, in a
// directory that only the pad's users may reach: /run/tavro, which the
// install makes (tmpfiles.d) owned by root and open to the group the pad's
// device belongs to, with the claim's file in it. A process that cannot
// open that file cannot hold, block or swap the claim; the kernel drops the
// lock when the file's last descriptor closes, including when the holder
// dies. TAVRO_CLAIM_DIR names another directory (tests, an install
// elsewhere); a directory that every user may write is refused, since
// anyone could plant the file there.
//
// A child made by fork() shares the parent's lock; the child's copy is
// pointed at /dev/null as it starts (see child_release.h), so that the lock
// ends with the parent's Release or exit.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/claim.h"
#include "platform/linux/child_release.h"

namespace platform {

namespace {

constexpr const char* CLAIM_DIRECTORY = "/run/tavro";
constexpr const char* CLAIM_DIRECTORY_VARIABLE = "TAVRO_CLAIM_DIR";
constexpr auto CLAIM_RETRY_PAUSE = std::chrono::milliseconds(5);
constexpr mode_t CLAIM_FILE_MODE = 0660;

std::string ClaimDirectory() {
    const char* directory = secure_getenv(CLAIM_DIRECTORY_VARIABLE);
    return directory != nullptr && *directory != '\0' ? directory : CLAIM_DIRECTORY;
}

// The claim's lock file, opened (made when the directory lets this process
// write it), or -1. Neither the directory nor the file may be a link.
int OpenClaimFile(const char* name) {
    const int directory = open(ClaimDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0) {
        return -1;
    }
    struct stat directory_status {};
    int descriptor = -1;
    if (fstat(directory, &directory_status) == 0 && (directory_status.st_mode & S_IWOTH) == 0) {
        descriptor = openat(directory, name, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, CLAIM_FILE_MODE);
    }
    close(directory);
    struct stat file_status {};
    if (descriptor >= 0 && (fstat(descriptor, &file_status) != 0 || !S_ISREG(file_status.st_mode))) {
        close(descriptor);
        descriptor = -1;
    }
    return descriptor;
}

}  // namespace

ProcessClaim::~ProcessClaim() { Release(); }

bool ProcessClaim::Acquire(const char* name, int timeout_ms) {
    if (Held()) {
        return true;
    }
    const int descriptor = OpenClaimFile(name);
    if (descriptor < 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            close(descriptor);
            return false;
        }
        std::this_thread::sleep_for(CLAIM_RETRY_PAUSE);
    }
    ReleaseInForkedChild(descriptor);
    handle = descriptor;
    return true;
}

void ProcessClaim::Release() {
    if (!Held()) {
        return;
    }
    StopReleasingInForkedChild(static_cast<int>(handle));
    close(static_cast<int>(handle));
    handle = NO_CLAIM_HANDLE;
}

bool ProcessClaim::Held() const { return handle != NO_CLAIM_HANDLE; }

}  // namespace platform
