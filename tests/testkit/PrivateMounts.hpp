#pragma once
// Real faults of the disk for tests that run as root: a test program runs one of its own tests
// again in a child with a mount namespace of its own, where that test mounts a small tmpfs (a disk
// that fills up) or binds a folder read-only; the mounts vanish with the child. Without root the
// tests say "skipped: needs root" and the seam's cases (FaultyFileSystem) still run.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pemlark::testkit {

[[nodiscard]] bool runsAsRoot();
// Whether this process is such a child.
[[nodiscard]] bool inPrivateMounts();
// Runs the current test again in a child with private mounts and gives its exit status (0: the
// test passed there); -1 when the child could not be made.
[[nodiscard]] int rerunCurrentTestInPrivateMounts();
// The opening of a test of real mounts: true in the child with private mounts, where the test goes
// on; false elsewhere, once "skipped: needs root" is printed (a failure under CI) or the test has
// run in such a child (its failure failing this test too).
[[nodiscard]] bool runsHereInPrivateMounts();

// In a child with private mounts only. Each fails the calling test (through gtest) when the
// system refuses.
void mountTmpfs(const std::filesystem::path& folder, uint64_t bytes);
void bindReadOnly(const std::filesystem::path& folder);
void unmount(const std::filesystem::path& folder);
// Fills the volume of folder until at most `leave` bytes are free; gives the file that fills it.
std::filesystem::path fillLeaving(const std::filesystem::path& folder, uint64_t leave);
// A small tmpfs mounted at folder, the folders inside it made again on it (a process's own folders
// that the mount hides), then filled: a disk in memory that has filled up, as a small /tmp does.
void mountFullTmpfs(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& inside = {});
[[nodiscard]] uint64_t freeBytes(const std::filesystem::path& folder);

}  // namespace pemlark::testkit
