#pragma once
// The rows a layer list shows, as one value made from the list's flattened tree, the layers it
// names and the edit state's selection: what the list reads to count, place, select and swipe
// its rows. Made anew by the host whenever the list asks; main thread only.
#include "engine/core/ThumbnailHandles.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/keyframes/KeyframeTrack.hpp"
#include "engine/model/values/LayerType.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark {

class AnimationClip;
class BaseLayer;
class FlattenedHierarchy;
class LayerResolver;
struct KeyframeUIState;
struct ProjectEditState;

// A property row under a layer row.
struct LayerPropertyRow {
    KeyframeTrack track;
    std::optional<std::string> name;  // none: the list's own name for the track
    bool selected = false;
    bool operator==(const LayerPropertyRow&) const = default;
};

struct LayerRow {
    GUID id;
    std::optional<GUID> parent;
    int64_t depth = 0;  // 0 for a root
    bool expanded = true;  // false: its children are folded away
    std::optional<LayerType> kind;  // none: no layer has the id (a bone, a row of another tree)
    std::string name;
    bool canHaveChildren = false;  // a drop may go into it
    bool visible = true;
    bool locked = false;
    bool selected = false;  // the primary row
    bool secondarySelected = false;
    std::vector<LayerPropertyRow> properties;
    std::optional<LayerThumbnailHandle> thumbnail;  // the rendered picture of the row's layer
    bool operator==(const LayerRow&) const = default;
};

// What every row of the list may do.
struct LayerRowAbilities {
    bool lock = false;
    bool duplicate = false;
    bool swipe = false;
    bool emptySelection = false;  // the last selected row may be deselected
    bool operator==(const LayerRowAbilities&) const = default;
};

struct LayerRows {
    // The tree the rows were flattened from; a drop hides the dragged ids in it while it works
    // out their places.
    std::shared_ptr<FlattenedHierarchy> tree;
    std::vector<LayerRow> rows;  // in list order
    std::optional<GUID> primary;
    std::optional<std::unordered_set<GUID>> secondary;  // none: the list keeps no secondary selection
    LayerRowAbilities abilities;

    [[nodiscard]] const LayerRow* row(const GUID& id) const;
    [[nodiscard]] const LayerRow* at(int64_t index) const;
    [[nodiscard]] int64_t count() const { return int64_t(rows.size()); }
};

// The clip and project whose rendered layer pictures the rows show.
struct LayerThumbnailScope {
    GUID clip;
    GUID project;
    bool operator==(const LayerThumbnailScope&) const = default;
};

// How the rows of a tree are read. Every member may be empty: without layers no row has a kind
// or a name, without canHaveChildren no row takes children.
struct LayerRowsQuery {
    const LayerResolver* layers = nullptr;
    std::optional<GUID> primary;
    std::optional<std::unordered_set<GUID>> secondary;
    std::function<bool(const GUID&, const BaseLayer*)> canHaveChildren;
    // The visible property rows per layer and their names; the selected tracks are marked on
    // the layers that have keyframe rows.
    const KeyframeUIState* keyframes = nullptr;
    const std::unordered_set<KeyframeTrack>* selectedTracks = nullptr;
    std::optional<LayerThumbnailScope> thumbnails;  // none: no rendered pictures
    LayerRowAbilities abilities;
};

// The rows of the tree, in its flattened order. No tree: no rows.
[[nodiscard]] LayerRows makeLayerRows(const std::shared_ptr<FlattenedHierarchy>& tree, const LayerRowsQuery& query);

// Which of a clip's selections a clip layer list shows.
enum class ClipLayerList : uint8_t { drawingLayers = 0, animationLayers = 1 };

// The rows of a tree of the clip's layers with the edit state's selection: groups take
// children, the keyframe rows (timeline) come with their selection.
[[nodiscard]] LayerRows clipLayerRows(const std::shared_ptr<FlattenedHierarchy>& tree, const AnimationClip& clip,
                                      const ProjectEditState& state, ClipLayerList list,
                                      const KeyframeUIState* keyframes = nullptr);

}  // namespace pemlark
