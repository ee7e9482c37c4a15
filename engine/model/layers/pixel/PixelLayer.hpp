#pragma once
// A raster layer. Its pixels are not held here: they are the shared texture that the project
// resources register under the layer's owner of type layer (its id). The layer places and blends
// them (opacity, blend mode, transform), keeps its own alpha lock and the date of its last pixel
// change; a tool previewing an edit may show a temporary texture in place of the registered one.
// Evaluated per frame into its render data, which the bones may warp by a 4 × 4 grid.
//
// Stored form: the base keys, then "v": 4, "op" (when not 1), "bM" (when not normal), "tf",
// "aL" (when true), "lMD". Records of versions 1 to 3 are the legacy decoder's.
//
// Runs on the thread of its owner; getTexture takes the shared-texture map's mutex, and the
// in-queue capture of a render the resource manager's two map locks.
#include "engine/foundation/IntRect.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/layers/KindLayer.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/model/values/Bone.hpp"
#include "engine/model/values/SharedTexture.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/render/Forward.hpp"
#include "engine/render/PerspectiveTransformOffsets.hpp"
#include "engine/render/WarpTransformOffsets.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pemlark {

template <>
struct KindRenderData<LayerType::pixel> {
    // The bone deformation of the texture drawn: a 4 × 4 grid over its content area (area),
    // offsets as fractions of the area's width and height.
    struct SkinningData {
        WarpTransformOffsets warpOffsets;
        Rect area;
        bool operator==(const SkinningData&) const = default;
    };
    // What the bones of the frame do to the layer, kept for a grid over another area: a texture a
    // tool shows over an area of its own while the layer is edited, or a rectangle measured.
    struct Bones {
        std::shared_ptr<const ::pemlark::SkinningData> rig;
        std::optional<BoneIndexBindSet> bound;
        bool operator==(const Bones&) const = default;
    };
    BlendMode blendMode = BlendMode::normal;
    float opacity = 1;
    Transform transform;
    std::optional<SkinningData> skinningData;
    std::optional<Bones> bones;
};

class PixelLayer final : public KindLayer<LayerType::pixel>,
                         public LayerWithOpacity,
                         public LayerWithBlendMode,
                         public TransformableLayer {
public:
    static constexpr int64_t CURRENT_VERSION = 4;
    static constexpr PropertyModificationValueTypes MODIFIED_VALUE_TYPES = PropertyModificationValueTypes::floatOnly;
    static constexpr int64_t WARP_GRID_SIZE = 4;

    // A texture a tool shows instead of the registered one; never stored.
    struct TemporaryTexture {
        SharedTexture sharedTexture;  // drawn over its own content area
        IntRect contentArea;          // the bounds reported while it is set
        bool realContentAreaMightBeSmaller = false;
        bool operator==(const TemporaryTexture&) const = default;
    };

    // How the layer's texture is composited into a frame.
    struct CompositeParameters {
        AffineTransform mvp;          // the unit square (or a mesh's own positions) to the target
        AffineTransform layerToView;  // layer pixels to view units
        BlendMode blendMode = BlendMode::normal;
        float opacity = 1;
        std::optional<WarpTransformOffsets> warpOffsets;
    };

    // What a deforming effect adds to the composite of the layer it draws: corners, a grid in
    // place of the bones' one, or a mesh in layer space with the remapping of its uv.
    struct Deformation {
        std::optional<PerspectiveTransformOffsets> distortOffsets;
        std::optional<WarpTransformOffsets> warpOffsets;
        std::shared_ptr<const MeshData> mesh;
        std::optional<AffineTransform> uvRemapping;
    };

    // What clearing the layer leaves for its undo: the texture it had, now kept by a history
    // owner of its own.
    struct ClearedTexture {
        SharedTexture sharedTexture;
        SharedTexture::Owner historyOwner;
        bool operator==(const ClearedTexture&) const = default;
    };

    // Opacity 1, blend mode normal, the new-layer transform, no alpha lock, modified now.
    explicit PixelLayer(GUID id);

    // --- Texture (PixelLayer+Texture.cpp) -----------------------------------------------------
    // The layer owner's entry of a copy of the registry's map (the mutex is held for the copy only).
    [[nodiscard]] std::optional<SharedTexture> getTexture(const ProjectResources& resources) const;
    // The owner of type layer with this layer's id.
    [[nodiscard]] SharedTexture::Owner owner() const { return {SharedTexture::Owner::OwnerType::layer, id()}; }
    // After the pixels changed: both modification dates become date, the layer takes the next
    // content mark (or mark, that of a copy of the pixels it now holds), and the clip, when given,
    // records the layer as updated (saved and refreshed).
    void didModifySurface(Date date, AnimationClip* clip, std::optional<uint64_t> mark = std::nullopt);
    // Marks from one sequence of the process that only grows: a layer takes the next one when it
    // is made and whenever its pixels change in memory, so that a tool holding a copy of them
    // tells which is newer. The dates cannot: the wall clock may go back or jump ahead.
    [[nodiscard]] static uint64_t nextContentMark();
    [[nodiscard]] uint64_t contentMark() const { return mContentMark; }
    // Hands the layer's texture to a new history owner (the layer's id, "##", a new UUID) and
    // takes it from the layer, which then has none; nothing when it has none.
    std::optional<ClearedTexture> clearTexture(ProjectResources& resources) const;
    // Undoes a clear: the texture is the layer's again, shared from the history owner, which then
    // lets go. A texture the layer holds meanwhile is given up first. Redo clears anew.
    void restoreClearedTexture(ProjectResources& resources, const ClearedTexture& cleared) const;

    // --- Alpha lock ----------------------------------------------------------------------------
    // True when the animation layer holding this layer's drawing is exactly a
    // StandardAnimationLayer with its alpha lock on; else the layer's own lock.
    [[nodiscard]] bool isAlphaLocked(const AnimationClip* clip) const;
    // The same for an animation layer named by id; false without a pixel layer.
    [[nodiscard]] static bool isAlphaLocked(const PixelLayer* pixelLayer, const std::optional<GUID>& animationLayerId,
                                            const AnimationClip* clip);

    // --- Frame evaluation and drawing (PixelLayer+Render.cpp) --------------------------------------
    // Blend mode, opacity ("op" tweened when it has keyframes) and transform at the local frame;
    // no skinning.
    void update(LayerUpdateContext& context) override;
    // The bones' deformation as a 4 × 4 warp grid over the content area of the texture drawn
    // (the temporary one, else the registered one); none without a texture or with an empty
    // content area. The bones are kept for a grid over another area.
    void updateSkinning(LayerUpdateContext& context, const ::pemlark::SkinningData& skinningData) override;
    // One composite node of the temporary or registered texture; nothing when hidden (unless the
    // context ignores visibility), without a texture, or when the in-queue capture fails.
    void render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                RenderQueue& queue) const override;
    // The same node carrying colour effects applied inside the composite.
    void renderWithEffects(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                           RenderQueue& queue, const CompositeEffectProps& effects) const;
    // The same node drawn through a deformation, asking for screen-space anti-aliasing; a mesh
    // samples nothing outside the texture and has no edge anti-aliasing of its own.
    void renderDeformed(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                        RenderQueue& queue, const Deformation& deformation) const;
    // The temporary texture, else the registered one.
    [[nodiscard]] std::optional<SharedTexture> textureToDraw(const LayerRenderContext& context) const;
    [[nodiscard]] static CompositeParameters compositeParameters(const AllRenderData<RenderData>& renderData,
                                                                 const SharedTexture& texture, const MeshData* mesh,
                                                                 const LayerRenderContext& context);
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    // In layer space: the temporary texture's content area, else the registered texture's, else
    // the zero rectangle; warped by the skinning grid when there is one.
    [[nodiscard]] Rect calculateBounds(BoundsQueryContext& context) const override;
    // None for the zero rectangle.
    [[nodiscard]] std::optional<Rect> calculateBoundsInWorldSpace(
        BoundsQueryContext& context, const std::optional<AffineTransform>& concatenatedWith) const override;
    // Inside the registered texture's content area where it is drawn (through the bones' warp grid
    // when they deform the layer), edges included; no pixel is read, and the temporary texture is
    // not consulted.
    [[nodiscard]] bool isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const override;
    // The content rectangle r as the bones deform it: the bounds of the skinning warp over r when
    // bones deform the layer in the set, else r.
    [[nodiscard]] Rect skinnedBounds(RenderDataSet& renderData, const Rect& r) const;
    // The bones' warp grid over an area of layer space: the one made by the update when it spans
    // that area (or when the bones are not kept), else one made for it; none when bones do not
    // deform the layer or the area is empty.
    [[nodiscard]] static std::optional<WarpTransformOffsets> warpOver(const AllRenderData<RenderData>& renderData,
                                                                     const Rect& area);
    [[nodiscard]] bool hasSkinningData(RenderDataSet& renderData) const;

    // --- Channels and modification --------------------------------------------------------------
    // "pos", "rot", "s", "op".
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline() const override;
    // "op" on opacity (limits 0 and 1), else the transform channels.
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] std::optional<std::string> getChannelName(const KeyframeChannel& channel) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    // The kind's member of the property modification (floats only).
    static void applyPropertyModificationToRenderData(const KeyframeChannel& channel, const KeyframeSingleValue& value,
                                                      PropertyModificationOperation op, const PixelLayer& layer,
                                                      RenderData& renderData);

    [[nodiscard]] float getCurrentOpacity(RenderDataSet& renderData) const override;
    [[nodiscard]] BlendMode getBlendMode() const override { return blendMode; }
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;

    // "PixelLayer <name> - <id>".
    [[nodiscard]] std::string description() const;

    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;
    // A copy sharing this layer's texture once the result is applied.
    static DuplicationResult duplicate(const PixelLayer& original, const ClipDataProvider& clip);

    std::optional<TemporaryTexture> temporaryTexture;
    Date lastContentModifiedDate;
    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    Transform transform = Transform::newLayer;
    bool alphaLock = false;

private:
    void renderComposite(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                         RenderQueue& queue, const CompositeEffectProps* effects,
                         const Deformation* deformation = nullptr) const;
    // Records of versions below 4 (PixelLayer+Legacy.cpp).
    Status decodeLegacy(const json::Value& object, int64_t version);

    uint64_t mContentMark = nextContentMark();
};

}  // namespace pemlark
