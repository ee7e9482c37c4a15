#include "tests/testkit/EngineTestSupport.hpp"

#include "engine/core/Theme+Current.hpp"
#include "engine/core/UIGlobals.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "platform/foundation/ProcessTemporaryFolder.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/UserFolders.hpp"

#include <chrono>

#include <cstdlib>
#include <optional>

namespace pemlark::test {
namespace {

std::optional<TempDir>& rootDir() {
    static std::optional<TempDir> dir;
    return dir;
}

bool isInside(const std::filesystem::path& path, const std::filesystem::path& root) {
    const std::filesystem::path relative = path.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

// Points the documents folder, the user's data folder (the preferences file), the cache, config
// and temporary folders into the temporary folder.
class FoldersEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        rootDir().emplace();
        pointUserFoldersInto(rootDir()->path());
    }
    void TearDown() override { rootDir().reset(); }
};

// gtest owns the environment.
[[maybe_unused]] ::testing::Environment* const FOLDERS_ENVIRONMENT =
    ::testing::AddGlobalTestEnvironment(new FoldersEnvironment);

// Empties folder but for the folders on the way to keep, which are emptied the same way.
void emptyAllBut(const std::filesystem::path& folder, const std::filesystem::path& keep) {
    std::error_code ec;
    for (const std::filesystem::path& entry : FileIO::getURLs(folder)) {
        if (entry == keep) continue;
        if (isInside(keep, entry)) emptyAllBut(entry, keep);
        else std::filesystem::remove_all(entry, ec);
    }
}

void emptyFolders() {
    std::error_code ec;
    for (const std::filesystem::path& folder : {FileIO::appSupportDir(), FileIO::cachesDir(), rootDir()->path() / "config"})
        std::filesystem::remove_all(folder, ec);
    // The process's temporary and work folders stay, locked: a folder made again in their place
    // would be anybody's left-over to the programs a test starts. The work folders of the programs
    // that ended beside it go.
    const std::filesystem::path& work = FileIO::workDir();
    if (isInside(work, FileIO::documentsDir())) {
        emptyAllBut(FileIO::documentsDir(), work);
        (void)ProcessTemporaryFolder::removeAbandoned(work.parent_path());
    } else {
        std::filesystem::remove_all(FileIO::documentsDir(), ec);
    }
    for (const std::filesystem::path& entry : FileIO::getURLs(work)) std::filesystem::remove_all(entry, ec);
    for (const std::filesystem::path& entry : FileIO::getURLs(FileIO::tempDir())) std::filesystem::remove_all(entry, ec);
}

}  // namespace

const std::filesystem::path& engineTestRoot() { return rootDir()->path(); }

bool finishThumbnailRefresh(const Engine& engine) {
    const std::shared_ptr<ThumbnailManager>& thumbnails = engine.thumbnailManager();
    if (!thumbnails) return true;
    return testkit::drainUntil([&] { return thumbnails->activeThumbnailRefreshTask.isDone(); }, std::chrono::seconds(30));
}

void EngineFixture::SetUp() {
    // Never touch the user's own folders.
    ASSERT_TRUE(isInside(FileIO::documentsDir(), engineTestRoot())) << FileIO::documentsDir();
    ASSERT_TRUE(isInside(FileIO::appSupportDir(), engineTestRoot())) << FileIO::appSupportDir();
    ASSERT_TRUE(isInside(FileIO::cachesDir(), engineTestRoot())) << FileIO::cachesDir();
    ASSERT_TRUE(isInside(FileIO::tempDir(), engineTestRoot())) << FileIO::tempDir();
    ASSERT_TRUE(isInside(Preferences::fileURL(), engineTestRoot())) << Preferences::fileURL();
    emptyFolders();
    setCurrentTheme(Theme::dark);
    UIGlobals::setTouchMajorRadiusLimit(std::nullopt);
    engine = Engine::make();
}

void EngineFixture::TearDown() {
    if (engine) EXPECT_TRUE(finishThumbnailRefresh(*engine)) << "a thumbnail refresh did not end";
    engine.reset();
    emptyFolders();
}

}  // namespace pemlark::test
