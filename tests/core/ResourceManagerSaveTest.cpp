// Writes of changed resources: failures, and the order of writes that replace each other.
#include "tests/testkit/WallClockMoves.hpp"
#include "tests/testkit/BlobResource.hpp"
#include "platform/foundation/Date.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <thread>

namespace pemlark::test {
namespace {

std::shared_ptr<BlobResource> newBlob(ResourceManager& m, std::string_view id, ResourceReleasePolicy policy) {
    auto blob = std::make_shared<BlobResource>(GUID(std::string(id)), BLOB_TYPE, 100, bytesOf("drawn"));
    blob->setReleasePolicy(policy);
    ResourceManager::MapLock lock(m);
    (void)m.reserveMemory(100, 0, BLOB_TYPE, true, {});
    m.insertAndCaptureAssumingLock(lock, blob);
    return blob;
}

bool onlyFile(const std::filesystem::path& dir, std::string_view name) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename() != name) return false;
        ++count;
    }
    return count == 1;
}

// A disk that fills up: files may not grow past 1 KiB (the log file of the child too). In a child process (EXPECT_EXIT), so
// that the limit holds for nobody else; the child's exit code counts the failed checks.
void saveOnAFullDisk() {
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            ++failures;
            std::fprintf(stderr, "check failed: %s\n", what);
        }
    };
    {
        ManagerFixture f;
        writeText(f.file("a"), "old drawing");
        std::shared_ptr<Resource> a = f.manager->getAndCapture(blobHandle("a"), false);
        asBlob(a)->edit(std::string(4000, 'x'));

        std::signal(SIGXFSZ, SIG_IGN);
        rlimit original{};
        getrlimit(RLIMIT_FSIZE, &original);
        rlimit small = original;
        small.rlim_cur = 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        f.manager->saveLoadedResources();
        f.manager->waitForAllResourceSaveTasks();
        setrlimit(RLIMIT_FSIZE, &original);

        check(fileText(f.file("a")) == "old drawing", "the old file is intact");
        check(onlyFile(f.dir.path(), "a"), "no temporary file is left");
        check(!a->lastPersistedDate().has_value(), "the resource is marked unsaved");
        {
            std::lock_guard lock(f.errorsMutex);
            check(f.errors.size() == 1, "one error reached the error log");
        }

        f.manager->saveLoadedResources();  // room again: the retry writes it
        f.manager->waitForAllResourceSaveTasks();
        check(fileText(f.file("a")) == std::string(4000, 'x'), "the retry wrote the drawing");
        check(!a->hasChangedSincePersisted(), "the resource is saved");
        f.manager->release(*a);
    }
    std::exit(failures);
}

TEST(ResourceManagerSaveDeathTest, AFailedSaveKeepsTheOldFileAndTheProgramAndIsRetried) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(saveOnAFullDisk(), testing::ExitedWithCode(0), "Failed to write resource a to .*File too large");
}

// The wall clock moved between two edits (back as a user sets it, ahead and back as after a
// relaunch, or standing still): the second edit is written all the same.
TEST(ResourceManagerSave, EveryEditIsWrittenWhateverTheWallClockDoesBetweenThem) {
    for (const test::WallClockMove& c : test::WALL_CLOCK_MOVES) {
        SCOPED_TRACE(c.label);
        ManualWallClock clock(Date::now());
        ManagerFixture f;
        writeText(f.file("a"), "as stored");
        std::shared_ptr<Resource> a = f.manager->getAndCapture(blobHandle("a"), false);
        clock.advance(c.beforeFirst);
        asBlob(a)->edit("first");
        f.manager->saveLoadedResources();
        f.manager->waitForAllResourceSaveTasks();
        EXPECT_EQ(fileText(f.file("a")), "first");
        clock.advance(c.beforeSecond);
        asBlob(a)->edit("second");
        EXPECT_TRUE(a->hasChangedSincePersisted());
        f.manager->saveLoadedResources();
        f.manager->waitForAllResourceSaveTasks();
        EXPECT_EQ(fileText(f.file("a")), "second");
        EXPECT_FALSE(a->hasChangedSincePersisted());
        f.manager->release(*a);
    }
}

TEST(ResourceManagerSave, AnUnloadWhoseWriteFailsKeepsTheResourceLoaded) {
    TempDir dir;
    // The resolver's folder is a file, so every write fails.
    const std::filesystem::path folder = dir / "project";
    writeText(folder, "not a folder");
    auto manager = ResourceManager::make();
    manager->registerLoader(std::make_shared<BlobLoader>(BLOB_TYPE));
    manager->addResolver(std::make_shared<BlobResolver>(folder / "Textures"));
    std::vector<Error> errors;
    std::mutex errorsMutex;
    manager->setErrorHandler([&](const Error& e) {
        std::lock_guard lock(errorsMutex);
        errors.push_back(e);
    });

    auto blob = newBlob(*manager, "a", ResourceReleasePolicy::unload);
    manager->release(*blob);  // unload: the write fails
    manager->waitForAllResourceSaveTasks();
    EXPECT_TRUE(manager->isResourceLoaded(*blob->getHandle()));
    EXPECT_TRUE(manager->cachedDate(blob->id()));
    EXPECT_FALSE(blob->lastPersistedDate());
    EXPECT_EQ(manager->memoryUsage(), 100);  // still counted
    {
        std::lock_guard lock(errorsMutex);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, ErrorCode::io);
    }

    // Got again, it is the kept resource, not a stale file.
    std::shared_ptr<Resource> again = manager->getAndCapture(blob->getHandle(), false);
    EXPECT_EQ(again, blob);

    std::filesystem::remove(folder);  // the folder can be made now
    manager->release(*again);         // unloads again, and this time writes
    manager->waitForAllResourceSaveTasks();
    EXPECT_EQ(fileText(folder / "Textures" / "a"), "drawn");
    EXPECT_FALSE(manager->isResourceLoaded(*blob->getHandle()));
    EXPECT_EQ(manager->memoryUsage(), 0);
    std::lock_guard lock(errorsMutex);
    EXPECT_EQ(errors.size(), 1u);
}

TEST(ResourceManagerSave, AReplacedWriteNeverLandsAfterTheNewerOne) {
    ManagerFixture f([](BlobLoader& l) { l.serializeGate = std::make_shared<Gate>(); });
    auto blob = newBlob(*f.manager, "a", ResourceReleasePolicy::cache);
    blob->edit("first");
    f.manager->saveLoadedResources();  // writes "first"; held inside serialize
    ASSERT_TRUE(eventually([&] { return f.loader->serializeCalls.load() == 1; }));
    blob->edit("second");
    f.manager->saveLoadedResources();  // a newer write of the same id replaces the filed one

    std::thread opener([&, waiter = gettid()] {
        EXPECT_TRUE(waitUntilBlocked(waiter));  // opened once this thread waits for the saves
        f.loader->serializeGate->open();
    });
    f.manager->waitForAllResourceSaveTasks();  // waits for both writes, the replaced one too
    EXPECT_EQ(f.loader->serializeCalls.load(), 2);
    EXPECT_EQ(fileText(f.file("a")), "second");
    opener.join();  // every write has ended: the first, replaced one cannot land any more
    EXPECT_EQ(fileText(f.file("a")), "second");
    EXPECT_EQ(f.manager->captureCount(blob->id()), 1u);
    f.manager->release(*blob);
}

TEST(ResourceManagerSave, WaitingCoversTheUnloadThatASaveStarts) {
    ManagerFixture f([](BlobLoader& l) { l.serializeGate = std::make_shared<Gate>(); });
    auto blob = newBlob(*f.manager, "a", ResourceReleasePolicy::unload);
    blob->edit("edited");
    f.manager->saveLoadedResources();  // the save captures it
    f.manager->release(*blob);         // the save's release will be the last one: it unloads
    std::thread opener([&, waiter = gettid()] {
        EXPECT_TRUE(waitUntilBlocked(waiter));  // opened once this thread waits for the saves
        f.loader->serializeGate->open();
    });
    f.manager->waitForAllResourceSaveTasks();
    opener.join();
    EXPECT_EQ(f.loader->unloadCalls.load(), 1);
    EXPECT_FALSE(f.manager->hasUnloadingTask(blob->id()));
    EXPECT_FALSE(f.manager->isResourceLoaded(*blob->getHandle()));
    EXPECT_EQ(fileText(f.file("a")), "edited");
}

TEST(ResourceManagerSave, AFailedSerialisationLeavesTheResourceUnsaved) {
    ManagerFixture f;
    auto blob = newBlob(*f.manager, "a", ResourceReleasePolicy::cache);
    blob->edit("UNSERIALIZABLE");
    {
        // Logged once, with the loader's reason.
        const LoggedLines log;
        f.manager->saveLoadedResources();
        f.manager->waitForAllResourceSaveTasks();
        const std::vector<std::string> logged = log.messages("ERROR");
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].rfind("Failed to write resource " + blob->id().text(), 0), 0u) << logged[0];
        EXPECT_NE(logged[0].find("the blob asks not to be written"), std::string::npos) << logged[0];
    }
    EXPECT_FALSE(blob->lastPersistedDate());
    EXPECT_EQ(fileText(f.file("a")), "<missing>");
    blob->edit("fine");
    f.manager->saveLoadedResources();
    f.manager->waitForAllResourceSaveTasks();
    EXPECT_EQ(fileText(f.file("a")), "fine");
    f.manager->release(*blob);
}

TEST(ResourceManagerSave, ScheduledWritesLandWhenTheManagerGoes) {
    TempDir dir;
    auto gate = std::make_shared<Gate>();
    {
        auto manager = ResourceManager::make();
        auto loader = std::make_shared<BlobLoader>(BLOB_TYPE);
        loader->serializeGate = gate;
        manager->registerLoader(loader);
        manager->addResolver(std::make_shared<BlobResolver>(dir.path()));
        auto blob = newBlob(*manager, "a", ResourceReleasePolicy::cache);
        blob->edit("last edit");
        manager->saveLoadedResources();
        std::thread opener([&, waiter = gettid()] {
            EXPECT_TRUE(waitUntilBlocked(waiter));  // opened once the manager's end waits for the writes
            gate->open();
        });
        manager.reset();
        opener.join();
    }
    EXPECT_EQ(fileText(dir / "a"), "last edit");
}

}  // namespace
}  // namespace pemlark::test
