/*
 * Lets a test mount file systems without touching the machine's own mounts, by running that test
 * again in a child process with its own mount namespace. The parent forks and executes the same
 * binary filtered to the current test, and an environment mark tells the child that it is already
 * inside. The remaining helpers mount, fill and measure small file systems, and report failures
 * through GoogleTest.
 */
#include "tests/testkit/PrivateMounts.hpp"

#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::testkit {
namespace {

// Only the variable's presence counts, not its value; it stops the child from starting a child of
// its own.
constexpr const char* CHILD_MARK = "PEMLARK_TESTKIT_PRIVATE_MOUNTS";

}  // namespace

bool runsAsRoot() { return ::geteuid() == 0; }

bool inPrivateMounts() { return std::getenv(CHILD_MARK) != nullptr; }

// True only in the child, so the test's body runs there once. The parent gets false even after the
// child passed, and fails here if the child's status is not 0.
bool runsHereInPrivateMounts() {
    if (!runsAsRoot()) {
        // Under CI a test that did not run is no pass.
        if (test::runsUnderCi()) ADD_FAILURE() << "needs root for its mounts";
        else std::printf("skipped: needs root\n");
        return false;
    }
    if (inPrivateMounts()) return true;
    EXPECT_EQ(rerunCurrentTestInPrivateMounts(), 0);
    return false;
}

int rerunCurrentTestInPrivateMounts() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test) return -1;
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // One byte is held back because readlink writes no terminator; the zero fill supplies it.
    std::vector<char> self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0) return -1;
    // The child's environment: this one's with the mark, without a ctest shard's, under which
    // the child would take its one test for another shard's, run nothing and pass.
    std::vector<std::string> variables{std::string(CHILD_MARK) + "=1"};
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view entry(*variable);
        if (entry.starts_with("GTEST_TOTAL_SHARDS=") || entry.starts_with("GTEST_SHARD_INDEX=") ||
            entry.starts_with(std::string(CHILD_MARK) + "="))
            continue;
        variables.emplace_back(entry);
    }
    // These pointers reach into the strings of variables, which must not grow or change from here
    // on. Both lists are built before the fork because allocating in the child could deadlock on a
    // lock another thread held.
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        // Only system calls between fork and exec: the child has one thread, as unshare needs.
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(120);
        // A new namespace can inherit shared propagation, and then mounts made in the child would
        // also appear outside; making the whole tree private prevents that.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(121);
        char* const argv[] = {self.data(), const_cast<char*>(filter.c_str()), nullptr};
        ::execve(self.data(), argv, envp.data());
        ::_exit(122);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    // A normal exit passes its code through, including 120 to 122 from the setup steps above;
    // death by a signal gives 128 plus its number, so SIGKILL (9) becomes 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void mountTmpfs(const std::filesystem::path& folder, uint64_t bytes) {
    std::filesystem::create_directories(folder);
    const std::string options = "size=" + std::to_string(bytes);
    ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()), 0) << folder << ": " << std::strerror(errno);
}

// Takes two mounts because Linux ignores the read-only flag while creating a bind; the remount
// then applies it to this mount point alone.
void bindReadOnly(const std::filesystem::path& folder) {
    ASSERT_EQ(::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), 0) << folder << ": " << std::strerror(errno);
    ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
        << folder << ": " << std::strerror(errno);
}

void unmount(const std::filesystem::path& folder) {
    // Detaching lazily succeeds even while files in the folder are still open.
    ASSERT_EQ(::umount2(folder.c_str(), MNT_DETACH), 0) << folder << ": " << std::strerror(errno);
}

// Counts the blocks open to unprivileged users. A failed query also gives 0, which ends the loop
// in fillLeaving.
uint64_t freeBytes(const std::filesystem::path& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) return 0;
    return uint64_t(st.f_bavail) * st.f_frsize;
}

std::filesystem::path fillLeaving(const std::filesystem::path& folder, uint64_t leave) {
    const std::filesystem::path filler = folder / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << filler << ": " << std::strerror(errno);
    if (fd < 0) return filler;
    std::vector<char> block(4096, 'f');
    // Free space is measured again for each write, since it shrinks in whole blocks. With
    // 4096-byte blocks, 12288 free and 10000 to leave, the last write is 2288 bytes but takes a
    // block, so 8192 remain.
    while (freeBytes(folder) > leave) {
        const uint64_t over = freeBytes(folder) - leave;
        const size_t size = over < block.size() ? size_t(over) : block.size();
        if (::write(fd, block.data(), size) <= 0) break;
    }
    ::fsync(fd);
    ::close(fd);
    return filler;
}

void mountFullTmpfs(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& inside) {
    constexpr uint64_t SMALL_TMPFS_BYTES = 256 * 1024;
    mountTmpfs(folder, SMALL_TMPFS_BYTES);
    // The folders are made after mounting, which would hide earlier ones, and before filling,
    // while there is still room. Their paths are used as given, not joined to folder.
    for (const std::filesystem::path& made : inside) {
        std::error_code error;
        std::filesystem::create_directories(made, error);
        EXPECT_FALSE(error) << made << ": " << error.message();
    }
    (void)fillLeaving(folder, 0);
    EXPECT_EQ(freeBytes(folder), 0u) << folder;
}

}  // namespace pemlark::testkit
