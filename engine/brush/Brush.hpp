#pragma once
// The stroke engine of one brush document: takes the pencil inputs of a stroke, smooths them,
// limits them to the guides and the ruler, generates marks for the primary brush, the dual brush
// and every symmetry copy, and records render nodes that stamp the marks, show the live stroke
// and commit it into the surface. Made from a brush document by the tool, preview or editor that
// draws with it and reused stroke after stroke; shared by reference (its contexts point back at
// it). Used by one thread at a time, its owner's; takes no lock of its own and only records
// nodes, which the renderer runs later on the rendering queue. What a stroke is drawn with comes
// in one value (BrushStrokeSetup) at its start; the rest is read through accessors.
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

class AnyRenderNode;
class RenderQueue;
class SeededRandom;
class Texture;
struct BrushNode;
struct VectorShapeNode;
enum class TextureFilteringMode : uint8_t;

// How the live display shows one context's stroke: its composite's opacity, blend mode and flags.
struct StrokeDisplayOptions {
    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    bool alphaLock = false;
    bool dualBrushComposite = false;
    // Where the group may draw in clip space: what it shows and all it is blended with.
    Rect clipBounds;
};

// Where the live display draws: surface pixels into the target's pixels and into clip space, the
// shared unit quad into clip space, and the filtering of the stroke textures.
struct StrokeDisplaySpace {
    AffineTransform surfaceToScreen;
    AffineTransform quadToClip;
    AffineTransform surfaceToClip;
    TextureFilteringMode textureFiltering;
};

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

    struct SymmetryBrushPair {
        std::shared_ptr<SingleBrushContext> primary;
        std::shared_ptr<SingleBrushContext> secondary;  // may be null
    };

    // The one mark a pixel-perfect stroke keeps back.
    struct StashedMark {
        Int2 pixel;
        BrushMark mark;
        Float2 positionOnPath;
    };

    // One modulation of a setting: an input (0 to 1) and its weight; a negative weight inverts it.
    struct Control {
        float input = 0;
        float weight = 0;
    };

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
    // stroke would begin with.
    Rect setHoverStrokeInput(const PencilInput& hoverInput, BrushStrokeSetup setup);
    void drawHoverPreview(RenderQueue& queue, float opacity, const AffineTransform& surfaceToScreen,
                          const AffineTransform& projection);

    // Stroke rendering (Brush+Rendering.cpp). Records, for every context in the order of
    // brushes(), its shape atlas when flagged, the clear of a fresh stroke texture, the auto fill
    // of shape assist and the stamping of the marks made since the last call (in chunks, each
    // after a wet-mix pass, for wet strokes that are not real-time). Predicted marks are never
    // stamped. A context without its target (no surface for wet strokes, no stroke texture
    // otherwise) ends the call: the marks wait for a later one.
    void renderBrushStroke(RenderQueue& queue);
    // The context's shape atlas into a new atlas texture, when flagged and laid out.
    void renderShapeAtlasIfNeeded(SingleBrushContext& context, RenderQueue& queue);
    // The paint picked up under one mark into the context's first colour texture (made on first
    // use), and on the stroke's first pass copied into the second.
    void renderWetMix(RenderQueue& queue, SingleBrushContext& context, const BrushMark& mark,
                      const WetMixMark& wetMixMark);

    // Stroke commit (Brush+Commit.cpp). The stroke textures of every pair composited into region
    // of surface (surfaceHandle names it and carries a capture the commit gives back), with the
    // commit blend mode, the stroke's opacity, the per-stroke grain and auto fill, inside a
    // display segment over region; each stroke texture is given back and forgotten.
    void commitStroke(RenderQueue& queue, const std::shared_ptr<Texture>& surface, const IntRect& region,
                      const TextureHandle& surfaceHandle, BlendMode blendMode);
    // The composite of one context's stroke texture (a group with its auto fill and the mask when
    // it fills), then the release of the stroke texture and, for per-stroke grain, of a capture
    // of the grain; nothing without a stroke texture.
    void pushStrokeTextureComposite(SingleBrushContext& context, BlendMode blendMode, bool alphaLock,
                                    bool dualBrushComposite, std::vector<AnyRenderNode>& nodes, float opacity);
    // The closed polygon through the positions of the context's marks, filled with the primary
    // colour, in the context's own space (through its symmetry transform for a copy).
    [[nodiscard]] VectorShapeNode autoFillShapeNode(const SingleBrushContext& context) const;

    // Display (Brush+Display.cpp). Records the surface with the live stroke (the stroke textures
    // and the predicted marks) composited onto the current target in place of the layer, with
    // the layer's opacity and blend mode, then the cursor outline at the newest mark.
    // surfaceGeometryMat: the shared unit quad into surface pixels; surfaceToScreen: surface
    // pixels into the target's; projection: the target's pixels into its clip space.
    void renderBrushSurfaceForDisplay(RenderQueue& queue, const TextureHandle& surface,
                                      const AffineTransform& surfaceGeometryMat, const AffineTransform& surfaceToScreen,
                                      const AffineTransform& projection, float opacity, BlendMode blendMode,
                                      TextureFilteringMode textureFiltering);
    // The surface, captured, composited plainly (normal, opacity 1) through mvp.
    void pushSurfaceComposite(const TextureHandle& surface, RenderQueue& queue, const AffineTransform& mvp,
                              TextureFilteringMode textureFiltering);
    // The display of one context's stroke, appended to nodes: its stroke texture (in a group under
    // its predicted marks when it has any) or, without one, its predicted marks alone.
    void pushStrokeForDisplay(SingleBrushContext& context, const StrokeDisplaySpace& space,
                              const StrokeDisplayOptions& options, std::vector<AnyRenderNode>& nodes);
    // The outline of the primary brush's shape at the mark, turned and mirrored like its stamp.
    void pushSurfaceDisplayNodes(const BrushMark& mark, RenderQueue& queue, const AffineTransform& surfaceToClip,
                                 float opacity);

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
    // 0: the primary context's stroke; k ≥ 1: the primary stroke of symmetry copy k − 1.
    [[nodiscard]] std::shared_ptr<BrushStroke> getPrimaryBrushStroke(int64_t index) const;

    // Mark generation.
    // Adds the marks of one input to stroke (the context's stroke, its predicted stroke or the
    // hover stroke), advancing lastPathData; the area they cover, zero when none was added.
    Rect generateMarks(const PencilInput& input, SingleBrushContext& context, BrushStroke& stroke,
                       LastPathData& lastPathData);
    // The mark size (width, height) and its offset from the path at one position.
    std::pair<Float2, Float2> markSize(const SingleBrushContext& context, float baseSize, float pressure, float tilt,
                                       float azimuth, float speed, Float2 direction, float roll);
    // (1 − Σ|weight|)·value + (base, else value)·Σ(weight ≥ 0 ? input·weight : (1 − input)·|weight|).
    [[nodiscard]] static float applyControls(std::optional<float> base, std::span<const Control> controls,
                                             float value);
    // The end of the stroke for one context: the filter's last inputs, a symmetry copy's stroke,
    // the auto-fill closure.
    void finishContextStroke(SingleBrushContext& context);
    // A uniform float in [lo, hi] (2^24 + 1 steps), from the replay buffer, the seeded source or
    // the system's, in the order the marks need them.
    float randomFloat(float lo, float hi);

    // Readable state.
    [[nodiscard]] const std::shared_ptr<BrushSettingsContainer>& settingsContainer() const { return mSettingsContainer; }
    [[nodiscard]] const BrushServices& services() const { return mServices; }
    [[nodiscard]] const SurfaceTransform& surfaceTransform() const { return mSetup.surfaceTransform; }
    [[nodiscard]] const std::optional<TextureHandle>& surfaceTexture() const { return mSurfaceTexture; }
    [[nodiscard]] const std::shared_ptr<BrushStroke>& dummyHoverStroke() const { return mDummyHoverStroke; }
    [[nodiscard]] const std::shared_ptr<SingleBrushContext>& primaryBrush() const { return mPrimaryBrush; }
    [[nodiscard]] const std::shared_ptr<SingleBrushContext>& secondaryBrush() const { return mSecondaryBrush; }
    [[nodiscard]] const std::vector<SymmetryBrushPair>& symmetryBrushes() const { return mSymmetryBrushes; }
    // Primary, secondary, then each symmetry pair's primary and secondary.
    [[nodiscard]] const std::vector<std::shared_ptr<SingleBrushContext>>& brushes() const { return mBrushes; }
    [[nodiscard]] const std::optional<StashedMark>& stashedMark() const { return mStashedMark; }
    [[nodiscard]] bool duringStroke() const { return mDuringStroke; }
    [[nodiscard]] bool duringShapeAssist() const { return mDuringShapeAssist; }
    // The centre line of a vector stroke: one subpath per stroke copy.
    [[nodiscard]] const std::optional<Path>& vectorStroke() const { return mVectorStroke; }
    [[nodiscard]] int64_t predictedControlPointsCountInVectorStrokePath() const {
        return mPredictedControlPointsCountInVectorStrokePath;
    }
    [[nodiscard]] const std::vector<float>& randomFloatBuffer() const { return mRandomFloatBuffer; }
    [[nodiscard]] bool bufferNewRandomFloats() const { return mBufferNewRandomFloats; }
    [[nodiscard]] int64_t currentRandomFloatBufferIndex() const { return mCurrentRandomFloatBufferIndex; }

private:
    friend struct BrushMarkGeneration;

    void makeContexts();
    // The overrides when set, else the document's settings, into every context.
    void applySettingsToContexts(const std::optional<BrushSettings>& settingsOverride,
                                 const std::optional<BrushSettings>& dualSettingsOverride);
    // A context's shape and grain textures, captured; the settings are repaired in place when a
    // texture falls back.
    std::pair<TextureHandle, TextureHandle> obtainTextures(BrushSettings& settings, bool primary);
    void rebuildBrushes();
    void setUpStroke(std::optional<float> smoothingOverride, std::optional<bool> realTime);
    void resetContextForStroke(SingleBrushContext& context, bool wetMixed, std::optional<float> smoothingOverride,
                               bool realTime);
    void releaseTextures(SingleBrushContext& context);
    void makeStrokeTexture(SingleBrushContext& context, const TextureHandle& surface);
    // The atlas layout rule: kept while its metadata matches the surface's flips and the
    // context's shape flips and anti-aliasing, else laid out anew and flagged for rendering.
    void updateShapeAtlas(SingleBrushContext& context);
    // Lays out the context's atlas when it has none.
    void ensureShapeAtlas(SingleBrushContext& context);
    // The size of the quad a mark is stamped as, from the context's atlas.
    [[nodiscard]] Float2 markGeometrySize(const SingleBrushContext& context, const BrushMark& mark) const;
    // Stamps the new marks of one context; false when the context's target is missing.
    bool renderContextStroke(SingleBrushContext& context, RenderQueue& queue);
    // A BrushNode stamping the marks with the context's atlas, grain and settings and the
    // brush's strength, alpha lock and mask; for a wet stroke, with its colour pair.
    [[nodiscard]] BrushNode stampNode(const SingleBrushContext& context, std::vector<BrushMark> marks,
                                      const AffineTransform& projection) const;
    void removePredictedControlPointsFromVectorStroke();
    // The limits of the guides and the ruler for one context's inputs (at an event or at the end).
    void limitInputs(SingleBrushContext& context, std::vector<PencilInput>& inputs,
                     std::optional<std::vector<PencilInput>>* predicted, bool strokeEnds);
    [[nodiscard]] AffineTransform surfaceToScreen() const;
    // The source whose stroke a symmetry copy takes; null for a copy without one.
    [[nodiscard]] SingleBrushContext* symmetrySource(const SingleBrushContext& copy) const;
    void copyFromSymmetrySource(SingleBrushContext& copy, const SingleBrushContext& source);
    void placeStashedMarkAtStrokeEnd(SingleBrushContext& context);
    [[nodiscard]] Rect markArea(const SingleBrushContext& context, const BrushMark& mark) const;
    // The surface pixels a context's display shows: its stamped marks and its predicted ones.
    [[nodiscard]] Rect displayedArea(const SingleBrushContext& context) const;

    std::shared_ptr<BrushSettingsContainer> mSettingsContainer;
    BrushServices mServices;
    std::vector<float> mRandomFloatBuffer;
    bool mBufferNewRandomFloats = false;
    int64_t mCurrentRandomFloatBufferIndex = 0;
    // Set for the length of a generateMarks call on a predicted stroke: its draws never touch the
    // seeded source or the replay buffer.
    bool mDrawingPredicted = false;
    BrushStrokeSetup mSetup;
    std::optional<TextureHandle> mSurfaceTexture;
    std::shared_ptr<BrushStroke> mDummyHoverStroke;
    std::shared_ptr<SingleBrushContext> mPrimaryBrush;
    std::shared_ptr<SingleBrushContext> mSecondaryBrush;
    std::vector<SymmetryBrushPair> mSymmetryBrushes;
    std::vector<std::shared_ptr<SingleBrushContext>> mBrushes;
    std::optional<StashedMark> mStashedMark;
    bool mDuringStroke = false;
    bool mDuringShapeAssist = false;
    std::optional<Path> mVectorStroke;
    int64_t mPredictedControlPointsCountInVectorStrokePath = 0;
};

}  // namespace pemlark
