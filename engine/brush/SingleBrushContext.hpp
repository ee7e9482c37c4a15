#pragma once
// One brush of a Brush: its primary settings or its dual brush, for the main stroke or one
// symmetry copy, with its textures, input filters, stroke records and mark-generation state. Made
// and held by its Brush, which lays out and renders its atlas and makes its stroke and colour
// textures; its fields are plain state the brush reads and writes on its own thread.
#include "engine/brush/BasicPencilForceFilter.hpp"
#include "engine/brush/BrushSettings.hpp"
#include "engine/brush/BrushStroke.hpp"
#include "engine/brush/Forward.hpp"
#include "engine/brush/PencilInputSmoothingFilter.hpp"
#include "engine/canvas/DrawingGuides.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/render/BrushTextureAtlas.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class SingleBrushContext {
public:
    enum class Mode : int64_t { primary = 0, secondary = 1 };

    SingleBrushContext(Mode mode, BrushSettings settings, TextureHandle shapeTexture, TextureHandle grainTexture,
                       std::weak_ptr<Brush> brush);
    SingleBrushContext(const SingleBrushContext&) = delete;
    SingleBrushContext& operator=(const SingleBrushContext&) = delete;

    Mode mode;
    BrushSettings settings;
    TextureHandle shapeTexture;  // held in the resource manager for the context's life
    std::optional<TextureHandle> shapeAtlasHandle;  // the rendered shape atlas, once made; held
    std::optional<BrushTextureAtlas> shapeAtlas;     // the layout of the atlas
    bool atlasNeedsRender = false;                   // the layout changed since the atlas was rendered
    TextureHandle grainTexture;  // held
    std::optional<TextureHandle> strokeTexture;  // what a non-wet pixel stroke is stamped into; held
    bool strokeTextureNeedsClear = false;
    Rect strokeTextureArea;  // the surface pixels the marks stamped into the stroke texture cover
    std::optional<std::vector<TextureHandle>> colorTextures;  // the wet-mix paint pair; held
    bool needsFirstColorTransfer = false;
    PencilInputSmoothingFilter inputFilter;
    BasicPencilForceFilter forceFilter;
    std::shared_ptr<BrushStroke> stroke;
    std::shared_ptr<BrushStroke> predictedStroke;  // redrawn every event; may be null
    Rect lastPredictedStrokeArea;
    LastPathData lastPathData;
    std::vector<PencilInput> stashedInputs;  // held back while a guide direction is undecided
    std::optional<GuideLimit> guideDirectionLimit;  // none while undecided
    bool checkForRulerLimit = true;
    std::optional<int64_t> symmetryBrushIndex;  // none for the main pair
    std::weak_ptr<Brush> brush;

    [[nodiscard]] bool isSymmetryCopy() const { return symmetryBrushIndex.has_value(); }
};

}  // namespace pemlark
