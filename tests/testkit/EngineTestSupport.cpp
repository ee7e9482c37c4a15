#include "tests/testkit/EngineTestSupport.hpp"

#include "engine/core/Theme+Current.hpp"
#include "engine/core/UIGlobals.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "tests/testkit/MainQueue.hpp"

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
        const std::filesystem::path& root = rootDir()->path();
        ::setenv("PEMLARK_DOCUMENTS_DIR", (root / "Documents").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        std::filesystem::create_directories(root / "tmp");
        ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    }
    void TearDown() override { rootDir().reset(); }
};

// gtest owns the environment.
[[maybe_unused]] ::testing::Environment* const FOLDERS_ENVIRONMENT =
    ::testing::AddGlobalTestEnvironment(new FoldersEnvironment);

void emptyFolders() {
    std::error_code ec;
    for (const std::filesystem::path& folder : {FileIO::documentsDir(), FileIO::appSupportDir(), FileIO::cachesDir(),
                                                FileIO::tempDir(), rootDir()->path() / "config"})
        std::filesystem::remove_all(folder, ec);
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
