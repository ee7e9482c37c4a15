// The environment the program reads and hands to the programs it starts: changes over the
// process's own that never reach the C library's, blocks that are copies, and the program's file
// found in a block's PATH.
#include "platform/system/Environment.hpp"

#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace pemlark {
namespace {

constexpr const char* NAME = "PEMLARK_ENVIRONMENT_TEST";

class SystemEnvironment : public ::testing::Test {
protected:
    void SetUp() override { mPath = system::environmentValue("PATH"); }
    void TearDown() override {
        system::setEnvironmentValue(NAME, std::nullopt);
        system::setEnvironmentValue("PATH", mPath);
    }

private:
    std::optional<std::string> mPath;
};

TEST_F(SystemEnvironment, AChangeReachesTheProgramAndLaterBlocksButNotTheCLibrary) {
    ASSERT_EQ(std::getenv(NAME), nullptr);
    const system::EnvironmentBlock before = system::environmentBlock();
    system::setEnvironmentValue(NAME, "one");
    EXPECT_EQ(system::environmentValue(NAME), "one");
    EXPECT_EQ(system::environmentBlock().value(NAME), "one");
    EXPECT_EQ(std::getenv(NAME), nullptr) << "the C library's environment is left alone";
    EXPECT_EQ(before.value(NAME), std::nullopt) << "a block made earlier is a copy";

    // An empty value is a value; a second change replaces the first, once.
    system::setEnvironmentValue(NAME, "");
    EXPECT_EQ(system::environmentValue(NAME), "");
    system::setEnvironmentValue(NAME, "two");
    const system::EnvironmentBlock block = system::environmentBlock();
    int entries = 0;
    for (char* const* entry = block.entries(); *entry; ++entry)
        entries += std::string_view(*entry).starts_with(std::string(NAME) + "=");
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(block.value(NAME), "two");

    // The process's own variables show through, and a removal hides one.
    const char* processPath = std::getenv("PATH");
    ASSERT_NE(processPath, nullptr);
    EXPECT_EQ(system::environmentBlock().value("PATH"), processPath);
    system::setEnvironmentValue("PATH", std::nullopt);
    EXPECT_EQ(system::environmentValue("PATH"), std::nullopt);
    EXPECT_EQ(system::environmentBlock().value("PATH"), std::nullopt);
    EXPECT_NE(std::getenv("PATH"), nullptr);
}

TEST_F(SystemEnvironment, AProgramIsFoundInTheBlocksPathAsAnExecutableFile) {
    testing::TempDirectory first;
    testing::TempDirectory second;
    const auto tool = second.write("tool", "#!/bin/sh\n");
    ::chmod(tool.c_str(), 0755);
    (void)first.write("tool", "not executable");  // earlier on the path, but not runnable
    std::filesystem::create_directories(first.path() / "folder");
    const auto folderInSecond = second.write("folder", "#!/bin/sh\n");
    ::chmod(folderInSecond.c_str(), 0755);
    system::setEnvironmentValue("PATH", first.path().string() + ":" + second.path().string());
    const system::EnvironmentBlock block = system::environmentBlock();
    struct Case {
        const char* name;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {"tool", tool.string()},
        {"folder", folderInSecond.string()},  // a folder of that name is skipped
        {"missing", std::nullopt},
        {"", std::nullopt},
        {"/bin/sh", "/bin/sh"},  // a name with a slash is taken as it is
    };
    for (const Case& c : cases) EXPECT_EQ(block.findProgram(c.name), c.found) << c.name;
    // Without PATH the system's default path is searched.
    system::setEnvironmentValue("PATH", std::nullopt);
    EXPECT_EQ(system::environmentBlock().findProgram("sh"), "/bin/sh");
}

// Blocks made on one thread while another changes a variable each hold one of its values, whole.
TEST_F(SystemEnvironment, BlocksMadeWhileAnotherThreadChangesAVariableHoldOneOfItsValues) {
    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int i = 0; i < 2000; ++i)
            system::setEnvironmentValue(NAME, i % 2 ? std::optional<std::string_view>("odd") : std::nullopt);
        done = true;
    });
    int wrong = 0;
    while (!done) {
        const system::EnvironmentBlock block = system::environmentBlock();
        const std::optional<std::string_view> value = block.value(NAME);
        wrong += value && *value != "odd";
    }
    changer.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace pemlark
