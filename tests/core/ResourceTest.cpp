/*
 * Checks the rules that hold without loading anything: when a resource counts as changed or as a
 * placeholder, what a loader answers if it overrides only its type, and how the manager keeps
 * loaders and path resolvers. The resources, loaders and resolvers are made directly, and the
 * resolvers' paths are only compared, so they need not exist. Calls that must end the program run
 * as death tests in a child process, which leaves the test's own objects usable afterwards.
 */
#include "tests/testkit/BlobResource.hpp"

#include <gtest/gtest.h>

namespace pemlark::test {
namespace {

// A modification, then a write, then maybe another modification, each at its date: whatever the
// dates say (a wall clock set back or ahead between them), the resource has changed since it was
// persisted exactly when it was modified after the last write.
struct PersistenceCase {
    const char* label;
    double modified;
    // Without a value the resource has never been written, and it counts as changed whatever its
    // modification date.
    std::optional<double> persisted;
    // Set after the write when present, as the third step of the case.
    std::optional<double> modifiedAgain;
    bool changed;
    bool placeholder;
};

// The placeholder rows show that the persisted date decides, and only at exactly -1. With -1 then
// -0.999 the blob is no placeholder, while one persisted at -1 and modified at 7 still is. For the
// change, only the order counts: 20 then a write at 10 is unchanged, but 5, a write at 10, then 3
// is changed.
const PersistenceCase PERSISTENCE_CASES[] = {
    {"never persisted, old contents", 10, std::nullopt, std::nullopt, true, false},
    {"written at a date before its modification's", 20, 10, std::nullopt, false, false},
    {"written at the date of its modification", 10, 10, std::nullopt, false, false},
    {"written after its modification", 5, 10, std::nullopt, false, false},
    {"modified after the write", 5, 10, 20, true, false},
    {"modified after the write at the same date", 5, 10, 10, true, false},
    {"modified after the write, the clock set back", 5, 10, 3, true, false},
    {"placeholder date", -1, -1, std::nullopt, false, true},
    {"a placeholder modified", -1, -1, 7, true, true},
    {"a date near the placeholder's", -1, -0.999, std::nullopt, false, false},
    {"the epoch", 0, 0, std::nullopt, false, false},
};

TEST(Resource, ChangedSincePersistedAndPlaceholder) {
    for (const auto& c : PERSISTENCE_CASES) {
        SCOPED_TRACE(c.label);
        BlobResource blob(GUID("a"), BLOB_TYPE, 1, {});
        // The setters must run in this order, since it is the order of the calls, not the dates,
        // that the result rests on.
        blob.setLastModifiedDate(Date{c.modified});
        blob.setLastPersistedDate(c.persisted ? std::optional<Date>(Date{*c.persisted}) : std::nullopt);
        if (c.modifiedAgain) blob.setLastModifiedDate(Date{*c.modifiedAgain});
        EXPECT_EQ(blob.hasChangedSincePersisted(), c.changed);
        EXPECT_EQ(blob.isPlaceholder(), c.placeholder);
        // Clearing the persisted date must mark the blob as changed in every row, including those
        // that were unchanged a moment ago.
        blob.setLastPersistedDate(std::nullopt);
        EXPECT_TRUE(blob.hasChangedSincePersisted()) << "a failed write leaves it changed";
    }
}

// A loader that states only what it must.
class BareLoader final : public ResourceLoader {
public:
    [[nodiscard]] ResourceType type() const override { return ResourceType::brush; }
};

TEST(ResourceLoader, DefaultsAskForNothing) {
    BareLoader loader;
    const auto handle = blobHandle("x", 100, ResourceType::brush);
    EXPECT_EQ(loader.memoryResourcePool(), nullptr);
    EXPECT_EQ(loader.getSuggestedMemoryLimit(1'000'000), std::nullopt);
    // The handle asks for 100 bytes, but a loader that does not override this reserves none.
    EXPECT_EQ(loader.getRequiredMemory(*handle), 0);
    EXPECT_EQ(loader.getRequiredMemoryForLoading(*handle), 0);
    EXPECT_EQ(loader.getDependentResource(*handle), nullptr);
    EXPECT_EQ(loader.createPartial(handle, std::nullopt), std::nullopt);
    EXPECT_EQ(loader.createReloadingTask(handle, nullptr), nullptr);
    EXPECT_FALSE(loader.canSerialize());
    BlobResource blob(GUID("x"), ResourceType::brush, 1, {});
    EXPECT_FALSE(loader.serialize(blob));
    EXPECT_EQ(loader.deserialize({}), nullptr);
    EXPECT_FALSE(loader.unload(blob));  // the manager does the accounting
}

TEST(ResourceLoaderDeathTest, CreationDefaultsEndTheProgram) {
    BareLoader loader;
    const auto handle = blobHandle("x", 100, ResourceType::brush);
    std::vector<std::byte> data;
    // The last argument is a pattern looked for in what the dying child process prints, so a
    // change to the message breaks the test.
    EXPECT_DEATH((void)loader.create(data, *handle, nullptr, std::nullopt), "Does not apply to this resource type");
    EXPECT_DEATH((void)loader.createPlaceholder(*handle, std::nullopt),
                 "Placeholder creation not implemented for this resource type!");
}

// Answers for one id only.
class OneIdResolver final : public PersistentResourcePathResolver {
public:
    OneIdResolver(std::string id, std::filesystem::path path) : mId(std::move(id)), mPath(std::move(path)) {}
    // An empty answer means that this resolver does not know the id, and the manager goes on to
    // the next one.
    std::optional<std::filesystem::path> persistentReadPathForResource(const ResourceHandle& h) const override {
        if (h.id().text() != mId) return std::nullopt;
        // Reading and writing get different last parts, so a mix-up of the two calls would show in
        // the path.
        return mPath / "read";
    }
    std::optional<std::filesystem::path> persistentWritePathForResource(const ResourceHandle& h) const override {
        if (h.id().text() != mId) return std::nullopt;
        return mPath / "write";
    }

private:
    std::string mId;
    std::filesystem::path mPath;
};

// Both the first and the third resolver know "a", and the earlier one must win. For "b" the first
// gives no answer and the second is asked. Nobody knows "c", so the result stays empty.
TEST(ResourceManager, ResolversAnswerInTheOrderAdded) {
    auto manager = ResourceManager::make();
    manager->addResolver(std::make_shared<OneIdResolver>("a", "/first"));
    manager->addResolver(std::make_shared<OneIdResolver>("b", "/second"));
    manager->addResolver(std::make_shared<OneIdResolver>("a", "/third"));
    EXPECT_EQ(manager->persistentReadPath(*blobHandle("a")), std::filesystem::path("/first/read"));
    EXPECT_EQ(manager->persistentWritePath(*blobHandle("a")), std::filesystem::path("/first/write"));
    EXPECT_EQ(manager->persistentReadPath(*blobHandle("b")), std::filesystem::path("/second/read"));
    EXPECT_EQ(manager->persistentReadPath(*blobHandle("c")), std::nullopt);
}

TEST(ResourceManager, RegisteringTwiceKeepsTheSecondLoaderAndBothPools) {
    auto manager = ResourceManager::make();
    auto first = std::make_shared<BlobLoader>(ResourceType::brushCollection);
    // Only the first loader has a pool, so finding it in the list at the end shows that replacing
    // a loader does not drop the pool it brought.
    first->pool = std::make_shared<BlobPool>(ResourceType::brushCollection);
    auto second = std::make_shared<BlobLoader>(ResourceType::brushCollection);
    manager->registerLoader(first);
    manager->registerLoader(second);
    EXPECT_EQ(manager->getLoader(ResourceType::brushCollection), second);
    // Registering also gives the loader its way back to the manager.
    EXPECT_EQ(second->resourceManager(), manager);
    ASSERT_EQ(manager->memoryPools().size(), 1u);
    EXPECT_EQ(manager->memoryPools()[0], first->pool);
    // A type inside the table without a loader gives null, unlike the types outside it, which end
    // the program.
    EXPECT_EQ(manager->getLoader(ResourceType::brush), nullptr);
}

TEST(ResourceManagerDeathTest, TypesOutsideTheTableEndTheProgram) {
    // In this style the child starts the test program afresh instead of going on from a fork,
    // which is the sounder choice once other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto manager = ResourceManager::make();
    // 100 is the first value past the end of the table. The dots in the pattern match any
    // character, the printed dots among them.
    EXPECT_DEATH(manager->registerLoader(std::make_shared<BlobLoader>(ResourceType(100))), "outside 0...99");
    EXPECT_DEATH((void)manager->getLoader(ResourceType(255)), "outside 0...99");
}

}  // namespace
}  // namespace pemlark::test
