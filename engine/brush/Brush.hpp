#pragma once
// The stroke engine of one brush document: takes the pencil inputs of a stroke, smooths them,
// limits them to the guides and the ruler, generates marks for the primary brush, the dual brush
// and every symmetry copy, and records render nodes that stamp the marks, show the live stroke
// and commit it into the surface. Made from a brush document by the tool, preview or editor that
// draws with it and reused stroke after stroke; shared by reference (its contexts point back at
// it). Used by one thread at a time, its owner's; takes no lock of its own and only records
// nodes, which the renderer runs later on the rendering queue. What a stroke is drawn with comes
// in one value (BrushStrokeSetup) at its start; the rest is read through accessors. The brush
// keeps the stroke's state and cycle; its contexts, mark generation, stamping, commit and live
// display are parts it owns (BrushContexts, BrushMarkGenerator, BrushStrokeRenderer,
// BrushStrokeCommit, BrushStrokeDisplay), each keeping the brush by reference.
#include "engine/brush/BrushContexts.hpp"
#include "engine/brush/BrushMarkGenerator.hpp"
#include "engine/brush/BrushServices.hpp"
#include "engine/brush/BrushSettings.hpp"
#include "engine/brush/BrushStroke.hpp"
#include "engine/brush/BrushStrokeSetup.hpp"
#include "engine/brush/Forward.hpp"
#include "engine/canvas/PencilInput.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/model/project/GuidesAndRulerState.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/render/BrushMark.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace pemlark {

class BrushStrokeCommit;
class BrushStrokeDisplay;
class BrushStrokeRenderer;
class RenderQueue;

class Brush : public std::enable_shared_from_this<Brush> {
    struct Passkey {};

public:
    static constexpr int64_t FILTER_WIDTH = 2;
    static constexpr double ATLAS_SCALE_FACTOR = 0.9;
    static constexpr float MAX_SPEED = 10;
    static constexpr int64_t COLOR_TEXTURE_SIZE = 256;
    static constexpr float MIN_HOVER_MARK_SIZE = 6;
    static constexpr std::array<float, 8> INITIAL_MIN_FORCE_VALUES{0.08f, 0.08f, 0.08f, 0.08f,
                                                                   0.05f, 0.035f, 0.025f, 0.016f};
    // The arithmetic of mark angles: one unit in the last place below the floats nearest π and 2π.
    static constexpr float PI = 3.1415925f;
    static constexpr float TWO_PI = 6.283185f;
    // The built-in textures a brush falls back on when its own are not in the library.
    static constexpr const char* FALLBACK_SHAPE_TEXTURE = "pemlark.brush_texture.shape.round";
    static constexpr const char* FALLBACK_GRAIN_TEXTURE = "pemlark.brush_texture.solid_white";

    using SurfaceTransform = BrushSurfaceTransform;
    using SymmetryBrushPair = BrushSymmetryPair;
    using StashedMark = BrushStashedMark;
    using Control = BrushControl;

    // A brush of the document, holding it captured in the resource manager (it must be filed
    // there) with its textures, until the brush goes. Textures the library does not know are
    // replaced by the built-in round shape and solid grain, and the document is repaired.
    static std::shared_ptr<Brush> make(std::shared_ptr<BrushSettingsContainer> settings, BrushServices services);
    Brush(Passkey, std::shared_ptr<BrushSettingsContainer> settings, BrushServices services);
    // Releases every context's textures, the surface of an unfinished stroke and the document.
    ~Brush();
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;

    // The setup of the running stroke, else of the last stroke or hover mark; a stroke's start
    // spends its forceReload.
    [[nodiscard]] const BrushStrokeSetup& setup() const { return mSetup; }

    // The stroke cycle. Called in the wrong state these return the zero rectangle and change
    // nothing.
    // surface: the texture painted (none for vector strokes); held until endStroke. The setup
    // is the stroke's until the next one begins.
    void beginStroke(const std::optional<TextureHandle>& surface, BrushStrokeSetup setup);
    // Smooths, limits and stamps one event's inputs; the surface area to re-render.
    Rect addInputs(const PencilInputSet& inputs);
    // Stamps the rest and records the commit of a pixel stroke into the surface; the area the
    // whole stroke covers (not clipped to the surface).
    Rect endStroke(RenderQueue& queue);
    // Replaces the running stroke by a recognised shape: its synthetic inputs and, for vector
    // strokes, its fitted outline, drawn with the setup (the stroke's, with what its user
    // changed since: a new random source, a size, overrides).
    Rect addInputsAndRender(const PencilInputSet& shapeInputs, const std::optional<Path::Subpath>& fitShape,
                            BrushStrokeSetup setup);
    // The hover-preview mark for a pencil above the surface, between strokes, with the setup a
    // stroke would begin with; the display draws it.
    Rect setHoverStrokeInput(const PencilInput& hoverInput, BrushStrokeSetup setup);

    // The document's textures or dual-brush presence changed: the owner makes a new Brush.
    [[nodiscard]] bool needsReload() const;
    // The document's settings into every context (a stroke puts its setup's overrides there).
    void applySettingsToContexts();

    [[nodiscard]] BrushMode brushMode() const;
    [[nodiscard]] bool isWetOrVectorStroke() const;
    [[nodiscard]] bool drawsBehind() const;
    [[nodiscard]] bool linearBlend() const;
    [[nodiscard]] float strokeOpacity() const;
    // The blend mode a pixel stroke is committed with.
    [[nodiscard]] BlendMode effectiveBlendMode() const;

    // The parts of the brush, each owned for the brush's life: the contexts it strokes with and
    // their textures, the marks it makes of the inputs, the stamping of the marks into the stroke
    // textures, the commit of those into the surface, and the live display of the stroke.
    [[nodiscard]] BrushContexts& contexts() const { return *mContexts; }
    [[nodiscard]] BrushMarkGenerator& markGenerator() const { return *mMarkGenerator; }
    [[nodiscard]] BrushStrokeRenderer& strokeRenderer() const { return *mStrokeRenderer; }
    [[nodiscard]] BrushStrokeCommit& strokeCommit() const { return *mStrokeCommit; }
    [[nodiscard]] BrushStrokeDisplay& strokeDisplay() const { return *mStrokeDisplay; }

    // Readable state.
    [[nodiscard]] const std::shared_ptr<BrushSettingsContainer>& settingsContainer() const { return mSettingsContainer; }
    [[nodiscard]] const BrushServices& services() const { return mServices; }
    [[nodiscard]] const SurfaceTransform& surfaceTransform() const { return mSetup.surfaceTransform; }
    [[nodiscard]] const std::optional<TextureHandle>& surfaceTexture() const { return mSurfaceTexture; }
    [[nodiscard]] const std::shared_ptr<BrushStroke>& dummyHoverStroke() const { return mDummyHoverStroke; }
    // The primary context (contexts().primaryBrush()).
    [[nodiscard]] const std::shared_ptr<SingleBrushContext>& primaryBrush() const;
    [[nodiscard]] bool duringStroke() const { return mDuringStroke; }
    [[nodiscard]] bool duringShapeAssist() const { return mDuringShapeAssist; }

private:
    void setUpStroke(std::optional<float> smoothingOverride, std::optional<bool> realTime);
    void resetContextForStroke(SingleBrushContext& context, bool wetMixed, std::optional<float> smoothingOverride,
                               bool realTime);

    std::shared_ptr<BrushSettingsContainer> mSettingsContainer;
    BrushServices mServices;
    BrushStrokeSetup mSetup;
    std::optional<TextureHandle> mSurfaceTexture;
    std::shared_ptr<BrushStroke> mDummyHoverStroke;
    bool mDuringStroke = false;
    bool mDuringShapeAssist = false;
    std::unique_ptr<BrushContexts> mContexts;
    std::unique_ptr<BrushMarkGenerator> mMarkGenerator;
    std::unique_ptr<BrushStrokeRenderer> mStrokeRenderer;
    std::unique_ptr<BrushStrokeCommit> mStrokeCommit;
    std::unique_ptr<BrushStrokeDisplay> mStrokeDisplay;
};

}  // namespace pemlark
