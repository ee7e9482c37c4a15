/*
 * Checks how loading, saving and unloading tasks move captures, bytes and files, mostly one
 * behaviour per test. The usual path is to write a file, capture its handle through the manager,
 * edit or release the resource, and then compare the manager's counts with the loader's call
 * counters. Saving and unloading finish in tasks, so a test waits for those before it reads a
 * counter or a file. Notifications are looked at only after the fixture's main queue has been
 * drained. Each test makes its own manager, so usage starts from nothing.
 */
#include "tests/testkit/BlobResource.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace pemlark::test {
namespace {

// Counts the resource-finished notifications, by id.
struct FinishedLoading {
    // The handler keeps this object's address, so the object must stay where it was made. The
    // destructor removes the handler before the list of ids goes away.
    explicit FinishedLoading(ResourceManager& manager) {
        remover = manager.notifications().on<ResourceHandlePtr>(
            std::string(ResourceManager::RESOURCE_FINISHED_LOADING_NOTIFICATION),
            std::function<void(ResourceHandlePtr)>([this](ResourceHandlePtr h) { ids.push_back(h->id().text()); }));
    }
    ~FinishedLoading() { remover(); }
    std::vector<std::string> ids;
    NotificationManager::Remover remover;
};

TEST(ResourceStreamingTask, RunsOnceAndNumbersTasksInCreationOrder) {
    int runs = 0;
    ResourceStreamingTask first([&] { ++runs; });
    ResourceStreamingTask second([] {});
    // Ids come from one running count, so this holds only while nothing else creates a task
    // between the two lines above.
    EXPECT_EQ(second.id(), first.id() + 1);
    EXPECT_FALSE(first.isFinished());
    first.perform();
    // The second call must not run the body again, and the wait after it must return at once
    // because the task is already finished.
    first.perform();
    first.wait();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(first.isFinished());
    // Being finished is kept apart from the state, which is back at idle after the run.
    EXPECT_EQ(first.state().value(), ResourceStreamingTask::State::idle);
}

TEST(ResourceLoadingTask, CompletionAfterTheManagerIsGoneDoesNothing) {
    auto manager = ResourceManager::make();
    auto task = std::make_shared<ResourceLoadingTask>(blobHandle("a"), manager, [](const ResourceLoadingTask::Context&) {});
    // The context is taken while the manager exists and outlives it, as it does when a load ends
    // late.
    const ResourceLoadingTask::Context context = task->context();
    EXPECT_FALSE(context.cancellable);
    EXPECT_EQ(context.resourceId, GUID("a"));
    // Gives up the test's reference, so the completion below finds no manager and must skip its
    // body.
    manager.reset();
    ResourceManager::completeLoadingTask(context, true, true, [] { ADD_FAILURE() << "the body ran"; });
    // A completion that does nothing does not mark the load as cancelled either.
    EXPECT_FALSE(context.isCancelled->value());
}

TEST(ResourceManagerTasks, AnOutdatedCancellableLoadIsCancelledAndItsCompletionDoesNothing) {
    ManagerFixture f([](BlobLoader& l) {
        l.partial = true;
        l.cancellablePartial = true;
        l.loadingBytes = 40;
        // The closed gate keeps the load unfinished, so the counts in between can be read without
        // a race.
        l.fillGate = std::make_shared<Gate>();
        // Only the frame has a dependent. The clip answers null, which ends the chain.
        l.dependent = [](const ResourceHandle& h) -> ResourceHandlePtr {
            return h.id().text() == "frame" ? blobHandle("clip", 10, ResourceType::brushCollection) : nullptr;
        };
    });
    f.manager->registerLoader(std::make_shared<BlobLoader>(ResourceType::brushCollection));  // the clip loads from its file
    writeText(f.file("frame"), "pixels");
    writeText(f.file("clip"), "clip");
    ResourceManager& m = *f.manager;
    const auto h = blobHandle("frame");
    std::shared_ptr<Resource> frame = m.getAndCapture(h, true);
    // One capture belongs to the caller and one to the loading task.
    EXPECT_EQ(m.captureCount(h->id()), 2u);
    EXPECT_EQ(m.captureCount(GUID("clip")), 1u);  // held for the load
    // The sum is 100 for the frame, 40 for its loading and 10 for the clip.
    EXPECT_EQ(m.memoryUsage(), 150);              // frame, its loading bytes and the clip

    m.cancelOutdatedResourceLoadingTasks();  // the caller still holds it: nothing to cancel
    EXPECT_TRUE(m.hasLoadingTask(h->id()));

    // The count falls from 2 to 1. A load counts as outdated once its own task is the last holder.
    m.release(*frame);  // only the task holds it now
    m.cancelOutdatedResourceLoadingTasks();
    EXPECT_FALSE(m.hasLoadingTask(h->id()));
    EXPECT_FALSE(m.isResourceLoaded(*h));
    EXPECT_EQ(m.captureCount(GUID("clip")), std::nullopt);  // the dependent is released too

    f.loader->fillGate->open();
    // The fill still runs to its end after the cancellation, so the test waits for it before
    // checking that its completion did not bring the frame back.
    ASSERT_TRUE(eventually([&] { return f.loader->fills.load() == 1; }));
    m.waitForAllResourceSaveTasks();
    EXPECT_FALSE(m.isResourceLoaded(*h));
    // Of the 150 bytes, the frame's 100 and the loading 40 were given back.
    EXPECT_EQ(m.memoryUsage(), 10);  // the clip, cached
    EXPECT_EQ(m.memoryUsage(ResourceType::brushCollection), 10);
    // The clip belongs to another loader, so this counter sees the frame alone.
    EXPECT_EQ(f.loader->unloadCalls.load(), 1);
    f.drainMain();
}

TEST(ResourceManagerTasks, OnlySuccessfulLoadsPostFinishedLoading) {
    ManagerFixture f([](BlobLoader& l) { l.loadingBytes = 40; });
    FinishedLoading finished(*f.manager);
    writeText(f.file("stored"), "stored");
    // With false the call returns the filled resource, which is why its text can be compared
    // without waiting.
    std::shared_ptr<Resource> stored = f.manager->getAndCapture(blobHandle("stored"), false);
    EXPECT_EQ(asBlob(stored)->text(), "stored");
    EXPECT_EQ(asBlob(stored)->loadedFrom(), f.file("stored"));
    EXPECT_TRUE(stored->lastPersistedDate());
    EXPECT_FALSE(f.manager->hasLoadingTask(stored->id()));
    EXPECT_EQ(f.manager->memoryUsage(), 100);  // the loading bytes went back
    // Draining comes first, since an empty list would prove nothing while a notification could
    // still be queued.
    f.drainMain();
    EXPECT_TRUE(finished.ids.empty());  // a load from the stored file completes unsuccessfully
    f.manager->release(*stored);

    // The second fixture has its own manager and notifications, so the two lists cannot mix. Here
    // the partial resource is filled by its task, which completes successfully and posts.
    ManagerFixture g([](BlobLoader& l) { l.partial = true; });
    FinishedLoading partialFinished(*g.manager);
    writeText(g.file("partial"), "partial");
    std::shared_ptr<Resource> partial = g.manager->getAndCapture(blobHandle("partial"), false);
    EXPECT_EQ(asBlob(partial)->text(), "partial");
    g.drainMain();
    EXPECT_EQ(partialFinished.ids, std::vector<std::string>{"partial"});
    g.manager->release(*partial);
}

TEST(ResourceManagerTasks, UnloadingAnUnchangedResourceWritesNothing) {
    // With this policy the last release starts the unloading, without a cache clear.
    ManagerFixture f([](BlobLoader& l) { l.loadedPolicy = ResourceReleasePolicy::unload; });
    writeText(f.file("a"), "stored");
    const auto before = std::filesystem::last_write_time(f.file("a"));
    std::shared_ptr<Resource> a = f.manager->getAndCapture(blobHandle("a"), false);
    f.manager->release(*a);
    f.manager->waitForAllResourceSaveTasks();
    EXPECT_FALSE(f.manager->isResourceLoaded(*blobHandle("a")));
    // The counter backs up the comparison of file times below, which could miss a write within the
    // clock's resolution.
    EXPECT_EQ(f.loader->serializeCalls.load(), 0);
    EXPECT_EQ(f.loader->unloadCalls.load(), 1);
    EXPECT_EQ(std::filesystem::last_write_time(f.file("a")), before);
    EXPECT_EQ(f.manager->memoryUsage(), 0);
}

TEST(ResourceManagerTasks, UnloadingAChangedResourceWritesIt) {
    ManagerFixture f([](BlobLoader& l) { l.loadedPolicy = ResourceReleasePolicy::unload; });
    writeText(f.file("a"), "stored");
    std::shared_ptr<Resource> a = f.manager->getAndCapture(blobHandle("a"), false);
    asBlob(a)->edit("edited");
    f.manager->release(*a);
    f.manager->waitForAllResourceSaveTasks();
    EXPECT_EQ(fileText(f.file("a")), "edited");
    // The test's own pointer keeps the object alive after the manager has unloaded it, so it can
    // still be asked.
    EXPECT_FALSE(a->hasChangedSincePersisted());
    EXPECT_EQ(f.loader->unloadCalls.load(), 1);
}

TEST(ResourceManagerTasks, SavingTwiceWithoutAChangeWritesOnce) {
    ManagerFixture f;
    writeText(f.file("a"), "stored");
    std::shared_ptr<Resource> a = f.manager->getAndCapture(blobHandle("a"), false);
    asBlob(a)->edit("edited");
    f.manager->saveLoadedResources();
    // Both saves come before the wait, so the change must be covered by one task and serialised
    // once.
    f.manager->saveLoadedResources();  // finds the first task, created after the change
    f.manager->waitForAllResourceSaveTasks();
    f.manager->saveLoadedResources();  // finds the resource persisted
    f.manager->waitForAllResourceSaveTasks();
    EXPECT_EQ(f.loader->serializeCalls.load(), 1);
    EXPECT_EQ(fileText(f.file("a")), "edited");
    EXPECT_EQ(f.manager->captureCount(a->id()), 1u);  // the save's capture was given back
    f.manager->release(*a);
}

TEST(ResourceManagerTasks, ALoaderThatCannotSerialiseIsNeverAskedTo) {
    ManagerFixture f([](BlobLoader& l) {
        l.serializable = false;
        l.loadedPolicy = ResourceReleasePolicy::unload;
    });
    writeText(f.file("a"), "stored");
    std::shared_ptr<Resource> a = f.manager->getAndCapture(blobHandle("a"), false);
    asBlob(a)->edit("edited");
    f.manager->saveLoadedResources();
    // Saving must start no task for this loader, even though the resource has changed.
    EXPECT_FALSE(f.manager->hasUnloadingTask(a->id()));
    f.manager->release(*a);
    f.manager->waitForAllResourceSaveTasks();
    EXPECT_EQ(f.loader->serializeCalls.load(), 0);
    // The edit is dropped, yet the loader is still asked to unload once.
    EXPECT_EQ(fileText(f.file("a")), "stored");
    EXPECT_EQ(f.loader->unloadCalls.load(), 1);
}

TEST(ResourceManagerTasks, WaitingWithNothingPendingReturns) {
    ManagerFixture f;
    f.manager->waitForAllResourceSaveTasks();
    // The wait below is called with the map lock held, the one above without it.
    ResourceManager::MapLock lock(*f.manager);
    f.manager->waitForAllUnloadingTasks();
}

TEST(ResourceManagerTasks, UnloadingReleasesTheResourcesItCaptured) {
    ManagerFixture f;
    auto texture = std::make_shared<BlobResource>(GUID("texture"), BLOB_TYPE, 10, bytesOf("t"));
    // With a persisted date set after creation, neither resource counts as changed, so unloading
    // has nothing to write.
    texture->setLastPersistedDate(Date::now());
    auto frame = std::make_shared<BlobResource>(GUID("frame"), BLOB_TYPE, 10, bytesOf("f"));
    frame->setLastPersistedDate(Date::now());
    frame->setReleasePolicy(ResourceReleasePolicy::unload);
    // This only names what the frame holds. The capture itself is the texture's insertion below.
    frame->setCaptured({texture->getHandle()});
    {
        ResourceManager::MapLock lock(*f.manager);
        f.manager->insertAndCaptureAssumingLock(lock, texture);  // the frame's capture
        f.manager->insertAndCaptureAssumingLock(lock, frame);
    }
    // The lock's scope has closed before the release, which is called without it.
    f.manager->release(*frame);
    f.manager->waitForAllResourceSaveTasks();
    EXPECT_EQ(frame->didReleaseCalls.load(), 1);
    // The test never releases the texture itself, so its count can only have gone through the
    // frame's unloading.
    EXPECT_EQ(f.manager->captureCount(texture->id()), std::nullopt);
    EXPECT_TRUE(f.manager->cachedDate(texture->id()));  // its own policy: cache
}

}  // namespace
}  // namespace pemlark::test
