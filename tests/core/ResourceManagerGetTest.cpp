/*
 * Checks what the manager's two get calls return, who holds the result and how many bytes stay
 * counted, using small text files. Passing false makes a get wait for the finished resource, true
 * lets it return early; where getAndCapture falls back on a placeholder, tryGetAndCapture returns
 * null. BlobLoader counts its calls and can stop a creation, a fill or a write at a closed Gate,
 * so that a test can look at the state in between. When the get itself must wait, LateOpener opens
 * the gate from a second thread.
 */
#include "tests/testkit/BlobResource.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace pemlark::test {
namespace {

// Opens the gate from another thread once this one waits inside the manager.
struct LateOpener {
    // The init capture calls gettid() on the constructing thread, so waiter is the thread about to
    // block, not the helper. Build this just before the blocking get, in a scope of its own.
    explicit LateOpener(std::shared_ptr<Gate> gate)
        : thread([gate, waiter = gettid()] {
              // A failed wait is reported but the gate opens regardless, so the get is not left
              // hanging.
              EXPECT_TRUE(waitUntilBlocked(waiter));
              gate->open();
          }) {}
    // Destroying a joinable std::thread would end the program; the join also finishes the helper
    // before the checks after the scope.
    ~LateOpener() { thread.join(); }
    std::thread thread;
};

// The closed fillGate guards the first half: a synchronous get that took the partial path would
// wait for a fill that cannot end, and the test would hang there.
TEST(ResourceManagerGet, SynchronousTextureLoadsSkipPartialCreation) {
    ManagerFixture f(
        [](BlobLoader& l) {
            l.partial = true;
            l.fillGate = std::make_shared<Gate>();
        },
        ResourceType::texture);
    writeText(f.file("sync"), "from file");
    writeText(f.file("async"), "filled");
    std::shared_ptr<Resource> sync = f.manager->getAndCapture(blobHandle("sync", 100, ResourceType::texture), false);
    EXPECT_EQ(f.loader->partialCalls.load(), 0);
    EXPECT_EQ(f.loader->createCalls.load(), 1);
    EXPECT_EQ(asBlob(sync)->text(), "from file");
    EXPECT_EQ(f.manager->captureCount(sync->id()), 1u);

    std::shared_ptr<Resource> async = f.manager->getAndCapture(blobHandle("async", 100, ResourceType::texture), true);
    EXPECT_EQ(f.loader->partialCalls.load(), 1);
    EXPECT_EQ(f.manager->captureCount(async->id()), 2u);  // the caller and the loading task
    f.loader->fillGate->open();
    // The fill ends on another thread, so the count is polled until the task gives its capture
    // back, and the text is read after that.
    ASSERT_TRUE(eventually([&] { return f.manager->captureCount(async->id()) == 1u; }));
    EXPECT_EQ(asBlob(async)->text(), "filled");
    f.manager->release(*sync);
    f.manager->release(*async);
}

TEST(ResourceManagerGet, OtherTypesTakePartialCreationSynchronouslyToo) {
    ManagerFixture f([](BlobLoader& l) { l.partial = true; });
    writeText(f.file("a"), "filled");
    std::shared_ptr<Resource> a = f.manager->getAndCapture(blobHandle("a"), false);
    EXPECT_EQ(f.loader->partialCalls.load(), 1);
    EXPECT_EQ(asBlob(a)->text(), "filled");  // waited for the fill
    EXPECT_EQ(f.manager->captureCount(a->id()), 1u);
    f.manager->release(*a);
}

TEST(ResourceManagerGet, AsyncRequestsForAStoredFileStartOneLoad) {
    ManagerFixture f([](BlobLoader& l) { l.createGate = std::make_shared<Gate>(); });
    writeText(f.file("a"), "stored");
    const auto h = blobHandle("a");
    // Null means not ready rather than failed: without partial creation there is no object to hand
    // out while createGate holds the load.
    EXPECT_EQ(f.manager->tryGetAndCapture(h, true), nullptr);
    EXPECT_TRUE(f.manager->hasLoadingTask(h->id()));
    EXPECT_EQ(f.manager->tryGetAndCapture(h, true), nullptr);  // being loaded: no second task
    std::shared_ptr<Resource> a;
    {
        LateOpener opener(f.loader->createGate);
        a = f.manager->tryGetAndCapture(h, false);  // waits for that load
    }
    ASSERT_TRUE(a);
    EXPECT_EQ(asBlob(a)->text(), "stored");
    EXPECT_EQ(f.loader->createCalls.load(), 1);
    EXPECT_EQ(f.manager->captureCount(h->id()), 1u);
    f.manager->release(*a);
}

TEST(ResourceManagerGet, AnAsyncLoadFromTheStoredFileWaitsInTheCache) {
    ManagerFixture f;
    writeText(f.file("a"), "stored");
    const auto h = blobHandle("a");
    EXPECT_EQ(f.manager->tryGetAndCapture(h, true), nullptr);
    // Once the task is gone the resource is loaded but held by nobody: captureCount has no value,
    // cachedDate has one. The next asynchronous try then gets the object directly, without a
    // second creation.
    ASSERT_TRUE(eventually([&] { return !f.manager->hasLoadingTask(h->id()); }));
    EXPECT_EQ(f.manager->captureCount(h->id()), std::nullopt);
    EXPECT_TRUE(f.manager->cachedDate(h->id()));
    std::shared_ptr<Resource> a = f.manager->tryGetAndCapture(h, true);
    ASSERT_TRUE(a);
    EXPECT_EQ(f.loader->createCalls.load(), 1);
    f.manager->release(*a);
}

// Under the unload policy the last release writes the edit and drops the object. A second get that
// did not wait for that write could read the file while it still says "stored".
TEST(ResourceManagerGet, AGetWaitsForTheWriteOfTheSameId) {
    ManagerFixture f([](BlobLoader& l) {
        l.loadedPolicy = ResourceReleasePolicy::unload;
        l.serializeGate = std::make_shared<Gate>();
    });
    writeText(f.file("a"), "stored");
    const auto h = blobHandle("a");
    std::shared_ptr<Resource> a = f.manager->getAndCapture(h, false);
    asBlob(a)->edit("edited");
    f.manager->release(*a);  // unloads; the write is held
    ASSERT_TRUE(eventually([&] { return f.loader->serializeCalls.load() == 1; }));
    std::shared_ptr<Resource> again;
    {
        LateOpener opener(f.loader->serializeGate);
        again = f.manager->getAndCapture(h, false);
    }
    // The old object is still alive through a, so a different pointer proves a new one, and the
    // second creation shows that it was loaded again.
    EXPECT_NE(again, a);
    EXPECT_EQ(asBlob(again)->text(), "edited");
    EXPECT_EQ(f.loader->createCalls.load(), 2);
    f.manager->release(*again);
}

TEST(ResourceManagerGet, UnknownResourcesGetAPlaceholderOrNothing) {
    TempDir dir;
    auto manager = ResourceManager::make();
    auto loader = std::make_shared<BlobLoader>(BLOB_TYPE);
    loader->loadingBytes = 40;
    manager->registerLoader(loader);
    manager->addResolver(std::make_shared<BlobResolver>(dir.path(), std::set<std::string>{"known"}));

    EXPECT_EQ(manager->tryGetAndCapture(blobHandle("nowhere"), false), nullptr);
    EXPECT_EQ(manager->memoryUsage(), 0);  // the whole reservation went back
    EXPECT_EQ(loader->placeholderCalls.load(), 0);

    const test::LoggedLines log;
    std::shared_ptr<Resource> placeholder = manager->getAndCapture(blobHandle("nowhere"), false);
    EXPECT_EQ(log.messages("WARNING"), std::vector<std::string>{"Unknown resource: nowhere"});
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(placeholder->isPlaceholder());
    EXPECT_EQ(manager->memoryUsage(), 100);  // its own bytes, not the loading bytes
    EXPECT_EQ(manager->captureCount(placeholder->id()), 1u);
    manager->release(*placeholder);
}

// Unlike "nowhere" above, "a" does resolve to a path, but its file is missing or does not decode.
// The reservation is 100 + 40 = 140 bytes: a placeholder keeps 100 of them, a null result none.
TEST(ResourceManagerGet, UnreadableStoredFilesGetAPlaceholderOrNothing) {
    struct Case {
        const char* label;
        const char* contents;  // null: no file
        bool placeholder;
        int64_t usage;
    };
    const Case cases[] = {
        {"missing, placeholder", nullptr, true, 100},
        {"undecodable, placeholder", "BAD bytes", true, 100},
        {"missing, none", nullptr, false, 0},
        {"undecodable, none", "BAD bytes", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ManagerFixture f([](BlobLoader& l) { l.loadingBytes = 40; });
        if (c.contents) writeText(f.file("a"), c.contents);
        std::shared_ptr<Resource> r = c.placeholder ? f.manager->getAndCapture(blobHandle("a"), false)
                                                    : f.manager->tryGetAndCapture(blobHandle("a"), false);
        EXPECT_EQ(r != nullptr, c.placeholder);
        EXPECT_EQ(f.manager->memoryUsage(), c.usage);  // the loading bytes are back either way
        if (r) {
            EXPECT_TRUE(r->isPlaceholder());
            EXPECT_EQ(asBlob(r)->loadedFrom(), f.file("a"));
            f.manager->release(*r);
        }
    }
}

TEST(ResourceManagerGet, ReloadingKeepsTheLoadedObject) {
    // The gate does not touch the first load, which goes through creation; it holds the reload,
    // which fills the existing object.
    ManagerFixture f([](BlobLoader& l) { l.fillGate = std::make_shared<Gate>(); });
    writeText(f.file("a"), "stored");
    const auto h = blobHandle("a");
    std::shared_ptr<Resource> a = f.manager->getAndCapture(h, false);
    f.loader->reloading = true;
    writeText(f.file("a"), "changed on disk");

    std::shared_ptr<Resource> async = f.manager->getAndCapture(h, true);  // at once
    EXPECT_EQ(async, a);
    EXPECT_EQ(f.loader->fills.load(), 0);
    EXPECT_EQ(f.manager->captureCount(h->id()), 3u);  // two callers and the reload

    std::shared_ptr<Resource> sync;
    {
        LateOpener opener(f.loader->fillGate);
        sync = f.manager->getAndCapture(h, false);  // waits for the running reload
    }
    EXPECT_EQ(sync, a);
    EXPECT_EQ(f.loader->fills.load(), 1);
    EXPECT_EQ(f.loader->reloadingCalls.load(), 1);
    EXPECT_EQ(asBlob(sync)->text(), "changed on disk");
    // Still 3, but made up differently: three callers now, since the reload has given its capture
    // back. They share one object, so three releases of a settle them.
    EXPECT_EQ(f.manager->captureCount(h->id()), 3u);
    for (int i = 0; i < 3; ++i) f.manager->release(*a);
}

TEST(ResourceManagerGet, ASynchronousGetHoldsTheResourceWhileItWaitsForTheFill) {
    ManagerFixture f([](BlobLoader& l) {
        l.partial = true;
        l.loadedPolicy = ResourceReleasePolicy::unload;
        l.fillGate = std::make_shared<Gate>();
    });
    writeText(f.file("a"), "filled");
    const auto h = blobHandle("a");
    std::shared_ptr<Resource> first = f.manager->getAndCapture(h, true);
    f.manager->release(*first);  // only the fill holds it; its completion gives the last capture back
    std::shared_ptr<Resource> waited;
    {
        LateOpener opener(f.loader->fillGate);
        // This get must capture before it waits. Otherwise the end of the fill would take the
        // count from 1 to 0, and the unload policy would drop the object before the caller
        // received it.
        waited = f.manager->getAndCapture(h, false);
    }
    EXPECT_EQ(waited, first);
    EXPECT_EQ(asBlob(waited)->text(), "filled");
    EXPECT_TRUE(f.manager->isResourceLoaded(*h));
    EXPECT_EQ(f.manager->captureCount(h->id()), 1u);
    f.manager->release(*waited);
    f.manager->waitForAllResourceSaveTasks();
    EXPECT_FALSE(f.manager->isResourceLoaded(*h));
}

TEST(ResourceManagerGet, TheDependentResourceIsHeldForTheLoad) {
    for (const bool partial : {false, true}) {
        SCOPED_TRACE(partial ? "partial creation" : "stored file");
        ManagerFixture f([&](BlobLoader& l) {
            l.partial = partial;
            l.createGate = std::make_shared<Gate>();
            // Creation stops at this gate without partial, the fill stops at it with partial, so
            // one open() serves both rounds.
            l.fillGate = l.createGate;
            l.dependent = [](const ResourceHandle& h) -> ResourceHandlePtr {
                return h.id().text() == "chunk" ? blobHandle("clip", 10, ResourceType::brushCollection) : nullptr;
            };
        });
        // The dependent has another type and so needs its own loader; that one has no gate, so
        // clip can load while chunk is held.
        f.manager->registerLoader(std::make_shared<BlobLoader>(ResourceType::brushCollection));
        writeText(f.file("chunk"), "chunk");
        writeText(f.file("clip"), "clip");
        std::shared_ptr<Resource> chunk = f.manager->tryGetAndCapture(blobHandle("chunk"), true);
        EXPECT_EQ(chunk != nullptr, partial);
        EXPECT_EQ(f.manager->captureCount(GUID("clip")), 1u);
        f.loader->createGate->open();
        ASSERT_TRUE(eventually([&] { return !f.manager->hasLoadingTask(GUID("chunk")); }));
        // The load has given its capture of clip back, yet clip stays loaded, in the cache.
        EXPECT_EQ(f.manager->captureCount(GUID("clip")), std::nullopt);
        EXPECT_TRUE(f.manager->isResourceLoaded(*blobHandle("clip", 10, ResourceType::brushCollection)));
        if (chunk) f.manager->release(*chunk);
    }
}

TEST(ResourceManagerGet, AForcedReservationOverTheLimitPostsOnce) {
    ManagerFixture f;
    int posts = 0;
    NotificationManager::Remover remove = f.manager->notifications().on(
        std::string(ResourceManager::EXCEEDED_MEMORY_LIMIT_NOTIFICATION), [&] { ++posts; });
    f.manager->setMemoryLimitInBytes(1000);
    {
        // The forced bytes have no resource behind them: 950 here and 100 for a make 1050 against
        // a limit of 1000.
        ResourceManager::MapLock lock(*f.manager);
        (void)f.manager->reserveMemory(950, 0, BLOB_TYPE, true, {});
    }
    writeText(f.file("a"), "stored");
    std::shared_ptr<Resource> a = f.manager->getAndCapture(blobHandle("a", 100), false);
    EXPECT_EQ(f.manager->memoryUsage(), 1050);
    f.drainMain();
    EXPECT_EQ(posts, 1);
    f.manager->release(*a);
    std::shared_ptr<Resource> b = f.manager->getAndCapture(blobHandle("a", 100), false);  // loaded: no reservation
    f.drainMain();
    EXPECT_EQ(posts, 1);
    f.manager->release(*b);
    // The handler refers to posts, which is destroyed before f, so it must not outlive this scope.
    remove();
}

TEST(ResourceManagerGet, ATypeCapIsEnforcedAfterALoad) {
    ManagerFixture f([](BlobLoader& l) { l.suggestedLimit = 250; });
    // The limit keeps its value; setting it makes the manager take over the loader's
    // suggestedLimit.
    f.manager->setMemoryLimitInBytes(f.manager->memoryLimitInBytes());
    for (const char* id : {"a", "b", "c", "d"}) writeText(f.file(id), id);
    for (const char* id : {"a", "b", "c"}) {
        f.manager->release(f.manager->getAndCapture(blobHandle(id, 100), false));
        waitForTheNextDate();
    }
    // 300 cached over a 250 cap: the next load evicts the oldest down by half the cap.
    std::shared_ptr<Resource> d = f.manager->getAndCapture(blobHandle("d", 100), false);
    f.manager->waitForAllResourceSaveTasks();
    // Half of the 250 cap is 125, more than one blob of 100, so eviction takes two, the oldest
    // first: a and b.
    EXPECT_FALSE(f.manager->isResourceLoaded(*blobHandle("a")));
    EXPECT_FALSE(f.manager->isResourceLoaded(*blobHandle("b")));
    EXPECT_TRUE(f.manager->isResourceLoaded(*blobHandle("c")));
    f.manager->release(*d);
}

TEST(ResourceManagerGet, ALoadWhileAnEvictedResourceIsStillBeingWrittenEvictsNoMore) {
    ManagerFixture f([](BlobLoader& l) {
        l.suggestedLimit = 250;
        l.serializeGate = std::make_shared<Gate>();
    });
    f.manager->setMemoryLimitInBytes(f.manager->memoryLimitInBytes());
    for (const char* id : {"a", "b", "c", "d"}) writeText(f.file(id), id);
    std::shared_ptr<Resource> a = f.manager->getAndCapture(blobHandle("a", 100), false);
    asBlob(a)->edit("edited");  // its eviction writes it, held at the gate
    f.manager->release(*a);
    waitForTheNextDate();
    f.manager->release(f.manager->getAndCapture(blobHandle("b", 100), false));
    waitForTheNextDate();
    // 300 over the 250 cap: a and b go, a's write held.
    std::shared_ptr<Resource> c = f.manager->getAndCapture(blobHandle("c", 100), false);
    // The load of d has to come while a is evicted but still counted, so the write must have
    // reached the gate first.
    ASSERT_TRUE(eventually([&] { return f.loader->serializeCalls.load() == 1; }));
    // From here on c is cached and could be evicted; while captured it would pass the check below
    // for the wrong reason.
    f.manager->release(*c);
    // c and d are 200 loaded, under the cap, while the usage still counts a until its write ends.
    std::shared_ptr<Resource> d = f.manager->getAndCapture(blobHandle("d", 100), false);
    // With a still counted the usage is 300 or more, over the cap; judged by that number alone, c
    // would have to go.
    EXPECT_TRUE(f.manager->isResourceLoaded(*blobHandle("c"))) << "evicted for a resource already going";
    f.loader->serializeGate->open();
    f.manager->waitForAllResourceSaveTasks();
    EXPECT_FALSE(f.manager->isResourceLoaded(*blobHandle("a")));
    EXPECT_FALSE(f.manager->isResourceLoaded(*blobHandle("b")));
    EXPECT_TRUE(f.manager->isResourceLoaded(*blobHandle("c")));
    EXPECT_EQ(fileText(f.file("a")), "edited");
    f.manager->release(*d);
}

}  // namespace
}  // namespace pemlark::test
