#pragma once
// The brush tool's raster sub-tool: brush, eraser and smudge strokes on a pixel layer, on a
// placeholder, or on no layer (the layer is made when the first stroke commits). While it edits
// a layer it holds the layer's pixels in a stroke surface as large as the project's pixel-layer
// size, pixel (0, 0) at the layer's origin, with a copy of the surface before the current stroke
// (only with an undo history). Strokes are stamped into the surface, clipped by the selection
// mask and the alpha lock; the layer shows the surface through its temporary texture; a flush
// writes the surface back into a texture of the layer's content area. Every committed stroke is
// one region-only pixel edit record; while the sub-tool holds the layer, the editor's undo and
// redo of such records go to its surfaces. The sub-tool holds one capture of every texture it
// keeps in a field.
// PixelLayerBrushSubTool.cpp: editing a layer, the surfaces and the flush; +Display: stroke
// input and display; +Commit: the end of a stroke and the editor's edits. Main thread only.
#include "engine/editor/toolhost/PixelLayerEditDelegate.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/model/values/SharedTexture.hpp"
#include "engine/tools/Forward.hpp"
#include "engine/tools/brush/BrushSubTool.hpp"
#include "platform/foundation/Date.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class BaseLayer;
class PixelLayer;
class ResourceManager;
class Texture;
enum class TextureFilteringMode : uint8_t;

class PixelLayerBrushSubTool final : public BrushSubTool,
                                     public PixelLayerEditDelegate,
                                     public std::enable_shared_from_this<PixelLayerBrushSubTool> {
public:
    // The editor's selection drawn in layer pixels, and the layer-to-world matrix it was drawn for.
    struct SelectionMask {
        TextureHandle texture;
        AffineTransform layerToWorld;
    };

    // Owned by the brush tool, which outlives it.
    explicit PixelLayerBrushSubTool(BrushTool& brushTool);
    // Gives back the captures of the surfaces and the mask.
    ~PixelLayerBrushSubTool() override;
    PixelLayerBrushSubTool(const PixelLayerBrushSubTool&) = delete;
    PixelLayerBrushSubTool& operator=(const PixelLayerBrushSubTool&) = delete;

    // --- BrushSubTool ---------------------------------------------------------------------------
    [[nodiscard]] BrushSubToolType type() const override { return BrushSubToolType::pixel; }
    [[nodiscard]] std::string_view localizationKey() const override;
    [[nodiscard]] const std::optional<GUID>& currentLayer() const override { return mCurrentLayer; }
    // Also becomes the editor's pixel-layer edit delegate.
    void startEditing(const std::optional<GUID>& layerId) override;
    // Flushes, frees the surfaces and the mask, and is no longer the delegate.
    // Keeps the surfaces as spares for the next layer edited.
    void endEditing() override;
    // Gives the spare surfaces back (the tool put away).
    void releaseSpareSurfaces();
    // Places the surface, allocates and loads it once, keeps the mask and alpha lock in step and
    // installs the layer's temporary texture.
    void refresh(RefreshFlags flags) override;
    void preDisplayRender(RenderQueue& queue) override;
    void renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                             const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor& editor) override;
    [[nodiscard]] Brush::SurfaceTransform getSurfaceTransform() const override;
    // The selection's mask and the layer's alpha lock (or the timeline layer's).
    void completeStrokeSetup(BrushStrokeSetup& setup) const override;
    void beginStroke(bool forAutoShape) override;
    void didAddInputs(const Rect& dirtyRect) override { setNeedsRender(dirtyRect); }
    void setNeedsRender(const Rect& surfaceRect) override;
    void endStroke(bool discard, bool forAutoShape) override;
    void restoreSurface(RenderQueue& queue) override;
    [[nodiscard]] bool hasTempSurface() const override { return mTempSurface.has_value(); }

    // --- PixelLayerEditDelegate ---------------------------------------------------------------
    // True when the current layer resolves to a pixel layer of that id.
    [[nodiscard]] bool isEditing(const GUID& layerId) const override;
    // The record's content written into both surfaces; the layer's texture waits for the flush.
    void applyTextureEdit(const std::optional<TextureHandle>& content, PixelLayerTextureEditAction& action) override;
    // The surface's pixels of the record's modified region into the texture.
    void copyModifiedRegion(const TextureHandle& into, const PixelLayerTextureEditAction& action) override;

    // Writes the surface back into the layer when the surface is newer; the editing goes on.
    void flushTemporaryEdits();

    // --- What the tests and benchmarks read -----------------------------------------------------
    [[nodiscard]] const std::optional<TextureHandle>& tempSurface() const { return mTempSurface; }
    [[nodiscard]] const std::optional<TextureHandle>& tempSurfaceCopy() const { return mTempSurfaceCopy; }
    [[nodiscard]] const std::optional<TextureHandle>& tempSurfaceBeforeAutoShape() const {
        return mTempSurfaceBeforeAutoShape;
    }
    [[nodiscard]] const std::optional<SelectionMask>& selectionMask() const { return mSelectionMask; }
    [[nodiscard]] const IntRect& layerContentArea() const { return mLayerContentArea; }
    [[nodiscard]] const IntRect& maxLayerArea() const { return mMaxLayerArea; }
    [[nodiscard]] Date lastSurfaceModifiedDate() const { return mLastSurfaceModifiedDate; }

    // The display filtering of the surface at a surface-to-screen matrix: s = |(a, c)|;
    // linearMinNearestMag up to 1.001, linear up to 2, nearest above.
    [[nodiscard]] static TextureFilteringMode displayFiltering(const AffineTransform& surfaceToScreen);
    // Whether the matrix is exactly the identity.
    [[nodiscard]] static bool isIdentity(const AffineTransform& t) { return t == AffineTransform::identity; }

private:
    [[nodiscard]] Editor& editor() const;
    [[nodiscard]] ResourceManager& manager() const;
    [[nodiscard]] std::shared_ptr<BaseLayer> resolveCurrentLayer() const;
    [[nodiscard]] std::shared_ptr<PixelLayer> currentPixelLayer() const;
    // The layer (or the selected animation layer) the surface is placed by: its local-to-world.
    [[nodiscard]] AffineTransform placement(const BaseLayer* layer) const;
    void allocateSurfaces(const BaseLayer* layer);
    void updateSelectionMask(RefreshFlags flags, const AffineTransform& layerToWorld);
    void reloadSurfacesFromLayer();
    void reloadSurfacesIfLayerChanged();
    // The layer shows the surface (over its whole size) with the current content area.
    void installTemporaryTexture(PixelLayer& layer) const;
    void releaseTemporarySurfaces();
    // The spare surface when it has the size and the options' format (the spare taken), else a
    // new one (the spare released).
    [[nodiscard]] TextureHandle takeSurface(std::optional<TextureHandle>& spare, Int2 size);
    void releaseSurfaceBeforeAutoShape();
    void releaseSelectionMask();
    // The source surface composited into the destination so that the surface pixel at origin
    // lands at (0, 0); the caller's capture of the destination is given back by the queue.
    void commitSurface(const TextureHandle& destination, Int2 origin);
    // The surface's content area into the owner's texture (reused when of that size, else made
    // anew); an empty area drops the owner's texture.
    void writeSurfaceInto(const SharedTexture::Owner& owner);
    [[nodiscard]] Rect surfaceRectToWorld(const Rect& surfaceRect) const;
    // A new texture of the options' format, captured once; policy unload unless told.
    [[nodiscard]] std::shared_ptr<Texture> makeSurface(Int2 size) const;
    // endStroke's parts (+Commit).
    void discardRestore();
    void commitStroke(const IntRect& modified, const IntRect& oldContentArea, bool forAutoShape);
    void makeTargetLayer();
    void markLayerModified();

    BrushTool& mBrushTool;
    std::shared_ptr<ResourceManager> mManager;
    std::optional<TextureHandle> mTempSurface;
    std::optional<TextureHandle> mTempSurfaceCopy;
    std::optional<TextureHandle> mTempSurfaceBeforeAutoShape;
    // The surfaces of the layer edited last, kept for the next one (cleared or reloaded when
    // taken): while the playhead moves with a layer selected every frame changes the layer, and
    // new surfaces would be memory mapped and faulted in afresh each time.
    std::optional<TextureHandle> mSpareSurface;
    std::optional<TextureHandle> mSpareSurfaceCopy;
    std::optional<SelectionMask> mSelectionMask;
    IntRect mLayerContentArea;
    IntRect mMaxLayerArea;
    std::optional<Rect> mBrushStrokeAreaBeforeAutoShape;
    Date mLastSurfaceModifiedDate = Date::now();  // stored as the layer's date when written into it
    // The content mark of what the surfaces hold (PixelLayer::contentMark): the surfaces and the
    // layer tell which of them is newer by their marks.
    uint64_t mSurfaceContentMark = 0;
    std::optional<GUID> mCurrentLayer;
    bool mLayerIsReplacedPlaceholder = false;
    // The surfaces hold an edit the layer's texture has not received yet.
    bool mSurfaceIsAhead = false;
};

}  // namespace pemlark
