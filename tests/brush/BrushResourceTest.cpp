// Brushes and collections through a real resource manager: loading, placeholders and saving.
#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestJson.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

namespace pemlark::brush_resource_test {
namespace {

namespace fs = std::filesystem;

// Every brush and collection is the file named by its id in one folder.
class BrushFolderResolver final : public PersistentResourcePathResolver {
public:
    explicit BrushFolderResolver(fs::path folder) : mFolder(std::move(folder)) {}
    // Gives a path only if the file exists, so a missing resource reads as not found; an id with
    // no file name becomes an empty path and ends the same way.
    [[nodiscard]] std::optional<fs::path> persistentReadPathForResource(const ResourceHandle& handle) const override {
        const fs::path path = persistentWritePathForResource(handle).value_or(fs::path());
        return !path.empty() && fs::exists(path) ? std::optional(path) : std::nullopt;
    }
    [[nodiscard]] std::optional<fs::path> persistentWritePathForResource(const ResourceHandle& handle) const override {
        auto name = FileIO::fileNameForId(handle.id().text());
        return name ? std::optional(mFolder / *name) : std::nullopt;
    }

private:
    fs::path mFolder;
};

struct BrushManagerFixture {
    testing::TempDirectory dir;
    std::shared_ptr<ResourceManager> manager;

    BrushManagerFixture() {
        (void)dispatch::drainMainQueue();
        manager = ResourceManager::make();
        // A fixed answer of 2^40 bytes, 1 TiB, keeps the tests independent of the machine's free
        // memory. The cast comes first because shifting a plain int by 40 is undefined.
        manager->setAvailableMemoryQuery([] { return uint64_t(1) << 40; });
        manager->registerLoader(std::make_shared<BrushSettingsLoader>());
        manager->registerLoader(std::make_shared<BrushCollectionLoader>());
        manager->addResolver(std::make_shared<BrushFolderResolver>(dir.path()));
    }
    // The order matters: saves finish and queued work runs while the manager exists, then the
    // manager goes, and the folder goes last, since dir is declared first and members are
    // destroyed in reverse.
    ~BrushManagerFixture() {
        manager->waitForAllResourceSaveTasks();
        testkit::drainAll();
        manager.reset();
    }
    std::string text(const std::string& id) const { return FileIO::readTextFile(dir.path() / id).value_or(""); }
    void save() const {
        // Saving runs in tasks, so the files can be relied on only after the wait.
        manager->saveLoadedResources();
        manager->waitForAllResourceSaveTasks();
    }
};

TEST(BrushResources, DamagedFilesStandAsPlaceholdersAndStayUntilTheUserChangesThem) {
    BrushManagerFixture f;
    const std::string newerBrush = R"({"v":4,"id":"B","name":"From a newer version"})";
    const std::string badCollection = R"({"v":1,"id":"C","name":"Mine","brushes":[1]})";
    f.dir.write("B", newerBrush);
    f.dir.write("C", badCollection);

    auto brush = std::dynamic_pointer_cast<BrushSettingsContainer>(
        f.manager->getAndCapture(std::make_shared<BrushSettingsHandle>(GUID("B")), false));
    auto collection = std::dynamic_pointer_cast<BrushCollection>(
        f.manager->getAndCapture(std::make_shared<BrushCollectionHandle>(GUID("C")), false));
    ASSERT_TRUE(brush && collection);
    EXPECT_EQ(brush->settingsValue().name, "Unnamed");
    EXPECT_EQ(collection->name().value(), "Corrupted Brush Collection");
    // Neither resource was changed, so this save must leave both files byte for byte as they were,
    // or the contents that could not be loaded would be lost.
    f.save();
    EXPECT_EQ(f.text("B"), newerBrush);
    EXPECT_EQ(f.text("C"), badCollection);

    collection->name().set("Renamed");
    collection->setLastModifiedDate(Date::now());
    f.save();
    EXPECT_EQ(f.text("B"), newerBrush);
    // The placeholder had no brushes, so the damaged list [1] gives way to an empty one once the
    // user's change is saved.
    EXPECT_EQ(test::parsed(f.text("C")).dump(), R"({"v":1,"id":"C","name":"Renamed","brushes":[]})");
    // Each getAndCapture is paired with a release, before the fixture tears down the manager.
    f.manager->release(*brush);
    f.manager->release(*collection);
}

TEST(BrushResources, ChangedBrushesAreWrittenAndReadBack) {
    BrushManagerFixture f;
    f.dir.write("B", R"({"v":3,"id":"B","name":"Ink","dualBrushSettings":{"name":"Dual"}})");
    auto brush = std::dynamic_pointer_cast<BrushSettingsContainer>(
        f.manager->getAndCapture(std::make_shared<BrushSettingsHandle>(GUID("B")), false));
    ASSERT_TRUE(brush);
    EXPECT_TRUE(brush->hasDualBrushSettings());
    // Loading must not count as a change, or a save would rewrite files nobody edited.
    EXPECT_FALSE(brush->hasChangedSincePersisted());
    brush->settings()->update([](BrushSettings& s) { s.spacing = 0.5f; });
    brush->setLastModifiedDate(Date::now());
    f.save();
    EXPECT_FALSE(brush->hasChangedSincePersisted());
    const json::Value stored = test::parsed(f.text("B"));
    // 0.5 is exact in binary, so the float setting equals the double read from JSON; a value such
    // as 0.1 would differ between the two types.
    EXPECT_EQ(*stored.find("spacing"), json::Value(0.5));
    EXPECT_EQ(*stored.find("dualBrushSettings")->find("name"), json::Value("Dual"));
    f.manager->release(*brush);
}

}  // namespace
}  // namespace pemlark::brush_resource_test
