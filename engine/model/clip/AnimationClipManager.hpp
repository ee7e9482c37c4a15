#pragma once
// The clips of the open project in memory, by handle, behind one mutex. A clip that is not cached
// is read from the project's clip files through the store (then cached, counted as written); new
// clips are made here; a save writes each clip changed since its last write or load. Any thread:
// a get holds the mutex across its load, so loads are serialised; a save of all changes holds it
// only to copy the dictionary.
#include "engine/foundation/Forward.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "platform/foundation/Result.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

class AnimationClipManager {
public:
    // Where the clips of projects are kept on disk.
    class Store {
    public:
        virtual ~Store() = default;
        // The clip of a handle in a project, or null when its file cannot be read (the store
        // has dealt with the file); an error when the handle names no file of the store.
        virtual Result<std::shared_ptr<AnimationClip>> load(const AnimationClipHandle& handle, const GUID& projectId,
                                                            Progress* progress) = 0;
        // Writes what changed of the clip into its file in the project; a failure leaves the
        // clip's change flags for the next write.
        virtual Status write(AnimationClip& clip, const GUID& projectId) = 0;
    };

    // Without a store only cached clips are found and nothing is written.
    explicit AnimationClipManager(std::shared_ptr<Store> store = nullptr) : mStore(std::move(store)) {}
    AnimationClipManager(const AnimationClipManager&) = delete;
    AnimationClipManager& operator=(const AnimationClipManager&) = delete;

    // A new clip: the id, the name (else "Unnamed"), fps and resolution, created and modified now,
    // never written, with one background layer (hidden when asked) in its layer order and, when
    // asked, an empty animation layer above it named by the key "layer" and " 1". Caches nothing.
    [[nodiscard]] static std::shared_ptr<AnimationClip> makeClip(GUID id, std::optional<std::string> name, float fps,
                                                                 Resolution resolution, bool hideBackgroundLayer,
                                                                 bool addAnimationLayer);

    // The cached clip, else the loaded one (then cached, counted as written now), else null (a
    // store's error is logged).
    [[nodiscard]] std::shared_ptr<AnimationClip> get(const AnimationClipHandle& handle, const GUID& projectId,
                                                     Progress* progress = nullptr);
    [[nodiscard]] std::shared_ptr<AnimationClip> getIfLoaded(const AnimationClipHandle& handle) const;
    // makeClip, cached under its handle.
    std::shared_ptr<AnimationClip> createAnimationClip(GUID id, std::optional<std::string> name, float fps,
                                                       Resolution resolution, bool hideBackgroundLayer,
                                                       bool addAnimationLayer);
    // Enters a clip (new, or read elsewhere) into the cache, replacing one with its id.
    void add(std::shared_ptr<AnimationClip> clip);
    [[nodiscard]] bool isCached(const AnimationClipHandle& handle) const;
    // Every cached clip, in no particular order.
    [[nodiscard]] std::vector<std::shared_ptr<AnimationClip>> cachedClips() const;

    // Writes every cached clip that changed. A clip that could not be written stays changed for
    // the next save; the error names each such clip (the first failure's code).
    Status saveAllChanges(const GUID& projectId);
    // Writes the clip when it changed since its last write or load: it counts as written from the
    // start of the write, and as never written again when the write fails. Succeeds when nothing
    // needed writing or the write succeeded; a failure names the clip and the project.
    Status saveClipBody(AnimationClip& clip, const GUID& projectId);

    // Takes the clip out of the cache, writing it first when asked; nothing for a handle that is
    // not cached.
    void removeCached(const AnimationClipHandle& handle, const GUID& projectId, bool saveUnsavedChanged);
    // Takes the clip out of the cache unwritten; null when it was not cached.
    std::shared_ptr<AnimationClip> removeCached(const AnimationClipHandle& handle);
    void removeAll();

private:
    std::shared_ptr<Store> mStore;
    mutable std::mutex mMutex;
    std::unordered_map<AnimationClipHandle, std::shared_ptr<AnimationClip>> mClips;  // guarded by mMutex
};

}  // namespace pemlark
