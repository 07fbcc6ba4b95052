// The Linux claim across processes: who can hold it, who cannot block it,
// and that it ends with its holder, also when the holder forked.

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/claim.h"

namespace {

constexpr const char* CLAIM_NAME = "Claim_ZUVIdiz";
constexpr int CLAIM_TIMEOUT_MS = 200;
constexpr uid_t NOBODY = 65534;

// A claim directory of the test's own, as the install makes /run/tavro:
// root's, open to the pad's group only.
class ProcessClaimTest : public testing::Test {
protected:
    std::filesystem::path directory;

    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array, and from then on it
        // holds the real path.
        char pattern[] = "/tmp/tavro-claim-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        // mkdtemp creates the directory with mode 0700; this adds read and search for the group
        // and still nothing for others.
        ASSERT_EQ(chmod(pattern, 0750), 0);
        // Set before a test forks or acquires, so that children inherit the same directory.
        ASSERT_EQ(setenv("TAVRO_CLAIM_DIR", pattern, 1), 0);
    }

    void TearDown() override {
        unsetenv("TAVRO_CLAIM_DIR");
        std::filesystem::remove_all(directory);
    }
};

// A child that runs act, tells the parent through a pipe that it has, and
// waits until it is killed.
class Child {
public:
    // Returns once act has finished or the child has died, so a test can rely on what act did. If
    // the pipe cannot be made, act never runs and pid stays -1.
    explicit Child(const std::function<void()>& act) {
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            act();
            const char done = 1;
            (void)!write(ready[1], &done, 1);
            // The child never leaves the constructor, so it runs neither the rest of the test nor
            // its destructors, and what act opened stays open until the kill.
            for (;;) {
                pause();
            }
        }
        // Without this the parent would hold a write end itself, and the read below would never
        // see end of file if act calls _exit before the byte is written.
        close(ready[1]);
        char done = 0;
        (void)!read(ready[0], &done, 1);
        close(ready[0]);
    }
    ~Child() { Kill(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void Kill() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            // Waits until the child is gone, its descriptors closed with it, so that a test may
            // acquire straight after Kill.
            waitpid(pid, nullptr, 0);
            // Makes the destructor's Kill do nothing after an explicit one.
            pid = -1;
        }
    }

private:
    pid_t pid = -1;
};

void BecomeNobody() {
    // The group goes first: once setuid has given up root, setgid would be refused.
    if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0) {
        _exit(2);
    }
}

// The old claim's name in the abstract namespace, bound and kept.
void BindAbstractName() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The byte before the name stays zero, which marks an abstract address. Such names have no
    // terminator, so bind gets the exact length: 2 for the family, 1 for the zero and 13 for the
    // name, 16 in all.
    std::memcpy(address.sun_path + 1, CLAIM_NAME, std::strlen(CLAIM_NAME));
    const int socket_descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    bind(socket_descriptor, reinterpret_cast<const sockaddr*>(&address),
         static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + std::strlen(CLAIM_NAME)));
}

// What another user may try on the claim's file.
void LockClaimFile(const std::filesystem::path& directory) {
    const int file = open((directory / CLAIM_NAME).c_str(), O_RDONLY | O_CREAT, 0666);
    // LOCK_NB keeps the child from hanging on a held lock. The descriptor stays open, since
    // closing it would drop the lock.
    flock(file, LOCK_EX | LOCK_NB);
}

bool RunningAsRoot() { return geteuid() == 0; }

TEST_F(ProcessClaimTest, AnotherUserWithoutAccessCannotBlockTheClaim) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    // A lambda cannot capture a member by name, so it gets a local copy.
    const std::filesystem::path claim_directory = directory;
    Child squatter([claim_directory] {
        BecomeNobody();
        BindAbstractName();
        LockClaimFile(claim_directory);
    });
    platform::ProcessClaim claim;
    EXPECT_TRUE(claim.Acquire(CLAIM_NAME, CLAIM_TIMEOUT_MS));
}

TEST_F(ProcessClaimTest, OneHolderAtATimeAndTheClaimEndsWithAKilledHolder) {
    Child holder([] {
        // Static, so that it outlives the lambda and is still there while the child pauses.
        static platform::ProcessClaim held;
        if (!held.Acquire(CLAIM_NAME, CLAIM_TIMEOUT_MS)) {
            _exit(2);
        }
    });
    platform::ProcessClaim claim;
    // Also fails the test if the child could not acquire, as the claim would then be free.
    EXPECT_FALSE(claim.Acquire(CLAIM_NAME, CLAIM_TIMEOUT_MS));
    holder.Kill();
    EXPECT_TRUE(claim.Acquire(CLAIM_NAME, CLAIM_TIMEOUT_MS));
}

TEST_F(ProcessClaimTest, AForkedChildDoesNotKeepTheClaimOfItsParent) {
    platform::ProcessClaim claim;
    ASSERT_TRUE(claim.Acquire(CLAIM_NAME, CLAIM_TIMEOUT_MS));
    // The child does nothing but live on with copies of the parent's memory and descriptors,
    // through the Release below.
    Child forked([] {});
    claim.Release();
    platform::ProcessClaim next;
    EXPECT_TRUE(next.Acquire(CLAIM_NAME, CLAIM_TIMEOUT_MS));
}

TEST_F(ProcessClaimTest, AForkedChildLeavesTheParentsClaimHeld) {
    platform::ProcessClaim claim;
    ASSERT_TRUE(claim.Acquire(CLAIM_NAME, CLAIM_TIMEOUT_MS));
    Child forked([] {});
    forked.Kill();
    platform::ProcessClaim other;
    EXPECT_FALSE(other.Acquire(CLAIM_NAME, CLAIM_TIMEOUT_MS));
}

TEST_F(ProcessClaimTest, ADirectoryEveryUserMayWriteIsRefused) {
    // World-writable with the sticky bit, like /tmp: others could not delete the claim's file but
    // could create it first.
    ASSERT_EQ(chmod(directory.c_str(), 01777), 0);
    platform::ProcessClaim claim;
    EXPECT_FALSE(claim.Acquire(CLAIM_NAME, CLAIM_TIMEOUT_MS));
}

TEST_F(ProcessClaimTest, ALinkInPlaceOfTheClaimFileIsRefused) {
    ASSERT_EQ(symlink("/etc/passwd", (directory / CLAIM_NAME).c_str()), 0);
    platform::ProcessClaim claim;
    EXPECT_FALSE(claim.Acquire(CLAIM_NAME, CLAIM_TIMEOUT_MS));
}

}  // namespace
