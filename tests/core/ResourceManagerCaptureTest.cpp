/*
 * Follows resources through the manager: filed with one capture, captured again, released, and
 * after the last release unloaded, cached or destroyed as their policy says. Captured entries have
 * a count and cached entries a date; an empty optional from either query means that the id is not
 * on that side. Inserting, reserving memory and the release that hands back its tasks run under a
 * MapLock held by the caller. Unloading may go on in tasks, so tests wait for these before they
 * look at the outcome.
 */
#include "tests/testkit/BlobResource.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace pemlark::test {
namespace {

// The id doubles as the content, while size is merely the number reported for memory accounting:
// blob "a" holds one byte and counts as 100.
std::shared_ptr<BlobResource> blob(std::string_view id, int64_t size = 100, ResourceType type = BLOB_TYPE,
                                   ResourceReleasePolicy policy = ResourceReleasePolicy::cache) {
    auto resource = std::make_shared<BlobResource>(GUID(std::string(id)), type, size, bytesOf(id));
    resource->setReleasePolicy(policy);
    resource->setLastPersistedDate(Date::now());  // unchanged: unloading writes nothing
    return resource;
}

// Not a blob: for the class check of getAutoreleased.
class OtherResource final : public Resource {
public:
    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] ResourceType type() const override { return BLOB_TYPE; }
    [[nodiscard]] ResourceReleasePolicy releasePolicy() const override { return ResourceReleasePolicy::cache; }
    void setReleasePolicy(ResourceReleasePolicy) override {}
    [[nodiscard]] Date lastModifiedDate() const override { return {}; }
    [[nodiscard]] std::optional<Date> lastPersistedDate() const override { return Date{}; }
    void setLastPersistedDate(std::optional<Date>) override {}
    [[nodiscard]] uint64_t modificationCount() const override { return 0; }
    [[nodiscard]] std::optional<uint64_t> persistedModificationCount() const override { return 0; }
    [[nodiscard]] int64_t sizeInBytes() const override { return 0; }
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override { return blobHandle("other"); }

private:
    GUID mId{"other"};
};

struct CaptureTest : ::testing::Test {
    ManagerFixture f;
    // Declared after the fixture because members are initialised in this order, and the reference
    // needs a manager that already exists.
    ResourceManager& m = *f.manager;

    // Leaves the resource with a capture count of 1, so the test owes one release before the
    // policy takes effect.
    void add(const std::shared_ptr<Resource>& resource) {
        ResourceManager::MapLock lock(m);
        m.insertAndCaptureAssumingLock(lock, resource);
    }
    // Inserting a resource does not count its memory, so tests that check the usage reserve it
    // themselves.
    void reserve(int64_t bytes, ResourceType type = BLOB_TYPE) {
        ResourceManager::MapLock lock(m);
        (void)m.reserveMemory(bytes, 0, type, true, {});
    }
};

TEST_F(CaptureTest, CachedResourceMovesBetweenTheMaps) {
    auto a = blob("a");
    add(a);
    EXPECT_EQ(m.captureCount(a->id()), 1u);
    EXPECT_EQ(m.cachedDate(a->id()), std::nullopt);

    m.release(*a);  // policy cache
    EXPECT_EQ(m.captureCount(a->id()), std::nullopt);
    const std::optional<Date> first = m.cachedDate(a->id());
    ASSERT_TRUE(first);

    // Capturing a cached resource takes it out of the cache: the date disappears and the count
    // starts again at 1, with the same object.
    m.capture(*a);
    EXPECT_EQ(m.captureCount(a->id()), 1u);
    EXPECT_EQ(m.cachedDate(a->id()), std::nullopt);
    EXPECT_EQ(m.getCapturedResource(a->id()), a);

    m.release(*a);
    ASSERT_TRUE(m.cachedDate(a->id()));
    // Not strictly greater, because both releases may fall on the same clock reading.
    EXPECT_GE(*m.cachedDate(a->id()), *first);  // dated anew
    EXPECT_TRUE(m.isResourceLoaded(*a->getHandle()));
}

TEST_F(CaptureTest, CountsCapturesByIdWhateverTheHandle) {
    auto a = blob("a");
    add(a);
    m.capture(*a);
    m.capture(*blobHandle("a", 1, ResourceType::videoClip));  // another type, the same entry
    // One capture from the insertion and two from the calls above make 3. The releases by handle
    // and by pointer draw on the same count and bring it back to 1.
    EXPECT_EQ(m.captureCount(a->id()), 3u);
    m.release(*blobHandle("a"));
    m.release(std::shared_ptr<Resource>(a));
    EXPECT_EQ(m.captureCount(a->id()), 1u);
    m.release(std::shared_ptr<Resource>());  // nothing
    EXPECT_EQ(m.captureCount(a->id()), 1u);
}

// Three ways to leave after the last capture: unload goes through a task and the loader and frees
// the memory, cache keeps both the resource and its 300 bytes, and destroyImmediate frees
// everything within the release, without task or loader.
TEST_F(CaptureTest, LastReleaseFollowsThePolicy) {
    struct Case {
        const char* label;
        ResourceReleasePolicy policy;
        bool tasks;       // the release started an unloading task
        bool loaded;      // still loaded afterwards
        int64_t usage;    // of the 300 bytes reserved for it
        int loaderCalls;  // unload() of the loader
    };
    const Case cases[] = {
        {"unload", ResourceReleasePolicy::unload, true, false, 0, 1},
        {"cache", ResourceReleasePolicy::cache, false, true, 300, 0},
        {"destroy immediately", ResourceReleasePolicy::destroyImmediate, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A manager and loader for each case, so that usage and call counts start from zero.
        ManagerFixture g;
        auto a = blob("a", 300, BLOB_TYPE, c.policy);
        {
            ResourceManager::MapLock lock(*g.manager);
            (void)g.manager->reserveMemory(300, 0, BLOB_TYPE, true, {});
            g.manager->insertAndCaptureAssumingLock(lock, a);
        }
        // Declared outside the locked block, so that the tasks are waited for after the lock is
        // given up and a task that needs the map can get it.
        ResourceManager::Tasks tasks;
        {
            ResourceManager::MapLock lock(*g.manager);
            tasks = g.manager->releaseAssumingResourceMapLock(lock, a->id());
        }
        EXPECT_EQ(!tasks.empty(), c.tasks);
        for (const auto& t : tasks) t->wait();
        g.manager->waitForAllResourceSaveTasks();
        EXPECT_EQ(g.manager->isResourceLoaded(*a->getHandle()), c.loaded);
        EXPECT_EQ(g.manager->memoryUsage(), c.usage);
        EXPECT_EQ(g.manager->memoryUsage(BLOB_TYPE), c.usage);
        EXPECT_EQ(g.loader->unloadCalls.load(), c.loaderCalls);
        EXPECT_EQ(g.loader->serializeCalls.load(), 0);  // unchanged, or dropped without a write
    }
}

// The release subtracts what the resource reports as its size, not what was reserved: 1000 - 700
// leaves 300, in the total and for the type.
TEST_F(CaptureTest, DestroyImmediateSubtractsTheSizeAtTheRelease) {
    reserve(1000);
    auto a = blob("a", 700, BLOB_TYPE, ResourceReleasePolicy::destroyImmediate);
    add(a);
    m.release(*a);
    EXPECT_EQ(m.memoryUsage(), 300);
    EXPECT_EQ(m.memoryUsage(BLOB_TYPE), 300);
}

TEST_F(CaptureTest, WithoutLoadingTaskSkipsResourcesBeingFilled) {
    // The loader is set to hand out the resource before its content is there, and the gate holds
    // back the filling until the test opens it.
    ManagerFixture g([](BlobLoader& l) {
        l.partial = true;
        l.fillGate = std::make_shared<Gate>();
    });
    // Written before the load, since this text is what the resource is expected to contain once
    // filled.
    writeText(g.file("p"), "filled");
    const auto h = blobHandle("p");
    std::shared_ptr<Resource> r = g.manager->getAndCapture(h, true);  // partial, filling
    ASSERT_TRUE(r);
    EXPECT_TRUE(g.manager->isResourceLoaded(*h));
    // Being loaded means that there is an entry, not that its content is complete. This variant
    // therefore returns null while the loading task exists, and captures nothing.
    EXPECT_EQ(g.manager->getAndCaptureLoadedResourceWithoutLoadingTask(*h), nullptr);
    EXPECT_EQ(g.manager->captureCount(h->id()), 2u);  // the caller and the task, nothing more

    g.loader->fillGate->open();
    g.manager->waitForAllResourceSaveTasks();
    // The task finishes on its own time, so its end is polled for; only then does the same call
    // succeed.
    ASSERT_TRUE(eventually([&] { return !g.manager->hasLoadingTask(h->id()); }));
    std::shared_ptr<Resource> again = g.manager->getAndCaptureLoadedResourceWithoutLoadingTask(*h);
    EXPECT_EQ(again, r);
    EXPECT_EQ(asBlob(again)->text(), "filled");
    g.manager->release(*again);
    g.manager->release(*r);
}

TEST_F(CaptureTest, ForEachVisitsEachLoadedResourceOnce) {
    add(blob("a", 1, BLOB_TYPE));
    add(blob("b", 1, ResourceType::brushCollection));
    auto c = blob("c", 1, BLOB_TYPE);
    add(c);
    m.release(*c);  // cached

    std::vector<std::string> all;
    m.forEach(std::nullopt, [&](const std::shared_ptr<Resource>& r, const ResourceManager::ResourceAccessContext&) {
        all.push_back(r->id().text());
    });
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all.front(), "c");  // cached resources first
    // Only the place of the cached resource is checked in visiting order; sorting keeps the test
    // from depending on the order of the captured ones.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"a", "b", "c"}));

    std::vector<std::string> typed;
    m.forEach(BLOB_TYPE, [&](const std::shared_ptr<Resource>& r, const ResourceManager::ResourceAccessContext&) {
        typed.push_back(r->id().text());
    });
    std::sort(typed.begin(), typed.end());
    // The filter covers both sides: a is captured and c is cached, while b has another type.
    EXPECT_EQ(typed, (std::vector<std::string>{"a", "c"}));
}

TEST_F(CaptureTest, ForEachSkipsResourcesAnEarlierBodyRemoved) {
    // With this policy a release inside the body removes the resource at once, so later entries
    // are gone before their turn.
    for (const char* id : {"a", "b", "c"}) add(blob(id, 1, BLOB_TYPE, ResourceReleasePolicy::destroyImmediate));
    int visits = 0;
    m.forEach(std::nullopt, [&](const std::shared_ptr<Resource>&, const ResourceManager::ResourceAccessContext& ctx) {
        ++visits;
        // The first body drops all three: the others are not visited.
        std::lock_guard lock(*ctx.lockForStreamingTask);
        // A temporary with the same id will do, because the release looks up the entry by id and
        // not by object.
        for (const char* id : {"a", "b", "c"}) ctx.release(BlobResource(GUID(id), BLOB_TYPE, 1, {}));
    });
    EXPECT_EQ(visits, 1);
    for (const char* id : {"a", "b", "c"}) EXPECT_FALSE(m.isResourceLoaded(*blobHandle(id)));
}

TEST_F(CaptureTest, UnloadResourcesOfTypeUnloadsCachedAndMarksCaptured) {
    // Gives this resource type a loader, which the unloading below goes through.
    m.registerLoader(std::make_shared<BlobLoader>(ResourceType::audioChunk));
    auto cached = blob("cached", 1, ResourceType::audioChunk);
    auto captured = blob("captured", 1, ResourceType::audioChunk);
    auto other = blob("other", 1, BLOB_TYPE);
    add(cached);
    m.release(*cached);
    add(captured);
    add(other);
    // Cached resources can go now, but a captured one is still in use: it keeps its count and only
    // has its policy changed to unload, which takes effect at its last release. Other types keep
    // their policy.
    m.unloadResources(ResourceType::audioChunk);
    m.waitForAllResourceSaveTasks();
    EXPECT_FALSE(m.isResourceLoaded(*cached->getHandle()));
    EXPECT_TRUE(m.isResourceLoaded(*captured->getHandle()));
    EXPECT_EQ(captured->releasePolicy(), ResourceReleasePolicy::unload);
    EXPECT_EQ(other->releasePolicy(), ResourceReleasePolicy::cache);
    EXPECT_EQ(m.captureCount(captured->id()), 1u);
    m.release(*captured);  // now unloaded at once
    m.waitForAllResourceSaveTasks();
    EXPECT_FALSE(m.isResourceLoaded(*captured->getHandle()));
}

TEST_F(CaptureTest, AutoreleasedResourceReleasesWhenItGoes) {
    auto a = blob("a");
    add(a);
    {
        ResourceManager::AutoreleasedResource<BlobResource> wrapped = m.getAutoreleased<BlobResource>(a->getHandle(), false);
        EXPECT_EQ(wrapped.value(), a);
        EXPECT_EQ(m.captureCount(a->id()), 2u);
        // Moving hands the capture over without adding one. When both wrappers go at the end of
        // the block, just one release happens and the count drops from 2 to 1.
        ResourceManager::AutoreleasedResource<BlobResource> moved(std::move(wrapped));
        EXPECT_EQ(m.captureCount(a->id()), 2u);
    }
    EXPECT_EQ(m.captureCount(a->id()), 1u);
}

TEST(ResourceManagerCaptureDeathTest, ContractBreaksEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ManagerFixture f;
    ResourceManager& m = *f.manager;
    // The empty pattern matches any output, so only the end of the process is checked here.
    EXPECT_DEATH(m.release(*blobHandle("never")), "");
    EXPECT_DEATH((void)m.getCapturedResource(GUID("never")), "is not captured");
    // Captured by handle before anything was filed, then released for the last time.
    EXPECT_DEATH(
        {
            m.capture(*blobHandle("empty"));
            m.release(*blobHandle("empty"));
        },
        "without a resource");
    auto a = blob("a");
    {
        ResourceManager::MapLock lock(m);
        m.insertAndCaptureAssumingLock(lock, a);
    }
    // Both classes report BLOB_TYPE, so comparing types cannot tell them apart; the check has to
    // look at the class of the object itself.
    EXPECT_DEATH((void)m.getAutoreleased<OtherResource>(a->getHandle(), false), "not of the requested class");
    // The unique_ptr lets the wrapper be destroyed at a chosen moment, here after its manager. Its
    // release would then have no manager to go to, so the program ends: a wrapper must go before
    // the manager does.
    EXPECT_DEATH(
        {
            auto other = ResourceManager::make();
            auto loader = std::make_shared<BlobLoader>(BLOB_TYPE);
            other->registerLoader(loader);
            {
                ResourceManager::MapLock lock(*other);
                other->insertAndCaptureAssumingLock(lock, blob("x"));
            }
            auto wrapped = std::make_unique<ResourceManager::AutoreleasedResource<BlobResource>>(
                other->getAutoreleased<BlobResource>(blobHandle("x"), false));
            other.reset();
            wrapped.reset();
        },
        "outlived its ResourceManager");
}

}  // namespace
}  // namespace pemlark::test
