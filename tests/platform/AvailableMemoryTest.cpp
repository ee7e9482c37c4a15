#include "platform/foundation/AvailableMemory.hpp"

#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using testing::TempDirectory;

constexpr const char* MEMINFO = "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    8000000 kB\n";
constexpr uint64_t MEM_AVAILABLE = 8000000ull * 1024;

// A fake /proc and /sys/fs/cgroup in a temporary folder.
struct FakeSystem {
    TempDirectory dir;
    MemorySources sources() const {
        return {dir.path() / "proc/self/cgroup", dir.path() / "cgroup", dir.path() / "proc/meminfo"};
    }
};

TEST(AvailableMemory, CgroupV2TakesTheTightestLimitOnThePath) {
    FakeSystem s;
    s.dir.write("proc/meminfo", MEMINFO);
    s.dir.write("proc/self/cgroup", "0::/app.slice/run.scope\n");
    s.dir.write("cgroup/cgroup.controllers", "memory\n");
    s.dir.write("cgroup/app.slice/memory.max", "3000000000\n");
    s.dir.write("cgroup/app.slice/memory.current", "1000000000\n");
    s.dir.write("cgroup/app.slice/run.scope/memory.max", "max\n");
    s.dir.write("cgroup/app.slice/run.scope/memory.current", "400000000\n");
    EXPECT_EQ(availableMemory(s.sources()), 2000000000u);

    // A tighter limit lower down wins.
    s.dir.write("cgroup/app.slice/run.scope/memory.max", "500000000\n");
    EXPECT_EQ(availableMemory(s.sources()), 100000000u);
}

TEST(AvailableMemory, UsageAtOrAboveTheLimitLeavesNothing) {
    FakeSystem s;
    s.dir.write("proc/meminfo", MEMINFO);
    s.dir.write("proc/self/cgroup", "0::/box\n");
    s.dir.write("cgroup/cgroup.controllers", "memory\n");
    s.dir.write("cgroup/box/memory.max", "1000\n");
    s.dir.write("cgroup/box/memory.current", "5000\n");
    EXPECT_EQ(availableMemory(s.sources()), 0u);
}

TEST(AvailableMemory, LimitIsCappedByTheSystemsAvailableMemory) {
    FakeSystem s;
    s.dir.write("proc/meminfo", MEMINFO);
    s.dir.write("proc/self/cgroup", "0::/big\n");
    s.dir.write("cgroup/cgroup.controllers", "memory\n");
    s.dir.write("cgroup/big/memory.max", "64000000000000\n");
    s.dir.write("cgroup/big/memory.current", "0\n");
    EXPECT_EQ(availableMemory(s.sources()), MEM_AVAILABLE);
}

TEST(AvailableMemory, CgroupV1HybridLayout) {
    FakeSystem s;
    s.dir.write("proc/meminfo", MEMINFO);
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
    s.dir.write("proc/meminfo", MEMINFO);
    s.dir.write("proc/self/cgroup", "0::/../../elsewhere\n");
    s.dir.write("cgroup/cgroup.controllers", "memory\n");
    s.dir.write("cgroup/memory.max", "7000\n");
    s.dir.write("cgroup/memory.current", "2000\n");
    EXPECT_EQ(availableMemory(s.sources()), 5000u);
}

TEST(AvailableMemory, FallsBackToMeminfoAndThenToZero) {
    FakeSystem s;
    s.dir.write("proc/meminfo", MEMINFO);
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
