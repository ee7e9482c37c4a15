// The launch: the memory budget and its console line, the cache reset switch, the default
// resources.
#include "tests/app/AppTestSupport.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"

#include <fstream>

namespace pemlark::apptest {
namespace {

using AppLaunchTest = AppFixture;

TEST_F(AppLaunchTest, TheBudgetIsAvailableMemoryLessTheReserveAndTheConsoleLineTruncates) {
    struct Case {
        uint64_t available;
        int64_t budget;
        const char* line;
    };
    // Each budget is the available bytes less 500,000,000, but not under 500,000,000: 700,000,000
    // would leave 200,000,000 and is raised. A megabyte is 1,000,000 bytes here, so 1,499,999,999
    // prints as 1499, not rounded to 1500.
    for (const Case& c : {Case{2'000'000'000, 1'500'000'000, "resource budget: 1500 MB\n"},
                          Case{1'999'999'999, 1'499'999'999, "resource budget: 1499 MB\n"},
                          Case{700'000'000, 500'000'000, "resource budget: 500 MB\n"},
                          Case{0, 500'000'000, "resource budget: 500 MB\n"}}) {
        SCOPED_TRACE(c.available);
        // Dropped first, so that the engine checked below can only come from this case's launch.
        app->engine.reset();
        EXPECT_EQ(launch(c.available), c.line);
        ASSERT_TRUE(app->engine);
        EXPECT_EQ(app->engine->resourceManager()->memoryLimitInBytes(), c.budget);
    }
}

TEST_F(AppLaunchTest, TheResetSwitchEmptiesTheCachesAndTemporaryFoldersOnceAndTurnsItselfOff) {
    // One file two folders down and one at the top of each root, so that a reset that misses
    // either level shows.
    const auto fill = [] {
        for (const std::filesystem::path& root : {FileIO::cachesDir(), FileIO::tempDir()}) {
            std::filesystem::create_directories(root / "a" / "b");
            std::ofstream(root / "a" / "b" / "file") << "x";
            std::ofstream(root / "top") << "y";
        }
    };
    fill();
    launch();
    for (const std::filesystem::path& root : {FileIO::cachesDir(), FileIO::tempDir()}) {
        SCOPED_TRACE(root);
        EXPECT_TRUE(std::filesystem::exists(root / "a" / "b" / "file")) << "the switch is off: nothing is touched";
        EXPECT_TRUE(std::filesystem::exists(root / "top"));
    }
    EXPECT_FALSE(ExternalSettings::Recovery::resetCache());

    // The first launch left the files in place, so they are not written again.
    ExternalSettings::Recovery::setResetCache(true);
    app->engine.reset();
    launch();
    EXPECT_FALSE(ExternalSettings::Recovery::resetCache());
    for (const std::filesystem::path& root : {FileIO::cachesDir(), FileIO::tempDir()}) {
        SCOPED_TRACE(root);
        // A missing root would also pass the two checks below, so its presence is required first.
        ASSERT_TRUE(std::filesystem::is_directory(root)) << "the folder itself stays";
        // The engine may have made its own folders again since; the files put there are gone.
        EXPECT_FALSE(std::filesystem::exists(root / "a"));
        EXPECT_FALSE(std::filesystem::exists(root / "top"));
    }
}

TEST_F(AppLaunchTest, TheDefaultProjectsAreOnDiskWhenTheLaunchReturns) {
    launch();
    // Nothing is waited for between the launch and this load, so a project written later would be
    // missed.
    library().loadProjects();
    const auto projects = library().projects.value().sortedProjects;
    // Stops the test on an empty list, where front() would be undefined.
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects.front()->name(), "Demo");
}

}  // namespace
}  // namespace pemlark::apptest
