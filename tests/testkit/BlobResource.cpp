/*
 * Gives tests waiting helpers, temporary files and blob resources with which to drive a
 * ResourceManager through real files. The fixture registers a BlobLoader and a BlobResolver with a
 * manager: the resolver maps an id to a file in the temporary folder, and the loader turns bytes
 * into BlobResource objects and back. Partial and reloading tasks read the file themselves, fill
 * the blob and then report completion. Gates hold chosen loader steps still so that a test can act
 * in between, and counters record which steps ran.
 */
#include "tests/testkit/BlobResource.hpp"

#include "engine/core/Threads.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/FileCoordination.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace pemlark::test {

bool eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + LIMIT;
    // The condition is tested before the clock, so it runs at least once and one that already
    // holds succeeds without a yield.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

bool waitUntilBlocked(pid_t thread) {
    const std::string stat = "/proc/self/task/" + std::to_string(thread) + "/stat";
    return eventually([&] {
        std::ifstream in(stat);
        std::string line;
        std::getline(in, line);
        // The search runs from the right because a thread name may itself contain ')'. In "12 (a)
        // b) S 1" the last one is followed by a space, which puts the state letter at end + 2. An
        // unreadable file leaves the line empty and counts as not blocked.
        const auto end = line.rfind(')');  // the state follows the parenthesised name
        return end != std::string::npos && end + 2 < line.size() && (line[end + 2] == 'S' || line[end + 2] == 'D');
    });
}

void waitForTheNextDate() {
    const Date start = Date::now();
    while (Date::now().timeIntervalSince1970 <= start.timeIntervalSince1970) std::this_thread::yield();
}

std::vector<std::byte> bytesOf(std::string_view text) {
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    return {p, p + text.size()};
}

std::string textOf(std::span<const std::byte> bytes) {
    // The explicit length keeps zero bytes inside the text.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
}

NoFreeDescriptors::NoFreeDescriptors() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    mSavedLimit = limit.rlim_cur;
    // The limit bounds descriptor numbers, not how many are open, and open returns the lowest free
    // number. If 0 to 6 are taken the probe gets 7, and a limit of 7 then allows only numbers that
    // are already in use. Closing one of those while this object lives makes room again.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(lowestFree);
    // Only the soft limit changes. The hard limit stays, so the destructor can raise the soft one
    // again without privileges.
    limit.rlim_cur = rlim_t(lowestFree);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

NoFreeDescriptors::~NoFreeDescriptors() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = rlim_t(mSavedLimit);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    // The process id keeps test processes running side by side apart, and the counter does so for
    // folders within one process.
    mPath = std::filesystem::temp_directory_path() /
            ("pemlark-core-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids are reused, so a folder left by an earlier run may already have this name.
    std::filesystem::remove_all(mPath);
    std::filesystem::create_directories(mPath);
}

TempDir::~TempDir() {
    std::error_code ec;
    // Entries cannot be removed from a folder that lacks owner write permission, so it is added
    // back first. The error_code overloads report failures without throwing, which matters in a
    // destructor.
    std::filesystem::permissions(mPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(mPath, ec);
}

void Gate::open() {
    std::lock_guard lock(mMutex);
    mOpen = true;
    mCondition.notify_all();
}

bool Gate::wait() {
    std::unique_lock lock(mMutex);
    // The predicate is checked before sleeping, so a gate opened earlier lets the caller through
    // at once, and a spurious wake-up does not.
    return mCondition.wait_for(lock, LIMIT, [&] { return mOpen; });
}

bool Gate::isOpen() {
    std::lock_guard lock(mMutex);
    return mOpen;
}

ResourceHandlePtr blobHandle(std::string_view id, int64_t size, ResourceType type) {
    return std::make_shared<BlobHandle>(GUID(std::string(id)), size, type);
}

BlobResource::BlobResource(GUID id, ResourceType type, int64_t sizeInBytes, std::vector<std::byte> data)
    : mId(std::move(id)), mType(type), mSizeInBytes(sizeInBytes), mData(std::move(data)) {}

ResourceReleasePolicy BlobResource::releasePolicy() const {
    std::lock_guard lock(mMutex);
    return mReleasePolicy;
}

void BlobResource::setReleasePolicy(ResourceReleasePolicy policy) {
    std::lock_guard lock(mMutex);
    mReleasePolicy = policy;
}

Date BlobResource::lastModifiedDate() const {
    std::lock_guard lock(mMutex);
    return mLastModifiedDate;
}

std::optional<Date> BlobResource::lastPersistedDate() const {
    std::lock_guard lock(mMutex);
    return mLastPersistedDate;
}

void BlobResource::setLastPersistedDate(std::optional<Date> date) {
    std::lock_guard lock(mMutex);
    mLastPersistedDate = date;
    // Marks the present contents as persisted by copying the count under the same lock as the
    // date. After three modifications both counts are 3; another edit makes them 4 and 3, which
    // shows a change even if the clock did not advance. A null date clears both.
    mPersistedModificationCount = date ? std::optional<uint64_t>(mModificationCount) : std::nullopt;
}

uint64_t BlobResource::modificationCount() const {
    std::lock_guard lock(mMutex);
    return mModificationCount;
}

std::optional<uint64_t> BlobResource::persistedModificationCount() const {
    std::lock_guard lock(mMutex);
    return mPersistedModificationCount;
}

std::optional<std::vector<std::shared_ptr<const ResourceHandle>>> BlobResource::getCapturedResources() const {
    std::lock_guard lock(mMutex);
    return mCaptured;
}

void BlobResource::didReleaseCapturedResources() {
    std::lock_guard lock(mMutex);
    // Shared by all blobs, so releasedAt values can be compared across resources. It is atomic
    // because mMutex guards only this one blob.
    static std::atomic<int> sequence{0};
    mCaptured.reset();
    ++didReleaseCalls;
    releasedAt = ++sequence;
}

void BlobResource::setLoadedFrom(const std::filesystem::path& path) {
    std::lock_guard lock(mMutex);
    mLoadedFrom = path;
}

std::shared_ptr<const ResourceHandle> BlobResource::getHandle() const {
    // Needs no lock, since it reads only const members.
    return std::make_shared<BlobHandle>(mId, mSizeInBytes, mType);
}

std::string BlobResource::text() const {
    std::lock_guard lock(mMutex);
    return textOf(mData);
}

void BlobResource::edit(std::string_view text) {
    std::lock_guard lock(mMutex);
    // sizeInBytes() does not follow the new contents: the size is fixed at construction.
    mData = bytesOf(text);
    mLastModifiedDate = Date::now();
    ++mModificationCount;
}

void BlobResource::setLastModifiedDate(Date date) {
    std::lock_guard lock(mMutex);
    mLastModifiedDate = date;
    ++mModificationCount;
}

void BlobResource::setCaptured(std::vector<std::shared_ptr<const ResourceHandle>> handles) {
    std::lock_guard lock(mMutex);
    mCaptured = std::move(handles);
}

std::filesystem::path BlobResource::loadedFrom() const {
    std::lock_guard lock(mMutex);
    return mLoadedFrom;
}

std::shared_ptr<BlobResource> asBlob(const std::shared_ptr<Resource>& resource) {
    return std::dynamic_pointer_cast<BlobResource>(resource);
}

std::optional<int64_t> BlobPool::tryReuseMemory(const ResourceHandle& handle) {
    (void)handle;
    if (!reuse) return std::nullopt;
    std::lock_guard lock(mMutex);
    return mNextHandle++;
}

std::optional<int64_t> BlobPool::tryReserve(const ResourceHandle& handle) {
    (void)handle;
    std::lock_guard lock(mMutex);
    // The counter's old value is the index, so two answers serve calls 0 and 1, and the third call
    // gets none. Calls beyond the list are still counted.
    const size_t call = size_t(reserveCalls++);
    if (call < reserveAnswers.size()) return reserveAnswers[call];
    return std::nullopt;
}

int64_t BlobPool::deallocate(int64_t bytes) {
    lastDeallocateRequest = bytes;
    // With 30 pooled, a request for 100 frees 30 and leaves 0.
    const int64_t freed = std::min<int64_t>(bytes, pooled);
    pooled -= freed;
    return freed;
}

int64_t BlobPool::deallocateAll() {
    ++deallocateAllCalls;
    // The exchange reads and clears in one step, so the same amount is not reported twice.
    return pooled.exchange(0);
}

std::optional<int64_t> BlobLoader::getSuggestedMemoryLimit(int64_t totalLimit) const {
    (void)totalLimit;
    return suggestedLimit;
}

int64_t BlobLoader::getRequiredMemory(const ResourceHandle& handle) const {
    const auto* blob = dynamic_cast<const BlobHandle*>(&handle);
    // A handle of another class counts as 0 bytes here, whereas make() falls back to the length of
    // the data.
    return blob ? blob->size() : 0;
}

int64_t BlobLoader::getRequiredMemoryForLoading(const ResourceHandle& handle) const {
    (void)handle;
    return loadingBytes;
}

ResourceHandlePtr BlobLoader::getDependentResource(const ResourceHandle& handle) const {
    return dependent ? dependent(handle) : nullptr;
}

std::shared_ptr<BlobResource> BlobLoader::make(const ResourceHandle& handle, std::vector<std::byte> data) {
    const auto* blob = dynamic_cast<const BlobHandle*>(&handle);
    // std::move is only a cast here; the vector is emptied inside the constructor, so data.size()
    // still sees the full length whatever the order of evaluation.
    auto resource = std::make_shared<BlobResource>(handle.id(), handle.type(), blob ? blob->size() : int64_t(data.size()),
                                                   std::move(data));
    resource->setReleasePolicy(loadedPolicy);
    return resource;
}

void BlobLoader::noteReused(std::optional<int64_t> reused) {
    std::lock_guard lock(reusedMutex);
    reusedMemorySeen.push_back(reused);
}

std::shared_ptr<Resource> BlobLoader::create(std::vector<std::byte>& data, const ResourceHandle& handle,
                                             std::shared_ptr<Resource> existing, std::optional<int64_t> reusedMemory) {
    (void)existing;
    // Counted before the hook and the gate, so a test can see that a creation has begun while it
    // is held there.
    ++createCalls;
    noteReused(reusedMemory);
    if (onCreate) onCreate(handle);
    if (createGate) createGate->wait();
    // Contents starting with BAD stand for data that cannot be loaded. The call has been counted
    // by then.
    if (textOf(data).starts_with("BAD")) return nullptr;
    // Passing data by value copies it, so the caller's vector keeps its bytes.
    return make(handle, data);
}

std::shared_ptr<Resource> BlobLoader::createPlaceholder(const ResourceHandle& handle, std::optional<int64_t> reusedMemory) {
    ++placeholderCalls;
    noteReused(reusedMemory);
    auto resource = make(handle, bytesOf("placeholder"));
    resource->setReleasePolicy(ResourceReleasePolicy::unload);
    // Unchanged since "persisted", so that unloading it writes nothing.
    resource->setLastModifiedDate(RESOURCE_PLACEHOLDER_DATE);
    // Must follow setLastModifiedDate, which raises the count from 0 to 1. Persisting then records
    // 1; in the reverse order it would record 0 and the placeholder would look modified.
    resource->setLastPersistedDate(RESOURCE_PLACEHOLDER_DATE);
    return resource;
}

std::optional<PartialResource> BlobLoader::createPartial(const ResourceHandlePtr& handle,
                                                         std::optional<int64_t> reusedMemory) {
    if (!partial) return std::nullopt;
    ++partialCalls;
    const std::shared_ptr<ResourceManager> manager = resourceManager();
    const std::optional<std::filesystem::path> path = manager->persistentReadPath(*handle);
    if (!path) return std::nullopt;
    noteReused(reusedMemory);
    std::shared_ptr<BlobResource> resource = make(*handle, {});
    // The still empty blob is marked as persisted, so it does not look modified before the fill.
    resource->setLastPersistedDate(Date::now());
    // The task shares ownership of the blob but holds the loader as a plain pointer, so the loader
    // must outlive it.
    auto task = std::make_shared<ResourceLoadingTask>(
        cancellablePartial, handle, manager,
        [this, resource, path = *path](const ResourceLoadingTask::Context& context) {
            if (fillGate) fillGate->wait();
            Result<std::vector<std::byte>> bytes = readFileCoordinated(path);
            resource->edit(bytes ? textOf(*bytes) : "placeholder");
            // The edit raised the modification count, so the persisted state is taken again;
            // otherwise contents just read from the file would look unsaved.
            resource->setLastPersistedDate(resource->lastModifiedDate());
            // Raised before completion is reported, so that whoever sees the task complete also
            // sees the fill counted.
            ++fills;
            ResourceManager::completeLoadingTask(context, true, true);
        });
    return PartialResource{resource, task};
}

std::shared_ptr<ResourceLoadingTask> BlobLoader::createReloadingTask(const ResourceHandlePtr& handle,
                                                                     const std::shared_ptr<Resource>& resource) {
    if (!reloading) return nullptr;
    ++reloadingCalls;
    std::shared_ptr<BlobResource> blob = asBlob(resource);
    const std::shared_ptr<ResourceManager> manager = resourceManager();
    const std::optional<std::filesystem::path> path = manager->persistentReadPath(*handle);
    return std::make_shared<ResourceLoadingTask>(
        handle, manager, [this, blob, path](const ResourceLoadingTask::Context& context) {
            if (fillGate) fillGate->wait();
            // With no path or a failed read the blob keeps its old contents, unlike a partial
            // fill, which puts in placeholder text. The task completes as successful either way.
            if (path) {
                if (Result<std::vector<std::byte>> bytes = readFileCoordinated(*path); bytes) blob->edit(textOf(*bytes));
            }
            blob->setLastPersistedDate(blob->lastModifiedDate());
            ++fills;
            ResourceManager::completeLoadingTask(context, true, true);
        });
}

Result<std::vector<std::byte>> BlobLoader::serialize(const Resource& resource) {
    const int call = ++serializeCalls;
    const auto* blob = dynamic_cast<const BlobResource*>(&resource);
    if (!blob) return Error::invalid("BlobLoader: not a blob");
    const std::string text = blob->text();
    // The text was copied above, so an edit made while the gate is shut is not in the result. The
    // local call number keeps later calls from waiting, even if they raise the counter meanwhile.
    if (serializeGate && call == 1) serializeGate->wait();
    if (text == "UNSERIALIZABLE") return Error::general("BlobLoader: the blob asks not to be written");
    return bytesOf(text);
}

bool BlobLoader::unload(Resource& resource) {
    (void)resource;
    ++unloadCalls;
    return unloadAccounts;
}

std::optional<std::filesystem::path> BlobResolver::persistentReadPathForResource(const ResourceHandle& handle) const {
    if (!mIds.empty() && !mIds.contains(handle.id().text())) return std::nullopt;
    return mFolder / handle.id().text();
}

std::optional<std::filesystem::path> BlobResolver::persistentWritePathForResource(const ResourceHandle& handle) const {
    // Reads and writes share one path, so a saved blob is what a later load finds.
    return persistentReadPathForResource(handle);
}

ManagerFixture::ManagerFixture(std::function<void(BlobLoader&)> configure, ResourceType type) {
    (void)dispatch::drainMainQueue();  // this thread is the main thread from here on
    loader = std::make_shared<BlobLoader>(type);
    // Runs before registerLoader, so the manager does not see a half-configured loader.
    if (configure) configure(*loader);
    manager = ResourceManager::make();
    manager->setErrorHandler([this](const Error& error) {
        std::lock_guard lock(errorsMutex);
        errors.push_back(error);
    });
    // A fixed figure keeps results independent of the host's memory. The cast is needed because 1
    // << 40 does not fit in an int.
    manager->setAvailableMemoryQuery([] { return uint64_t(1) << 40; });
    manager->registerLoader(loader);
    manager->addResolver(std::make_shared<BlobResolver>(dir.path()));
}

ManagerFixture::~ManagerFixture() {
    // Saves must finish while the folder exists. The manager is then dropped here rather than with
    // the members, because errors and its mutex, which the error handler uses, are destroyed
    // before it. A test that keeps its own pointer to the manager must release it before the
    // fixture ends.
    manager->waitForAllResourceSaveTasks();
    drainMain();
    manager.reset();
}

void ManagerFixture::drainMain() { testkit::drainAll(); }

}  // namespace pemlark::test
