// Eight threads load, capture and release the same handles at once, over a budget that forces
// evictions, while saves, cache clears, cancellations and resources filed by their makers run
// among them.
#include "tests/testkit/BlobResource.hpp"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace pemlark::test {
namespace {

// Captures and releases are paired within each turn of a thread's loop, so once the threads and
// the manager's own tasks have finished, no handle may still have a count and no byte may still be
// reserved.
TEST(ResourceManagerStress, CapturesAndReleasesBalanceAcrossThreads) {
    ManagerFixture f([](BlobLoader& l) {
        l.loadingBytes = 30;
        l.loadedPolicy = ResourceReleasePolicy::cache;
    });
    // The odd handles use this loader, whose resources unload at the last release, while the
    // fixture's loader caches its own. Both ways of giving memory back therefore run against each
    // other.
    auto partialLoader = std::make_shared<BlobLoader>(ResourceType::brushCollection);
    partialLoader->partial = true;
    partialLoader->cancellablePartial = true;
    partialLoader->loadingBytes = 20;
    partialLoader->loadedPolicy = ResourceReleasePolicy::unload;
    f.manager->registerLoader(partialLoader);
    ResourceManager& m = *f.manager;
    // At 100 bytes each, the 24 handles ask for 2400 bytes, well over the limit, before any
    // loading bytes are added.
    m.setMemoryLimitInBytes(1500);  // room for about a dozen of the 24 resources

    std::vector<ResourceHandlePtr> handles;
    for (int i = 0; i < 24; ++i) {
        std::string id = "r";
        id += std::to_string(i);
        // Each file begins with its own id, so a thread that is handed another handle's contents
        // can tell.
        writeText(f.file(id), std::string("id:").append(id));
        handles.push_back(blobHandle(id, 100, i % 2 == 0 ? BLOB_TYPE : ResourceType::brushCollection));
    }

    constexpr int THREADS = 8;
    constexpr int ITERATIONS = 1500;
    // The threads only count failures, over 8 * 1500 = 12000 turns, and the expectations run after
    // the join.
    std::atomic<int> wrongContents{0}, filedWrongly{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            // A fixed seed per thread repeats its sequence of choices from run to run, though not
            // how the threads interleave.
            std::mt19937 random(uint32_t(1234 + t));
            for (int i = 0; i < ITERATIONS; ++i) {
                const ResourceHandlePtr& h = handles[random() % handles.size()];
                const std::string prefix = std::string("id:").append(h->id().text());
                // Out of 100 draws, 55 capture, 25 try to, 10 take only what is loaded, 2 file a
                // new resource, 2 cancel, 3 save, 2 clear and 1 waits.
                const uint32_t op = random() % 100;
                if (op < 55) {
                    std::shared_ptr<Resource> r = m.getAndCapture(h, false);
                    const std::shared_ptr<BlobResource> blob = asBlob(r);
                    if (!blob->text().starts_with(prefix) && !blob->isPlaceholder()) ++wrongContents;
                    // The edit keeps the id prefix, because both the check above in other threads
                    // and the final look at the files depend on it.
                    if (op < 5) blob->edit(std::string(prefix).append(":edited by ").append(std::to_string(t)));
                    m.release(*r);
                } else if (op < 80) {
                    if (std::shared_ptr<Resource> r = m.tryGetAndCapture(h, true)) m.release(*r);
                } else if (op < 90) {
                    // Gives null when the resource is not loaded, and then there is no capture to
                    // release.
                    std::shared_ptr<Resource> r = m.getAndCaptureLoadedResource(*h);
                    if (r) m.release(*r);
                } else if (op < 92) {
                    // Made here and filed by the caller, as the brush library files a new brush
                    // (of a type no loader writes).
                    auto made = std::make_shared<BlobResource>(GUID(), ResourceType::brush, 0, bytesOf("made"));
                    made->setReleasePolicy(ResourceReleasePolicy::destroyImmediate);
                    // No other thread has this handle, so the count must be exactly 1 here, and
                    // the release below must remove the resource at once.
                    m.insertAndCapture(made);
                    if (m.captureCount(made->id()) != 1u) ++filedWrongly;
                    m.release(*made);
                    if (m.isResourceLoaded(*made->getHandle())) ++filedWrongly;
                } else if (op < 94) {
                    m.cancelOutdatedResourceLoadingTasks();
                } else if (op < 97) {
                    m.saveLoadedResources();
                } else if (op < 99) {
                    m.clearCache(random() % 2 ? std::optional<ResourceType>(BLOB_TYPE) : std::nullopt);
                } else {
                    m.waitForAllResourceSaveTasks();
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(wrongContents.load(), 0);
    EXPECT_EQ(filedWrongly.load(), 0);
    // A load still running holds a capture of its own, so the counts mean nothing until the last
    // loading task has gone.
    ASSERT_TRUE(eventually([&] {
        for (const auto& h : handles)
            if (m.hasLoadingTask(h->id())) return false;
        return true;
    }));
    m.waitForAllResourceSaveTasks();
    // A resource that nobody holds has no count at all, rather than a count of 0.
    for (const auto& h : handles) EXPECT_EQ(m.captureCount(h->id()), std::nullopt) << h->id().text();
    // With everything unloaded, every byte reserved has been given back.
    m.clearCache(std::nullopt);
    m.waitForAllResourceSaveTasks();
    for (const auto& h : handles) EXPECT_FALSE(m.isResourceLoaded(*h)) << h->id().text();
    EXPECT_EQ(m.memoryUsage(), 0);
    EXPECT_EQ(m.memoryUsage(BLOB_TYPE), 0);
    EXPECT_EQ(m.memoryUsage(ResourceType::brushCollection), 0);
    // A file may hold its first text or any thread's edit, and both start with the id.
    for (const auto& h : handles)
        EXPECT_TRUE(fileText(f.file(h->id().text())).starts_with(std::string("id:").append(h->id().text())));
    f.drainMain();
}

}  // namespace
}  // namespace pemlark::test
