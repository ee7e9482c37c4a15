#include "platform/foundation/AvailableMemory.hpp"

#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pemlark {
namespace {

using testing::TempDirectory;

constexpr const char* MEMINFO = "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    8000000 kB\n";
constexpr uint64_t MEM_AVAILABLE = 8000000ull * 1024;

// A fake /proc and /sys/fs/cgroup in a temporary folder, with MEMINFO as the system's figures.
struct FakeSystem {
    FakeSystem() { dir.write("proc/meminfo", MEMINFO); }
    MemorySources sources() const {
        return {dir.path() / "proc/self/cgroup", dir.path() / "cgroup", dir.path() / "proc/meminfo"};
    }
    // The process in the cgroup v2 group at the path, the memory controller on.
    void joinV2(const std::string& path) {
        dir.write("proc/self/cgroup", "0::" + path + "\n");
        dir.write("cgroup/cgroup.controllers", "memory\n");
    }
    // The v2 group's limit and usage (the group below the mount, "" for the mount itself).
    void limitV2(const std::string& group, const std::string& max, const std::string& current) {
        const std::string folder = group.empty() ? "cgroup/" : "cgroup/" + group + "/";
        dir.write(folder + "memory.max", max + "\n");
        dir.write(folder + "memory.current", current + "\n");
    }
    TempDirectory dir;
};

TEST(AvailableMemory, CgroupV2TakesTheTightestLimitOnThePath) {
    FakeSystem s;
    s.joinV2("/app.slice/run.scope");
    s.limitV2("app.slice", "3000000000", "1000000000");
    s.limitV2("app.slice/run.scope", "max", "400000000");
    EXPECT_EQ(availableMemory(s.sources()), 2000000000u);

    // A tighter limit lower down wins.
    s.dir.write("cgroup/app.slice/run.scope/memory.max", "500000000\n");
    EXPECT_EQ(availableMemory(s.sources()), 100000000u);
}

TEST(AvailableMemory, UsageAtOrAboveTheLimitLeavesNothing) {
    FakeSystem s;
    s.joinV2("/box");
    s.limitV2("box", "1000", "5000");
    EXPECT_EQ(availableMemory(s.sources()), 0u);
}

TEST(AvailableMemory, LimitIsCappedByTheSystemsAvailableMemory) {
    FakeSystem s;
    s.joinV2("/big");
    s.limitV2("big", "64000000000000", "0");
    EXPECT_EQ(availableMemory(s.sources()), MEM_AVAILABLE);
}

TEST(AvailableMemory, CgroupV1HybridLayout) {
    FakeSystem s;
    s.dir.write("proc/self/cgroup", "4:memory:/jobs/42\n3:cpu,cpuacct:/\n0::/\n");
    s.dir.write("cgroup/unified/cgroup.controllers", "\n");
    s.dir.write("cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");  // no limit
    s.dir.write("cgroup/memory/jobs/42/memory.limit_in_bytes", "2000000\n");
    s.dir.write("cgroup/memory/jobs/42/memory.usage_in_bytes", "500000\n");
    EXPECT_EQ(availableMemory(s.sources()), 1500000u);

    // Without any limit the system's figure stands.
    s.dir.write("cgroup/memory/jobs/42/memory.limit_in_bytes", "9223372036854771712\n");
    EXPECT_EQ(availableMemory(s.sources()), MEM_AVAILABLE);
}

TEST(AvailableMemory, InvisibleCgroupPathIsReadAtTheMount) {
    FakeSystem s;
    s.joinV2("/../../elsewhere");
    s.limitV2("", "7000", "2000");
    EXPECT_EQ(availableMemory(s.sources()), 5000u);
}

TEST(AvailableMemory, FallsBackToMeminfoAndThenToZero) {
    FakeSystem s;
    EXPECT_EQ(availableMemory(s.sources()), MEM_AVAILABLE);  // no cgroup file at all

    s.dir.write("proc/meminfo", "MemTotal: 100 kB\nMemFree: 7 kB\n");
    EXPECT_EQ(availableMemory(s.sources()), 7u * 1024);  // kernels without MemAvailable

    s.dir.write("proc/meminfo", "garbage\nMemAvailable: lots kB\n");
    s.dir.write("proc/self/cgroup", "not a cgroup line\n");
    EXPECT_EQ(availableMemory(s.sources()), 0u);
}

TEST(AvailableMemory, LiveSystemReportsSomething) { EXPECT_GT(availableMemory(), 0u); }

}  // namespace
}  // namespace pemlark
