#pragma once
// A test resource type: a CPU byte blob whose loader reads and writes real files, so that the
// resource manager is tested without a GPU. Every knob of the loader is set before it is
// registered; the counters may be read from any thread.
#include "engine/core/ResourceManager.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sys/types.h>
#include <string>
#include <vector>

namespace pemlark::test {

using namespace std::chrono_literals;

// Only a deadlock or a lost task takes this long.
inline constexpr auto LIMIT = std::chrono::seconds(60);

// Polls until condition holds; false after LIMIT.
bool eventually(const std::function<bool()>& condition);
// Waits until the thread (a gettid() value of this process) is blocked, sleeping in a wait;
// false after LIMIT.
bool waitUntilBlocked(pid_t thread);
// Returns once Date::now() has moved past its value at the call, so that dates taken before and
// after differ.
void waitForTheNextDate();

std::vector<std::byte> bytesOf(std::string_view text);
std::string textOf(std::span<const std::byte> bytes);
// The file's contents as text; "<missing>" when it cannot be read.
std::string fileText(const std::filesystem::path& path);
void writeText(const std::filesystem::path& path, std::string_view text);

// A fresh folder under the system's temporary folder, removed (with its contents) at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return mPath; }
    [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return mPath / name; }

private:
    std::filesystem::path mPath;
};

// While it lives, the process has no free file descriptor: the next open fails with EMFILE.
// The sanitizers' own checks need descriptors (the vptr check probes memory through a pipe), so
// a process without a free descriptor cannot be simulated under them.
#if defined(PEMLARK_TESTS_SANITIZED)
inline constexpr bool CAN_EXHAUST_DESCRIPTORS = false;
#else
inline constexpr bool CAN_EXHAUST_DESCRIPTORS = true;
#endif

class NoFreeDescriptors {
public:
    NoFreeDescriptors();
    ~NoFreeDescriptors();
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

private:
    unsigned long mSavedLimit = 0;
};

// Opens once, then lets every waiter through.
class Gate {
public:
    void open();
    // False when the gate stayed shut for LIMIT.
    bool wait();
    [[nodiscard]] bool isOpen();

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mOpen = false;
};

// The type of blobs unless a test names another.
inline constexpr ResourceType BLOB_TYPE = ResourceType::colorPalette;

class BlobHandle final : public ResourceHandle {
public:
    BlobHandle(GUID id, int64_t size, ResourceType type) : mId(std::move(id)), mSize(size), mType(type) {}
    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] ResourceType type() const override { return mType; }
    // The bytes a blob of this handle counts.
    [[nodiscard]] int64_t size() const { return mSize; }

private:
    GUID mId;
    int64_t mSize;
    ResourceType mType;
};

ResourceHandlePtr blobHandle(std::string_view id, int64_t size = 100, ResourceType type = BLOB_TYPE);

// Thread-safe: the manager reads and writes its dates on several threads.
class BlobResource final : public Resource, public StartOfDrawingRequest {
public:
    BlobResource(GUID id, ResourceType type, int64_t sizeInBytes, std::vector<std::byte> data);

    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] ResourceType type() const override { return mType; }
    [[nodiscard]] ResourceReleasePolicy releasePolicy() const override;
    void setReleasePolicy(ResourceReleasePolicy policy) override;
    [[nodiscard]] Date lastModifiedDate() const override;
    [[nodiscard]] std::optional<Date> lastPersistedDate() const override;
    void setLastPersistedDate(std::optional<Date> date) override;
    [[nodiscard]] uint64_t modificationCount() const override;
    [[nodiscard]] std::optional<uint64_t> persistedModificationCount() const override;
    [[nodiscard]] int64_t sizeInBytes() const override { return mSizeInBytes; }
    [[nodiscard]] std::optional<std::vector<std::shared_ptr<const ResourceHandle>>> getCapturedResources() const override;
    void didReleaseCapturedResources() override;
    void setLoadedFrom(const std::filesystem::path& path) override;
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override;
    [[nodiscard]] bool isRequestedForStartOfDrawing() const override { return requestedForStartOfDrawing; }

    [[nodiscard]] std::string text() const;
    // New contents, modified now; each edit and each date set counts one modification.
    void edit(std::string_view text);
    void setLastModifiedDate(Date date);
    void setCaptured(std::vector<std::shared_ptr<const ResourceHandle>> handles);
    [[nodiscard]] std::filesystem::path loadedFrom() const;

    std::atomic<bool> requestedForStartOfDrawing{false};
    std::atomic<int> didReleaseCalls{0};
    // When didReleaseCapturedResources() ran, from one process-wide sequence (0: never).
    std::atomic<int> releasedAt{0};

private:
    const GUID mId;
    const ResourceType mType;
    const int64_t mSizeInBytes;
    mutable std::mutex mMutex;
    std::vector<std::byte> mData;
    ResourceReleasePolicy mReleasePolicy = ResourceReleasePolicy::cache;
    Date mLastModifiedDate = Date::now();
    std::optional<Date> mLastPersistedDate;
    uint64_t mModificationCount = 0;
    std::optional<uint64_t> mPersistedModificationCount;
    std::optional<std::vector<std::shared_ptr<const ResourceHandle>>> mCaptured;
    std::filesystem::path mLoadedFrom;
};

std::shared_ptr<BlobResource> asBlob(const std::shared_ptr<Resource>& resource);

// Pool handles are counted up from 1; deallocate frees what `freeable` says.
class BlobPool final : public MemoryResourcePool {
public:
    explicit BlobPool(ResourceType type) : mType(type) {}
    [[nodiscard]] ResourceType resourceType() const override { return mType; }
    std::optional<int64_t> tryReuseMemory(const ResourceHandle& handle) override;
    std::optional<int64_t> tryReserve(const ResourceHandle& handle) override;
    int64_t deallocate(int64_t bytes) override;
    int64_t deallocateAll() override;
    [[nodiscard]] int64_t debug_getPooledSize() const override { return pooled; }

    std::atomic<bool> reuse{false};
    // Answers of tryReserve, in turn; none once used up.
    std::vector<std::optional<int64_t>> reserveAnswers;
    std::atomic<int64_t> pooled{0};  // what deallocate may free
    std::atomic<int64_t> lastDeallocateRequest{0};
    std::atomic<int> reserveCalls{0};
    std::atomic<int> deallocateAllCalls{0};

private:
    ResourceType mType;
    std::mutex mMutex;
    int64_t mNextHandle = 1;
};

class BlobLoader final : public ResourceLoader {
public:
    explicit BlobLoader(ResourceType type = BLOB_TYPE) : mType(type) {}

    [[nodiscard]] ResourceType type() const override { return mType; }
    [[nodiscard]] std::shared_ptr<MemoryResourcePool> memoryResourcePool() const override { return pool; }
    [[nodiscard]] std::optional<int64_t> getSuggestedMemoryLimit(int64_t totalLimit) const override;
    [[nodiscard]] int64_t getRequiredMemory(const ResourceHandle& handle) const override;
    [[nodiscard]] int64_t getRequiredMemoryForLoading(const ResourceHandle& handle) const override;
    [[nodiscard]] ResourceHandlePtr getDependentResource(const ResourceHandle& handle) const override;
    std::shared_ptr<Resource> create(std::vector<std::byte>& data, const ResourceHandle& handle,
                                     std::shared_ptr<Resource> existing, std::optional<int64_t> reusedMemory) override;
    std::shared_ptr<Resource> createPlaceholder(const ResourceHandle& handle, std::optional<int64_t> reusedMemory) override;
    std::optional<PartialResource> createPartial(const ResourceHandlePtr& handle,
                                                 std::optional<int64_t> reusedMemory) override;
    std::shared_ptr<ResourceLoadingTask> createReloadingTask(const ResourceHandlePtr& handle,
                                                             const std::shared_ptr<Resource>& resource) override;
    [[nodiscard]] bool canSerialize() const override { return serializable; }
    Result<std::vector<std::byte>> serialize(const Resource& resource) override;
    bool unload(Resource& resource) override;

    // Knobs.
    std::shared_ptr<BlobPool> pool;
    std::optional<int64_t> suggestedLimit;
    int64_t loadingBytes = 0;                      // per handle, on top of the handle's size
    bool partial = false;                          // createPartial fills from the read path
    bool cancellablePartial = false;
    bool reloading = false;                        // createReloadingTask gives a task
    ResourceReleasePolicy loadedPolicy = ResourceReleasePolicy::cache;
    bool serializable = true;
    bool unloadAccounts = false;                   // unload() returns true
    std::function<ResourceHandlePtr(const ResourceHandle&)> dependent;
    // Partial and reloading fills wait for this gate when set.
    std::shared_ptr<Gate> fillGate;
    // The first serialize() call waits for this gate, after taking the contents, when set.
    std::shared_ptr<Gate> serializeGate;
    // create() waits for this gate when set.
    std::shared_ptr<Gate> createGate;
    // Called by create() before it makes the resource.
    std::function<void(const ResourceHandle&)> onCreate;

    // Counters.
    std::atomic<int> createCalls{0}, placeholderCalls{0}, partialCalls{0}, reloadingCalls{0}, serializeCalls{0},
        unloadCalls{0}, fills{0};
    std::mutex reusedMutex;
    std::vector<std::optional<int64_t>> reusedMemorySeen;  // guarded by reusedMutex, per creation call

private:
    std::shared_ptr<BlobResource> make(const ResourceHandle& handle, std::vector<std::byte> data);
    void noteReused(std::optional<int64_t> reused);
    ResourceType mType;
};

// Knows the ids in `ids` (every id when empty) and puts each one's file in the folder.
class BlobResolver final : public PersistentResourcePathResolver {
public:
    explicit BlobResolver(std::filesystem::path folder, std::set<std::string> ids = {})
        : mFolder(std::move(folder)), mIds(std::move(ids)) {}
    [[nodiscard]] std::optional<std::filesystem::path> persistentReadPathForResource(const ResourceHandle& handle) const override;
    [[nodiscard]] std::optional<std::filesystem::path> persistentWritePathForResource(const ResourceHandle& handle) const override;

private:
    std::filesystem::path mFolder;
    std::set<std::string> mIds;
};

// A manager with one blob loader and a resolver over a temporary folder; the calling thread is
// the main thread.
struct ManagerFixture {
    explicit ManagerFixture(std::function<void(BlobLoader&)> configure = {}, ResourceType type = BLOB_TYPE);
    ~ManagerFixture();

    std::filesystem::path file(std::string_view id) const { return dir / id; }
    // Runs main-queue work until it stops arriving.
    void drainMain();

    TempDir dir;
    std::shared_ptr<BlobLoader> loader;
    std::shared_ptr<ResourceManager> manager;
    std::mutex errorsMutex;
    std::vector<Error> errors;  // guarded by errorsMutex
};

}  // namespace pemlark::test
