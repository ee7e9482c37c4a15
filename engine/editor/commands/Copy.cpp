// The copy commands: drawings, animation layers, content layers, keyframes and an easing curve
// into the project's clipboard, its texture ownerships, and emptying it.
#include "engine/editor/commands/Copy.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/AnimationEditorLifecycle.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/Duplication.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

namespace pemlark {
namespace {

using Owner = SharedTexture::Owner;

// The tree as its lists show it, top-most first, each parent before its children, collapsed groups
// open, nothing hidden.
FlattenedHierarchy flattenedTopFirst(std::shared_ptr<const Hierarchy> hierarchy) {
    return FlattenedHierarchy(std::move(hierarchy), nullptr, FlattenedHierarchy::Order::bottomToTop, true);
}

bool isStandardAnimationLayer(const std::shared_ptr<BaseLayer>& layer) {
    // Null gives false. Callers static_cast to StandardAnimationLayer on the strength of a true
    // result, so both the type tag and the cast have to agree here.
    return layer && layer->type() == LayerType::standard && layerAs<StandardAnimationLayer>(layer.get());
}

// Keeps the keyframes whose frames lie in [from, to]; false when none does.
bool keepKeyframesWithin(KeyframeChannelData& channel, int64_t from, int64_t to) {
    // The range is tested before anything is removed, so a channel without a match, or without
    // keyframes at all, comes back false and unchanged.
    bool any = false;
    for (const int64_t frame : channel.localFrames) any = any || (frame >= from && frame <= to);
    if (!any) return false;
    // Walks from the last index down, because a removal shifts only the later entries, which have
    // been visited already. With frames 0, 5, 10, 15 and the range 4 to 10, index 3 (15) goes, 10
    // and 5 stay, then index 0 goes, leaving 5 and 10.
    for (int64_t k = channel.count() - 1; k >= 0; --k) {
        const int64_t frame = channel.localFrames[static_cast<size_t>(k)];
        if (frame < from || frame > to) channel.removeKeyframe(k);
    }
    return true;
}

// Empties the clipboard, then makes the one entry its content.
template <class Entry>
void replaceClipboard(AnimationEditor& editor, std::shared_ptr<const Entry> Clipboard::* field,
                      std::shared_ptr<Entry> entry) {
    // Callers build the complete entry first and come here only when there is something to store,
    // so a copy that finds nothing leaves the earlier clipboard content in place. Without an edit
    // context the clearing call still runs and the entry is dropped.
    clearClipboard(editor);
    if (const auto context = editor.editContext()) {
        context->clipboard = Clipboard{};
        // The member pointer picks which kind of entry is set; the fresh Clipboard assigned just
        // before leaves no entry of another kind beside it.
        context->clipboard.*field = std::move(entry);
    }
}

// A layer entry of the copies, top first.
template <class Entry>
std::shared_ptr<Entry> layerEntry(std::vector<DuplicationResult> copies, Resolution resolution) {
    auto entry = std::make_shared<Entry>();
    for (DuplicationResult& copy : copies) entry->layers.push_back({std::move(copy)});
    entry->srcClipResolution = resolution;
    return entry;
}

}  // namespace

void addClipboardTextureOwners(AnimationEditor& editor, const DuplicationResult& result, ProjectResources& resources) {
    const auto own = editor.projectResources();
    // Textures are looked up in the editor's own resources when it has them, while the new
    // ownerships always go into the resources passed in. The two may be different objects; without
    // own resources the passed ones serve for both.
    const ProjectResources& registry = own ? *own : resources;
    for (const auto& texture : result.textures) {
        const Owner original{Owner::OwnerType::layer, texture.originalOwnerId};
        // The texture is copied out of the callback as a value, so addSharedOwner runs after read
        // has returned and no reference into the map is kept.
        const auto shared = registry.sharedTextures.read(
            [&](const auto& map) -> std::optional<SharedTexture> {
                const auto found = map.find(original);
                return found == map.end() ? std::nullopt : std::optional<SharedTexture>(found->second);
            });
        // A texture whose original layer is not registered as an owner is skipped, and the
        // remaining ones are still handled.
        if (!shared) continue;
        resources.addSharedOwner(*shared, original, {Owner::OwnerType::clipboard, texture.newOwnerId});
    }
}

void copy(AnimationEditor& editor) {
    const ProjectEditState& state = editor.editState();
    // A selected drawing on an audio layer takes precedence over every other selection: that one
    // drawing is copied and the secondary selections are not looked at.
    if (state.selectedAnimationLayer && state.selectedDrawing) {
        const auto layer = editor.currentClip()->layers[*state.selectedAnimationLayer];
        if (isStandardAnimationLayer(layer) && static_cast<const StandardAnimationLayer&>(*layer).isAudioLayer) {
            copyDrawings(editor, {*state.selectedDrawing});
            return;
        }
    }
    // Both sets are copies, so adding the primary selection to them leaves the edit state as it
    // was.
    std::unordered_set<GUID> animationLayers = state.secondarySelectedAnimationLayers;
    if (state.selectedAnimationLayer) animationLayers.insert(*state.selectedAnimationLayer);
    std::unordered_set<GUID> drawingLayers = state.secondarySelectedDrawingLayers;
    if (state.selectedDrawingLayer) drawingLayers.insert(*state.selectedDrawingLayer);
    // One id present in both selections is enough to choose animation layers. With animation
    // layers A, B and drawing layers B, C, the shared B sends A and B to copyAnimationLayers and C
    // is not passed on. With A and C alone, nothing is shared and C goes to copyContentLayers.
    const bool shared = std::any_of(animationLayers.begin(), animationLayers.end(),
                                    [&](const GUID& id) { return drawingLayers.contains(id); });
    if (shared)
        copyAnimationLayers(editor, animationLayers);
    else
        copyContentLayers(editor, drawingLayers);
}

// Copies the drawings together with the animation layers they sit on. A drawing id not found in
// the clip is skipped, but a drawing without a standard animation layer ends the whole command
// before the clipboard is replaced.
void copyDrawings(AnimationEditor& editor, const std::unordered_set<GUID>& drawingIds) {
    editor.setEditorActive(false);
    const Resolution resolution = editor.currentClip()->resolution;
    const auto resources = editor.projectResources();
    std::vector<CopiedDrawings::DrawingData> drawings;
    std::vector<GUID> rows;
    // The editor is made inactive at the top, so every return from here on has to go through
    // finish to make it active again.
    const auto finish = [&] { editor.setEditorActive(true); };
    for (const GUID& id : drawingIds) {
        const auto drawing = editor.currentClip()->drawings[id];
        if (!drawing) continue;
        const auto layer = drawing->layerId ? editor.currentClip()->layers[*drawing->layerId] : nullptr;
        // Copies made so far keep their clipboard ownerships until the project is next opened.
        if (!isStandardAnimationLayer(layer)) return finish();
        // Each layer is listed once, in the order it is first met. That order comes from an
        // unordered set and means nothing, which is why the rows are sorted further down.
        if (std::find(rows.begin(), rows.end(), layer->id()) == rows.end()) rows.push_back(layer->id());
        DuplicationResult copy = pemlark::duplicateDrawing(*drawing, *editor.currentClip());
        if (resources) addClipboardTextureOwners(editor, copy, *resources);
        const bool isAudio = static_cast<const StandardAnimationLayer&>(*layer).isAudioLayer;
        drawings.push_back({isAudio, layer->id(), std::move(copy)});
    }
    if (drawings.empty()) return finish();
    // A single row needs no ordering, so the hierarchy is flattened only from two rows up. Only
    // the rows are sorted; the drawings keep the set's order, each carrying the id of its layer.
    if (rows.size() >= 2) {
        const FlattenedHierarchy hierarchy =
            flattenedTopFirst(std::make_shared<AnimationLayerVisualHierarchyResolver>(editor.weak_from_this()));
        std::unordered_map<GUID, int64_t> index;
        for (const GUID& row : rows) {
            const auto description = hierarchy.getIndexDescription(row);
            // A row the hierarchy does not describe counts as index 0. Rows with equal indices
            // keep their earlier order through the stable sort. Rows C, A, B with indices 2, 0, 1
            // end up as A, B, C.
            index.emplace(row, description ? description->flattenedIndex : 0);
        }
        std::stable_sort(rows.begin(), rows.end(), [&](const GUID& a, const GUID& b) { return index[a] < index[b]; });
    }
    auto entry = std::make_shared<CopiedDrawings>();
    entry->drawings = std::move(drawings);
    entry->animationLayerOrderTopToBottom = std::move(rows);
    entry->srcClipResolution = resolution;
    replaceClipboard(editor, &Clipboard::copiedDrawings, std::move(entry));
    finish();
}

// Walks the flattened tree rather than the ids, so the order comes from the hierarchy and an id
// that is not in it yields no copy. The handled set relies on each parent being visited before its
// children.
std::vector<DuplicationResult> copyLayersForClipboard(AnimationEditor& editor, const std::unordered_set<GUID>& ids,
                                                      std::shared_ptr<const Hierarchy> hierarchy,
                                                      std::span<const LayerType> leftOut) {
    const FlattenedHierarchy flattened = flattenedTopFirst(std::move(hierarchy));
    const auto resources = editor.projectResources();
    std::vector<DuplicationResult> copies;
    std::unordered_set<GUID> handled;
    for (const FlatHierarchyNode& node : flattened.nodes()) {
        if (!ids.contains(node.id)) continue;
        if (node.parentId && handled.contains(*node.parentId)) {
            // Marking the child as well carries the rule down through nested groups. If group G,
            // its subgroup H and a layer L in H are all selected, G is duplicated, H is marked
            // because of G, and L because of H, so one copy results.
            handled.insert(node.id);  // part of its group's copy
            continue;
        }
        const auto layer = editor.currentClip()->layers[node.id];
        // A layer of a left-out type is not marked as handled, so a selected child of it is still
        // copied on its own.
        if (!layer || std::find(leftOut.begin(), leftOut.end(), layer->type()) != leftOut.end()) continue;
        copies.push_back(pemlark::duplicateLayer(*layer, *editor.currentClip(), DuplicateOptions{true}));
        // Ownerships are registered per copy, since they use the new owner ids that this
        // duplication produced.
        if (resources) addClipboardTextureOwners(editor, copies.back(), *resources);
        handled.insert(node.id);
    }
    std::reverse(copies.begin(), copies.end());
    return copies;
}

void copyAnimationLayers(AnimationEditor& editor, const std::unordered_set<GUID>& layerIds) {
    editor.setEditorActive(false);
    const Resolution resolution = editor.currentClip()->resolution;
    static constexpr LayerType leftOut[] = {LayerType::camera, LayerType::background};
    std::vector<DuplicationResult> copies = copyLayersForClipboard(
        editor, layerIds, std::make_shared<AnimationLayerVisualHierarchyResolver>(editor.weak_from_this()), leftOut);
    // A selection of nothing but cameras and backgrounds gives no copies, and the clipboard then
    // keeps what it held.
    if (!copies.empty())
        replaceClipboard(editor, &Clipboard::copiedAnimationLayers,
                         layerEntry<CopiedAnimationLayers>(std::move(copies), resolution));
    editor.setEditorActive(true);
}

void copyContentLayers(AnimationEditor& editor, const std::unordered_set<GUID>& layerIds) {
    editor.setEditorActive(false);
    const Resolution resolution = editor.currentClip()->resolution;
    static constexpr LayerType leftOut[] = {LayerType::audioClip};
    std::vector<DuplicationResult> copies = copyLayersForClipboard(
        editor, layerIds,
        std::make_shared<DrawingLayerHierarchyResolver>(editor.weak_from_this(), getSelectedDrawing(editor)),
        leftOut);
    if (!copies.empty())
        replaceClipboard(editor, &Clipboard::copiedContentLayers,
                         layerEntry<CopiedContentLayers>(std::move(copies), resolution));
    editor.setEditorActive(true);
}

// Without a frame range, all keyframes of the matching channels are copied. With one, its ends are
// inclusive absolute frames, converted for each track because channels store frames relative to a
// start.
void copyKeyframes(AnimationEditor& editor, const std::unordered_set<KeyframeTrack>& tracks,
                   const std::optional<std::pair<int64_t, int64_t>>& absoluteFrames) {
    std::vector<CopiedKeyframes::KeyframeCopyData> copied;
    for (const KeyframeTrack& track : tracks) {
        const auto layer = editor.currentClip()->layers[track.layerId];
        if (!layer) continue;
        // The frame a range is counted from: the start of the drawing of the effect's target, else
        // of the layer's own; 1 without either.
        int64_t start = 1;
        if (absoluteFrames) {
            std::optional<GUID> drawingId = layer->drawingId;
            // An effect is counted from its target's drawing when the target has one; otherwise
            // the layer's own drawing id stays in use. An id that finds no drawing leaves the
            // start at 1.
            if (layer->effectTargetId)
                if (const auto target = editor.currentClip()->layers[*layer->effectTargetId];
                    target && target->drawingId)
                    drawingId = target->drawingId;
            if (drawingId)
                if (const auto drawing = editor.currentClip()->drawings[*drawingId]) start = drawing->start;
        }
        for (const KeyframeChannel& channel : KeyframeUIState::nonGroupChannels(track.channel, *layer, false)) {
            const KeyframeChannelData* data = layer->keyframes ? layer->keyframes->get(channel) : nullptr;
            if (!data) continue;
            // Trimming works on this copy, so the layer's own channel keeps its keyframes.
            KeyframeChannelData keyframes = *data;
            // With a drawing starting at frame 10, the absolute range 12 to 20 becomes local 2 to
            // 10. A channel with no keyframe in there is left out entirely instead of being stored
            // empty. The kept frames stay local to that start and are not shifted to the beginning
            // of the range.
            if (absoluteFrames &&
                !keepKeyframesWithin(keyframes, absoluteFrames->first - start, absoluteFrames->second - start))
                continue;
            copied.push_back({KeyframeTrack{track.layerId, channel}, std::move(keyframes), 0});
        }
    }
    // When no track yields a keyframe, the earlier clipboard content survives.
    if (copied.empty()) return;
    auto entry = std::make_shared<CopiedKeyframes>();
    entry->keyframes = std::move(copied);
    replaceClipboard(editor, &Clipboard::copiedKeyframes, std::move(entry));
}

void copyEasing(AnimationEditor& editor, const EasingCurve& easingCurve) {
    // A curve is always there to copy, so unlike the other copy commands this one replaces the
    // clipboard unconditionally.
    replaceClipboard(editor, &Clipboard::copiedEasing, std::make_shared<CopiedEasing>(CopiedEasing{easingCurve}));
}

}  // namespace pemlark
