#pragma once
// The vocabulary of undo records: the record interfaces, their type numbers, the key under which
// consecutive records of one edit group merge, the tags of edit groups and what a record is
// given when the history drops it for good. Records are objects shared by reference: undoing a
// record yields the record that redoes it, usually the same object.
#include "engine/core/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Localizable.hpp"
#include "engine/model/Forward.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pemlark {

// The type numbers of undo records; they select the undo and redo callbacks. The history itself
// reads two: pixelLayerTextureEdit records may hold history textures, genericEdit records are
// the snapshot records of structural changes.
enum class EditorActionType : int64_t {
    editLayerProperty = 0,
    editArrayLayerProperty = 1,
    editKeyframe = 2,
    replacePlaceholder = 3,
    pixelLayerTextureEdit = 4,
    copyOnWrite = 5,
    temporaryPixelLayerTransformEdit = 6,
    temporaryPathLayerTransformEdit = 7,
    selectionEdit = 8,
    changeEditorActiveStateAction = 9,
    tempCropRegionEdit = 10,
    genericEdit = 11,
    createSymbolFromLayers = 12,
    createSymbolFromDrawing = 13,
    changeFPS = 14,
    duplicateClip = 15,
    deleteClip = 16,
    addClip = 17,
    deleteAudioVideoClip = 18,
    clearPixelLayer = 19,
    editClip = 20,
    importResourcesFromClipboard = 21,
    crop = 22,
    folderEdit = 23,
    switchToClip = 24,
    editProject = 25,
    editSmartActionKeyframe = 26,
    boneSelectionEdit = 27,
    textSelectionEdit = 28,
};

// The key under which records of one group merge: none never merges; custom is a key the record
// computes (a layer and a property path); type is the record's own type, so every record of that
// type merges into the first. Equal and hashed by kind and payload.
struct MergeId {
    enum class Kind : uint8_t { none = 0, custom = 1, type = 2 };

    Kind kind = Kind::none;
    int64_t payload = 0;

    static constexpr MergeId none() { return {}; }
    static constexpr MergeId custom(int64_t key) { return {Kind::custom, key}; }
    static constexpr MergeId type(int64_t type) { return {Kind::type, type}; }

    bool operator==(const MergeId&) const = default;
    [[nodiscard]] size_t hash() const {
        const size_t h = std::hash<int64_t>{}(payload);
        return h ^ (static_cast<size_t>(kind) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

// Flags of an edit group in one byte, always assigned whole: every group starts standard; a
// group that recorded tool-internal actions is toolInternal until it is flushed.
struct HistoryActionTag {
    uint8_t rawValue = 1;

    static const HistoryActionTag standard;
    static const HistoryActionTag toolInternal;

    [[nodiscard]] constexpr bool contains(HistoryActionTag other) const {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    bool operator==(const HistoryActionTag&) const = default;
};
inline constexpr HistoryActionTag HistoryActionTag::standard{1};
inline constexpr HistoryActionTag HistoryActionTag::toolInternal{2};

// What a record is given when the history drops it: the open project's registry, the managers
// its resources live in and the project's id.
struct UndoDisposeContext {
    std::shared_ptr<ProjectResources> resources;
    std::shared_ptr<ResourceManager> resourceManager;
    std::shared_ptr<AnimationClipManager> animationClips;
    GUID projectId;
};

class UndoDisposable {
public:
    virtual ~UndoDisposable() = default;
    // Called exactly once, when the record can never be undone or redone again; a record that
    // owns resources releases them here.
    virtual void dispose(const UndoDisposeContext& context) { (void)context; }
};

// A record on the undo side of the history.
class UndoableAction : public virtual Localizable, public virtual UndoDisposable {
public:
    // An EditorActionType raw value.
    [[nodiscard]] virtual int64_t type() const = 0;
    [[nodiscard]] virtual MergeId mergeId() const { return MergeId::none(); }
    // Takes the change of a later record of the same key and type into this one; true when it did
    // (the later record is then dropped undisposed).
    virtual bool merge(UndoableAction& next) {
        (void)next;
        return false;
    }
};

// A record on the redo side of the history.
class RedoableAction : public virtual Localizable, public virtual UndoDisposable {
public:
    [[nodiscard]] virtual int64_t type() const = 0;
    [[nodiscard]] virtual MergeId mergeId() const { return MergeId::none(); }
};

// A record whose undo or redo needs clips other than the current one: undo and redo load them
// first and leave the step where it is when one cannot be read.
class ClipNamingRecord {
public:
    virtual ~ClipNamingRecord() = default;
    // Appends the ids of the clips the record changes (none: only the current clip).
    virtual void appendNamedClips(std::vector<GUID>& clips) const = 0;
};

// The records that change one layer in place (property, array, keyframe and smart-action
// keyframe edits): each is its own undo and redo record, given the layer it changes.
class AnyLayerEditAction : public UndoableAction, public RedoableAction {
public:
    [[nodiscard]] MergeId mergeId() const override { return MergeId::none(); }
    // The changed layer.
    [[nodiscard]] virtual const GUID& layerId() const = 0;
    virtual void undo(BaseLayer& layer) = 0;
    virtual void redo(BaseLayer& layer) = 0;
};

// The parameter values of editing commands: not records; a command names its group with the key
// of its parameter type.
template <class T>
concept DummyAction = LocalizableType<T>;

}  // namespace pemlark

template <>
struct std::hash<pemlark::MergeId> {
    size_t operator()(const pemlark::MergeId& id) const { return id.hash(); }
};
