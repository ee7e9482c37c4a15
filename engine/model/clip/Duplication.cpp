// Duplication of layers and drawings: the frame every kind's copy runs in, the kinds' copies,
// the transform hierarchy entries of the copies and the rebinding of copied bones.
#include "engine/model/clip/Duplication.hpp"

#include "engine/model/layers/LayerKinds.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace pemlark {
namespace {

// The options for each duplication started inside another one: a layer's effects, a group's
// children and a drawing's layers. The options of the outer call do not reach these.
const DuplicateOptions NESTED{true};

// Runs the frame of a kind's copy: the one-layer result, the base properties with the effect
// copies, then the kind's fields and nested work.
template <class L, class Fields>
DuplicationResult copyInto(const L& original, const std::shared_ptr<L>& copy, const ClipDataProvider& clip,
                           Fields&& fields) {
    // The result holds the copy from the start, so effect copies and nested copies are merged into
    // a result that already knows their owner.
    DuplicationResult result(original, copy);
    // Base properties come before the kind's own fields, so fields finds the copy's name, effects
    // and keyframes set and may overwrite them.
    original.copyBaseProperties(*copy, clip, result);
    fields(*copy, result);
    return result;
}

// For kinds that can be built from an id alone. The copy gets a fresh GUID; kinds whose
// constructor needs more, or whose target comes from the caller, go through copyInto directly.
template <class L, class Fields>
DuplicationResult copyOf(const L& original, const ClipDataProvider& clip, Fields&& fields) {
    return copyInto(original, std::make_shared<L>(GUID()), clip, std::forward<Fields>(fields));
}

// For kinds that have nothing to carry over beyond the base properties and effects.
template <class L>
DuplicationResult copyOfBaseOnly(const L& original, const ClipDataProvider& clip) {
    return copyOf(original, clip, [](L&, DuplicationResult&) {});
}

// Works on any pair of types with these three fields. Kinds that have only some of them, such as
// the camera or the standard animation layer, assign theirs one by one instead.
void copyTransformable(const auto& original, auto& copy) {
    copy.opacity = original.opacity;
    copy.blendMode = original.blendMode;
    copy.transform = original.transform;
}

DuplicationResult duplicateText(const TextLayer& o, const ClipDataProvider& clip) {
    return copyOf(o, clip, [&](TextLayer& c, DuplicationResult&) {
        copyTransformable(o, c);
        c.text = o.text;
        c.color = o.color;
        c.strokeColor = o.strokeColor;
        c.strokeWidth = o.strokeWidth;
        c.alignment = o.alignment;
        c.fontName = o.fontName;
        c.fontSize = o.fontSize;
        c.lineSpacing = o.lineSpacing;
        c.letterSpacing = o.letterSpacing;
        c.endTrim = o.endTrim;
        c.lineBreakMode = o.lineBreakMode;
        c.lineBreakWidth = o.lineBreakWidth;
    });
}

DuplicationResult duplicateSymbol(const SymbolLayer& o, const ClipDataProvider& clip) {
    // The clip reference is a constructor argument, so copyOf cannot build this kind. The symbol's
    // clip is not duplicated; only the layer that refers to it is.
    return copyInto(o, std::make_shared<SymbolLayer>(o.clip, GUID()), clip, [&](SymbolLayer& c, DuplicationResult&) {
        copyTransformable(o, c);
        c.time = o.time;
        c.timeLeadIn = o.timeLeadIn;
        c.useOwnFrameRate = o.useOwnFrameRate;
        c.muted = o.muted;
        c.loop = o.loop;
    });
}

DuplicationResult duplicateCamera(const CameraLayer& o, const ClipDataProvider& clip) {
    return copyOf(o, clip, [&](CameraLayer& c, DuplicationResult&) {
        c.transform = o.transform;
        c.resolution = o.resolution;
        c.outsideDarkening = o.outsideDarkening;
        c.alwaysDarkenOutside = o.alwaysDarkenOutside;
        c.baseParallaxOffset = o.baseParallaxOffset;
    });
}

// Copies the layer's own state only. Its place in the transform hierarchy, and that of layers
// below it, is entered later by addHierarchyEntries.
DuplicationResult duplicateTransform(const TransformLayer& o, const ClipDataProvider& clip) {
    return copyOf(o, clip, [&](TransformLayer& c, DuplicationResult&) {
        c.transform = o.transform;
        c.contentBounds = o.contentBounds;
    });
}

DuplicationResult duplicateAudioClip(const AudioClipLayer& o, const ClipDataProvider& clip) {
    return copyOf(o, clip, [&](AudioClipLayer& c, DuplicationResult&) {
        c.volume = o.volume;
        c.startOffset = o.startOffset;
        c.videoClip = o.videoClip;
        c.audioClip = o.audioClip;
    });
}

DuplicationResult duplicateVideo(const VideoLayer& o, const ClipDataProvider& clip) {
    // As with symbols, the clip is handed over at construction, which leaves no fields for the
    // callback to copy.
    auto copy = std::make_shared<VideoLayer>(o.clip, GUID());
    return copyInto(o, copy, clip, [](VideoLayer&, DuplicationResult&) {});
}

// The effect kinds: their parameters.
DuplicationResult duplicateEffect(const BaseLayer& layer, const ClipDataProvider& clip) {
    // Each cast relies on type() matching the object's real class. Effects stacked on the effect
    // itself are handled by copyBaseProperties, which copyOf runs for each kind here.
    switch (layer.type()) {
        case LayerType::gaussianBlurEffect: {
            const auto& o = static_cast<const GaussianBlurEffect&>(layer);
            return copyOf(o, clip, [&](GaussianBlurEffect& c, DuplicationResult&) {
                c.radius = o.radius;
                c.clipToBounds = o.clipToBounds;
            });
        }
        case LayerType::dropShadowEffect: {
            const auto& o = static_cast<const DropShadowEffect&>(layer);
            return copyOf(o, clip, [&](DropShadowEffect& c, DuplicationResult&) {
                c.radius = o.radius;
                c.color = o.color;
                c.opacity = o.opacity;
                c.offset = o.offset;
                c.inGlobalSpace = o.inGlobalSpace;
            });
        }
        case LayerType::pixelateEffect: {
            const auto& o = static_cast<const PixelateEffect&>(layer);
            return copyOf(o, clip, [&](PixelateEffect& c, DuplicationResult&) {
                c.cellSize = o.cellSize;
                c.pivot = o.pivot;
            });
        }
        case LayerType::chromaKeyEffect: {
            const auto& o = static_cast<const ChromaKeyEffect&>(layer);
            return copyOf(o, clip, [&](ChromaKeyEffect& c, DuplicationResult&) {
                c.keyColor = o.keyColor;
                c.threshold = o.threshold;
                c.feathering = o.feathering;
            });
        }
        case LayerType::adjustmentsEffect: {
            const auto& o = static_cast<const AdjustmentsEffect&>(layer);
            return copyOf(o, clip, [&](AdjustmentsEffect& c, DuplicationResult&) {
                c.hue = o.hue;
                c.saturation = o.saturation;
                c.brightness = o.brightness;
                c.contrast = o.contrast;
            });
        }
        case LayerType::sharpnessEffect: {
            const auto& o = static_cast<const SharpnessEffect&>(layer);
            return copyOf(o, clip, [&](SharpnessEffect& c, DuplicationResult&) { c.sharpness = o.sharpness; });
        }
        case LayerType::halftoneEffect: {
            const auto& o = static_cast<const HalftoneEffect&>(layer);
            return copyOf(o, clip, [&](HalftoneEffect& c, DuplicationResult&) {
                c.cellSize = o.cellSize;
                c.rotation = o.rotation;
                c.bleed = o.bleed;
            });
        }
        case LayerType::propertyNoiseEffect: {
            const auto& o = static_cast<const PropertyNoiseEffect&>(layer);
            return copyOf(o, clip, [&](PropertyNoiseEffect& c, DuplicationResult&) {
                c.targetChannel = o.targetChannel;
                c.operation = o.operation;
                c.minValue = o.minValue;
                c.maxValue = o.maxValue;
                c.seed = o.seed;
            });
        }
        case LayerType::perspectiveEffect: {
            const auto& o = static_cast<const PerspectiveEffect&>(layer);
            return copyOf(o, clip, [&](PerspectiveEffect& c, DuplicationResult&) { c.perspective = o.perspective; });
        }
        case LayerType::boneEffect:
            // Bones can refer to other layers, so this kind has its own routine, which also
            // registers the copy for rebindBones.
            return BoneEffect::duplicate(static_cast<const BoneEffect&>(layer), clip);
        case LayerType::meshEffect: {
            const auto& o = static_cast<const MeshEffect&>(layer);
            return copyOf(o, clip, [&](MeshEffect& c, DuplicationResult&) {
                c.controlPoints = o.controlPoints;
                c.indices = o.indices;
                c.deletedTriangles = o.deletedTriangles;
            });
        }
        case LayerType::warpEffect: {
            const auto& o = static_cast<const WarpEffect&>(layer);
            return copyOf(o, clip, [&](WarpEffect& c, DuplicationResult&) { c.warp = o.warp; });
        }
        case LayerType::orientAlongMotionPathEffect:
            return copyOfBaseOnly(static_cast<const OrientAlongMotionPathEffect&>(layer), clip);
        case LayerType::spinEffect: {
            const auto& o = static_cast<const SpinEffect&>(layer);
            return copyOf(o, clip, [&](SpinEffect& c, DuplicationResult&) {
                c.speed = o.speed;
                c.clockwise = o.clockwise;
            });
        }
        case LayerType::parallaxEffect: {
            const auto& o = static_cast<const ParallaxEffect&>(layer);
            return copyOf(o, clip, [&](ParallaxEffect& c, DuplicationResult&) { c.depth = o.depth; });
        }
        case LayerType::strokeEffect: {
            const auto& o = static_cast<const StrokeEffect&>(layer);
            return copyOf(o, clip, [&](StrokeEffect& c, DuplicationResult&) {
                c.width = o.width;
                c.alignment = o.alignment;
                c.color = o.color;
                c.antialias = o.antialias;
            });
        }
        default:
            break;
    }
    // Reached for a kind that neither this switch nor the one in copyOfKind handles, since
    // copyOfKind sends its default here. A new layer type needs a case in one of the two.
    fatalError("duplicateLayer: no copy routine for layer type " + std::to_string(static_cast<int64_t>(layer.type())));
}

// The copy routine of the layer's kind.
DuplicationResult copyOfKind(const BaseLayer& layer, const ClipDataProvider& clip, const DuplicateOptions& options) {
    // Runs only the kind's own copy. Callers should use duplicateLayer, which adds the hierarchy
    // entries and rebinds bones afterwards. Of all the kinds, only the standard animation layer
    // receives the options.
    switch (layer.type()) {
        case LayerType::pixel: return PixelLayer::duplicate(static_cast<const PixelLayer&>(layer), clip);
        case LayerType::vector: return VectorLayer::duplicate(static_cast<const VectorLayer&>(layer), clip);
        case LayerType::text: return duplicateText(static_cast<const TextLayer&>(layer), clip);
        case LayerType::path:
            return PathLayer::duplicate(static_cast<const PathLayer&>(layer), std::make_shared<PathLayer>(GUID()),
                                        clip);
        case LayerType::symbol: return duplicateSymbol(static_cast<const SymbolLayer&>(layer), clip);
        case LayerType::group: return GroupLayer::duplicate(static_cast<const GroupLayer&>(layer), clip);
        case LayerType::camera: return duplicateCamera(static_cast<const CameraLayer&>(layer), clip);
        case LayerType::placeholder:
            return PlaceholderLayer::duplicate(static_cast<const PlaceholderLayer&>(layer), clip);
        case LayerType::transform: return duplicateTransform(static_cast<const TransformLayer&>(layer), clip);
        case LayerType::audioClip: return duplicateAudioClip(static_cast<const AudioClipLayer&>(layer), clip);
        case LayerType::standard:
            return StandardAnimationLayer::duplicate(static_cast<const StandardAnimationLayer&>(layer), clip, options);
        case LayerType::background:
            return BackgroundLayer::duplicate(static_cast<const BackgroundLayer&>(layer), clip);
        case LayerType::video: return duplicateVideo(static_cast<const VideoLayer&>(layer), clip);
        default: return duplicateEffect(layer, clip);
    }
}

// Original id to the id of its copy in result.
std::unordered_map<GUID, GUID> copiesOf(const DuplicationResult& result) {
    std::unordered_map<GUID, GUID> copies;
    copies.reserve(result.originalLayerIds.size());
    // originalLayerIds runs from copy to original, and this turns it round: an entry A' to A
    // becomes A to A'. If one original had two copies in the result, the one visited last would
    // win.
    for (const auto& [copy, original] : result.originalLayerIds) copies.insert_or_assign(original, copy);
    return copies;
}

// The copies under each parent of the result's hierarchy in the order of their originals under
// the original parent (the parent itself when it was not copied); copies of layers the source
// does not list there follow, in the order they were added.
void orderSiblingsAsOriginals(DuplicationResult& result, const ClipDataProvider& clip) {
    const auto& source = clip.getTransformHierarchy().children;
    // Example: the source lists A, B, C under P, and the result lists C', X', A' under P', where
    // X' has no original under P. The ranks are 2, 3 and 0, so the list becomes A', C', X'.
    for (auto& [parent, list] : result.transformHierarchy.children) {
        if (list.size() < 2) continue;
        const auto parentOriginal = result.originalLayerIds.find(parent);
        // The key may be a copied parent or an original one, and the source knows only originals,
        // so a copy's id is translated back first.
        const auto originals = source.find(parentOriginal == result.originalLayerIds.end() ? parent
                                                                                          : parentOriginal->second);
        // A parent that the source does not list gives no order to follow, so its children stay as
        // they are.
        if (originals == source.end()) continue;
        std::unordered_map<GUID, size_t> position;
        position.reserve(originals->second.size());
        // If an id were listed twice, emplace would keep its first position.
        for (size_t i = 0; i < originals->second.size(); ++i) position.emplace(originals->second[i], i);
        // The position of the copy's original among the source's siblings. Copies without one
        // share the rank one past the last index, which puts them at the end.
        const auto rank = [&](const GUID& copy) {
            const auto original = result.originalLayerIds.find(copy);
            if (original == result.originalLayerIds.end()) return originals->second.size();
            const auto at = position.find(original->second);
            return at == position.end() ? originals->second.size() : at->second;
        };
        std::vector<std::pair<size_t, GUID>> ranked;
        ranked.reserve(list.size());
        // The move is only a cast until the pair is built, and by then rank has already read the
        // id.
        for (GUID& id : list) ranked.emplace_back(rank(id), std::move(id));
        // The sort has to be stable: copies that share the end rank would otherwise lose the order
        // in which they were added.
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < list.size(); ++i) list[i] = std::move(ranked[i].second);
    }
}

// Each copy whose original has a parent in the source's hierarchy joins the children of that
// parent's copy, else of the parent itself; a copy already listed there is not listed again.
void addHierarchyEntries(DuplicationResult& result, const ClipDataProvider& clip) {
    const TransformHierarchy& source = clip.getTransformHierarchy();
    if (source.children.empty()) return;
    // The hierarchy is stored from parent to children; this reverse map finds a child's parent
    // without searching every list.
    std::unordered_map<GUID, GUID> parentOf;
    for (const auto& [parent, children] : source.children)
        for (const GUID& child : children) parentOf.insert_or_assign(child, parent);
    const std::unordered_map<GUID, GUID> copies = copiesOf(result);
    for (const auto& [newId, layer] : result.layers) {
        const auto original = result.originalLayerIds.find(newId);
        if (original == result.originalLayerIds.end()) continue;
        const auto parent = parentOf.find(original->second);
        if (parent == parentOf.end()) continue;
        const auto parentCopy = copies.find(parent->second);
        // Example: with A under P in the source, A' goes under P' when P was copied too, and under
        // P itself when only A was, which makes A' a sibling of A.
        const GUID& target = parentCopy == copies.end() ? parent->second : parentCopy->second;
        std::vector<GUID>& list = result.transformHierarchy.children[target];
        // Nested duplicateLayer calls have run this function on their own results before those
        // were merged, so the entry may already be there.
        if (std::find(list.begin(), list.end(), newId) == list.end()) list.push_back(newId);
    }
    // The loop above follows the iteration order of result.layers, not the order of the siblings,
    // so the lists are sorted once they are complete.
    orderSiblingsAsOriginals(result, clip);
}

// A layer storage read as a clip without drawings or hierarchy.
class StorageOnlyProvider final : public ClipDataProvider {
public:
    // Keeps a reference, so the storage must outlive the provider. The drawings and the hierarchy
    // stay empty: addHierarchyEntries returns at once, and an animation layer's drawings are not
    // found.
    explicit StorageOnlyProvider(const LayerStorage& layers) : mLayers(layers) {}
    [[nodiscard]] std::shared_ptr<BaseLayer> getLayer(const GUID& id) const override { return mLayers[id]; }
    [[nodiscard]] const IdSet<AnimationDrawing>& getDrawings() const override { return mDrawings; }
    [[nodiscard]] const LayerStorage& getLayers() const override { return mLayers; }
    [[nodiscard]] const TransformHierarchy& getTransformHierarchy() const override { return mHierarchy; }

private:
    const LayerStorage& mLayers;
    IdSet<AnimationDrawing> mDrawings;
    TransformHierarchy mHierarchy;
};

// Bones of the copied bone effects bound to layers copied in the same result bind the copies.
void rebindBones(DuplicationResult& result) {
    if (result.duplicatedBoneEffectsIds.empty()) return;
    // This runs at each level of duplicateLayer, on a larger result each time. A bone bound to A
    // is switched to A' at the first level whose result contains A'. Ids already switched are new
    // and not originals in this result, so a later pass leaves them alone.
    const std::unordered_map<GUID, GUID> copies = copiesOf(result);
    for (const GUID& effectId : result.duplicatedBoneEffectsIds) {
        const std::shared_ptr<BaseLayer> layer = result.layers[effectId];
        if (!layer || layer->type() != LayerType::boneEffect) continue;
        for (Bone& bone : static_cast<BoneEffect&>(*layer).bones) {
            if (bone.boundLayers.empty()) continue;
            std::unordered_set<GUID> bound;
            bound.reserve(bone.boundLayers.size());
            for (const GUID& id : bone.boundLayers) {
                const auto copy = copies.find(id);
                // A layer that was not copied stays bound by its own id, so the copied bone drives
                // the same layer as the original bone. With A copied and B not, a binding to A and
                // B becomes one to A' and B.
                bound.insert(copy == copies.end() ? id : copy->second);
            }
            bone.boundLayers = std::move(bound);
        }
    }
}

}  // namespace

// Fills the part common to all kinds and duplicates the effects into result. The drawing, group
// and effect target ids are taken over unchanged, so a layer duplicated on its own keeps the place
// of its original. When the owner is copied as well, the owner's routine replaces the id
// afterwards.
void BaseLayer::copyBaseProperties(BaseLayer& copy, const ClipDataProvider& clip, DuplicationResult& result) const {
    copy.drawingId = drawingId;
    copy.parentGroupId = parentGroupId;
    copy.effectTargetId = effectTargetId;
    copy.name = name;
    copy.visible = visible;
    copy.locked = locked;
    copy.maskingData = maskingData;
    copy.fillReference = fillReference;
    copy.lastModifiedDate = lastModifiedDate;
    copy.keyframes = keyframes;
    // Without effects the copy's own list is left untouched.
    if (!effects || effects->empty()) return;
    const LayerStorage& layers = clip.getLayers();
    std::vector<GUID> copies;
    copies.reserve(effects->size());
    for (const GUID& effectId : *effects) {
        const std::shared_ptr<BaseLayer> effect = layers[effectId];
        // An effect id with no layer behind it is dropped and the rest keep their order: E1, E2,
        // E3 with E2 missing become E1', E3'.
        if (!effect) continue;
        // Goes through the full duplicateLayer, which comes back here for the effect, so effects
        // on effects are copied to any depth.
        DuplicationResult sub = duplicateLayer(*effect, clip, NESTED);
        const std::shared_ptr<BaseLayer> effectCopy = sub.layers[sub.id];
        if (!effectCopy) fatalError("copyBaseProperties: an effect's duplication lacks its copy");
        // The effect's copy still carries the target id of its original; without this line it
        // would point at the original layer.
        effectCopy->effectTargetId = copy.id();
        copies.push_back(sub.id);
        result.merge(sub);
    }
    copy.effects = std::move(copies);
}

void BaseLayer::copyBaseProperties(BaseLayer& copy, const LayerStorage& storage, DuplicationResult& result) const {
    // The temporary provider lives until the call returns, which is long enough because it is used
    // only during the call.
    copyBaseProperties(copy, StorageOnlyProvider(storage), result);
}

// Fills a path the caller already has. Since c comes as a plain reference, the returned result
// cannot own it: it carries only c's id and the copies of the effects. A caller that needs the
// path in its result must add it, as duplicate does.
DuplicationResult PathLayer::copy(const PathLayer& o, PathLayer& c, const ClipDataProvider& clip) {
    DuplicationResult effects(c.id());
    o.copyBaseProperties(c, clip, effects);
    copyTransformable(o, c);
    c.path = o.path;
    c.fill = o.fill;
    c.strokeColor = o.strokeColor;
    c.strokeWidth = o.strokeWidth;
    c.joinStyle = o.joinStyle;
    c.capStyle = o.capStyle;
    c.strokeAlignment = o.strokeAlignment;
    c.startTrim = o.startTrim;
    c.endTrim = o.endTrim;
    return effects;
}

DuplicationResult PathLayer::duplicate(const PathLayer& o, const std::shared_ptr<PathLayer>& to,
                                       const ClipDataProvider& clip) {
    DuplicationResult result(o, to);
    // result already contains the path layer itself; the merge brings in the copies of its
    // effects.
    result.merge(copy(o, *to, clip));
    return result;
}

DuplicationResult PixelLayer::duplicate(const PixelLayer& o, const ClipDataProvider& clip) {
    return copyOf(o, clip, [&](PixelLayer& c, DuplicationResult& result) {
        copyTransformable(o, c);
        c.lastContentModifiedDate = o.lastContentModifiedDate;
        // No pixels are copied here. The pair, original id first, records which texture the copy's
        // content has to come from.
        result.textures.push_back({o.id(), c.id()});
    });
}

DuplicationResult VectorLayer::duplicate(const VectorLayer& o, const ClipDataProvider& clip) {
    return duplicate(o, std::make_shared<VectorLayer>(GUID()), clip);
}

// Writes into a layer supplied by the caller, which keeps its own id; the other overload passes a
// new one.
DuplicationResult VectorLayer::duplicate(const VectorLayer& o, const std::shared_ptr<VectorLayer>& to,
                                         const ClipDataProvider& clip) {
    return copyInto(o, to, clip, [&](VectorLayer& c, DuplicationResult&) {
        copyTransformable(o, c);
        c.shapes = o.shapes;
    });
}

// The group's own fields without the children. It is shared by the full copy and by the one that
// leaves children out, so a new group field belongs here to reach both.
void GroupLayer::duplicateGroupSpecificProperties(const GroupLayer& o, GroupLayer& c) {
    copyTransformable(o, c);
    c.loopMode = o.loopMode;
    c.startFrame = o.startFrame;
    c.endFrame = o.endFrame;
    c.collapsed = o.collapsed;
}

// Leaves the children list of the target as it was and copies no child; the group's effects are
// still duplicated.
DuplicationResult GroupLayer::duplicatePropertiesExceptChildren(const GroupLayer& o, const std::shared_ptr<GroupLayer>& to,
                                                                const ClipDataProvider& clip) {
    return copyInto(o, to, clip, [&](GroupLayer& c, DuplicationResult&) { duplicateGroupSpecificProperties(o, c); });
}

DuplicationResult GroupLayer::duplicate(const GroupLayer& o, const ClipDataProvider& clip) {
    // The callback fills the group's own fields, then duplicates the children in order. A child
    // that is itself a group comes back through this function, so the whole subtree ends up in one
    // result.
    return copyOf(o, clip, [&](GroupLayer& c, DuplicationResult& result) {
        duplicateGroupSpecificProperties(o, c);
        const LayerStorage& layers = clip.getLayers();
        for (const GUID& childId : o.children) {
            const std::shared_ptr<BaseLayer> child = layers[childId];
            // A child id with no layer behind it is left out of the copy's list.
            if (!child) continue;
            DuplicationResult sub = duplicateLayer(*child, clip, NESTED);
            c.children.push_back(sub.id);
            // The child's copy still names the original group. Only direct children need this,
            // because deeper ones were given their parent by the nested call for their own group.
            sub.layers[sub.id]->parentGroupId = c.id();
            result.merge(sub);
        }
    });
}

DuplicationResult StandardAnimationLayer::duplicate(const StandardAnimationLayer& o, const ClipDataProvider& clip,
                                                    const DuplicateOptions& options) {
    return copyOf(o, clip, [&](StandardAnimationLayer& c, DuplicationResult& result) {
        c.isAudioLayer = o.isAudioLayer;
        c.muted = o.muted;
        c.opacity = o.opacity;
        c.blendMode = o.blendMode;
        c.onionSkinEnabled = o.onionSkinEnabled;
        c.alphaLock = o.alphaLock;
        // With the option off, the copy keeps the settings above but has no drawings.
        if (!options.duplicateDrawingsInAnimationLayer) return;
        const IdSet<AnimationDrawing>& drawings = clip.getDrawings();
        for (const GUID& drawingId : o.drawings) {
            const std::shared_ptr<AnimationDrawing> drawing = drawings[drawingId];
            if (!drawing) continue;
            DuplicationResult sub = duplicateDrawing(*drawing, clip);
            // duplicateDrawing does not set the owning layer, so it is set here, and the id is
            // listed in the layer below; both directions have to agree.
            sub.drawings[sub.id]->layerId = c.id();
            c.drawings.push_back(sub.id);
            result.merge(sub);
        }
    });
}

DuplicationResult BackgroundLayer::duplicate(const BackgroundLayer& o, const ClipDataProvider& clip) {
    return copyOf(o, clip, [&](BackgroundLayer& c, DuplicationResult&) {
        c.color = o.color;
        c.infinite = o.infinite;
        c.includeInSymbols = o.includeInSymbols;
    });
}

// Nothing beyond the base properties and effects is carried over.
DuplicationResult PlaceholderLayer::duplicate(const PlaceholderLayer& o, const ClipDataProvider& clip) {
    return copyOfBaseOnly(o, clip);
}

DuplicationResult BoneEffect::duplicate(const BoneEffect& o, const ClipDataProvider& clip) {
    return copyOf(o, clip, [&](BoneEffect& c, DuplicationResult& result) {
        // The bones still hold the bindings of the originals at this point. Layers they are bound
        // to may be copied only later in the same operation, so the id is noted below and
        // rebindBones switches them once the result is more complete.
        c.bones = o.bones;
        c.inOutControlSkinningMode = o.inOutControlSkinningMode;
        result.duplicatedBoneEffectsIds.push_back(c.id());
    });
}

// The entry point for each layer copy, nested ones included. The kind's routine runs first,
// because the hierarchy entries and the bone bindings both need the map of copies it produces.
DuplicationResult duplicateLayer(const BaseLayer& layer, const ClipDataProvider& clip, const DuplicateOptions& options) {
    DuplicationResult result = copyOfKind(layer, clip, options);
    // A group's entries are made here once, with every copy of its subtree known.
    if (layer.type() == LayerType::group) result.transformHierarchy = {};
    // Example for a group holding B and its transform child A: the nested call for A knows no copy
    // of B and lists A' under B. After the reset above, this call knows both copies and lists A'
    // under B'.
    addHierarchyEntries(result, clip);
    rebindBones(result);
    return result;
}

DuplicationResult duplicateDrawing(const AnimationDrawing& drawing, const ClipDataProvider& clip) {
    // The copy covers the same start and end as the original; which layer it belongs to is left to
    // the caller.
    auto copy = std::make_shared<AnimationDrawing>(GUID(), std::nullopt, drawing.start, drawing.end);
    DuplicationResult result(drawing, copy);
    const LayerStorage& layers = clip.getLayers();
    for (const GUID& layerId : drawing.layers) {
        const std::shared_ptr<BaseLayer> layer = layers[layerId];
        // Ids without a layer are skipped, so the copy can hold fewer layers than the original.
        if (!layer) continue;
        DuplicationResult sub = duplicateLayer(*layer, clip, NESTED);
        copy->add(*sub.layers[sub.id]);
        // sub.layers holds more than the top copy: children of a group get the new drawing's id
        // too. Copies with an effect target keep the drawing id they were copied with.
        for (const auto& [id, subLayer] : sub.layers)
            if (!subLayer->effectTargetId) subLayer->drawingId = copy->id();
        result.merge(sub);
    }
    orderSiblingsAsOriginals(result, clip);
    return result;
}

// The copied content itself serves as the clip here: effects, children and hierarchy are looked up
// in source, not in the clip being pasted into, and ids source does not hold are skipped. Source
// is only read and each call makes new ids, so the same content can be pasted repeatedly.
DuplicationResult duplicateLayerForPaste(const BaseLayer& layer, const DuplicationResult& source,
                                         const DuplicateOptions& options) {
    return duplicateLayer(layer, source, options);
}

// Finds the drawing's layers in source in the same way; the new drawing still has to be given its
// layer by the caller.
DuplicationResult duplicateDrawingForPaste(const AnimationDrawing& drawing, const DuplicationResult& source) {
    return duplicateDrawing(drawing, source);
}

}  // namespace pemlark
