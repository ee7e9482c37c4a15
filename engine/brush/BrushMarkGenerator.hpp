#pragma once
// The mark generation of a Brush: the limits of the guides and the ruler on each context's
// inputs, where along the input path marks fall and how each mark's size, flow, opacity,
// rotation, colour, grain, scatter and wet mix follow from the settings and the stroke's setup,
// the copies of the symmetry contexts, pixel-perfect stashing, the centre line of a vector
// stroke, and the random values the marks draw (replayed for the hover mark). A part of its
// Brush, made and owned by it (the brush outlives it); main thread only, as the brush.
#include "engine/brush/Forward.hpp"
#include "engine/canvas/PencilInput.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/render/BrushMark.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace pemlark {

class BrushStroke;
struct LastPathData;

// One modulation of a setting: an input (0 to 1) and its weight; a negative weight inverts it.
struct BrushControl {
    float input = 0;
    float weight = 0;
};

// The one mark a pixel-perfect stroke keeps back.
struct BrushStashedMark {
    Int2 pixel;
    BrushMark mark;
    Float2 positionOnPath;
};

class BrushMarkGenerator {
public:
    explicit BrushMarkGenerator(Brush& brush) : mBrush(brush) {}
    BrushMarkGenerator(const BrushMarkGenerator&) = delete;
    BrushMarkGenerator& operator=(const BrushMarkGenerator&) = delete;

    // Adds the marks of one input to stroke (the context's stroke, its predicted stroke or the
    // hover stroke), advancing lastPathData; the area they cover, zero when none was added.
    Rect generateMarks(const PencilInput& input, SingleBrushContext& context, BrushStroke& stroke,
                       LastPathData& lastPathData);
    // The mark size (width, height) and its offset from the path at one position.
    std::pair<Float2, Float2> markSize(const SingleBrushContext& context, float baseSize, float pressure, float tilt,
                                       float azimuth, float speed, Float2 direction, float roll);
    // (1 − Σ|weight|)·value + (base, else value)·Σ(weight ≥ 0 ? input·weight : (1 − input)·|weight|).
    [[nodiscard]] static float applyControls(std::optional<float> base, std::span<const BrushControl> controls,
                                             float value);
    // A uniform float in [lo, hi] (2^24 + 1 steps), from the replay buffer, the seeded source or
    // the system's, in the order the marks need them.
    float randomFloat(float lo, float hi);
    // The limits of the guides and the ruler for one context's inputs (at an event or at the end).
    void limitInputs(SingleBrushContext& context, std::vector<PencilInput>& inputs,
                     std::optional<std::vector<PencilInput>>* predicted, bool strokeEnds);
    // A symmetry copy takes its source's stroke, and its subpath of a vector stroke.
    void copyFromSymmetrySource(SingleBrushContext& copy, const SingleBrushContext& source);
    // The end of the stroke for one context: the filter's last inputs, a symmetry copy's stroke,
    // the auto-fill closure.
    void finishContextStroke(SingleBrushContext& context);
    // The square a mark covers in its context's space, and the size of the quad it is stamped as.
    [[nodiscard]] Rect markArea(const SingleBrushContext& context, const BrushMark& mark) const;
    [[nodiscard]] Float2 markGeometrySize(const SingleBrushContext& context, const BrushMark& mark) const;

    // A stroke's start: no stashed mark and no vector stroke.
    void resetForStroke();
    // An empty centre line of one subpath per stroke copy, for a vector stroke.
    void beginVectorStroke(size_t subpathCount);
    // A recognised shape's fitted outline as the centre line, copied through each symmetry copy's
    // transform.
    void replaceVectorStroke(const Path::Subpath& fitShape);
    void removePredictedControlPointsFromVectorStroke();

    // The centre line of a vector stroke: one subpath per stroke copy.
    [[nodiscard]] const std::optional<Path>& vectorStroke() const { return mVectorStroke; }
    [[nodiscard]] int64_t predictedControlPointsCountInVectorStrokePath() const {
        return mPredictedControlPointsCountInVectorStrokePath;
    }
    [[nodiscard]] const std::optional<BrushStashedMark>& stashedMark() const { return mStashedMark; }
    [[nodiscard]] const std::vector<float>& randomFloatBuffer() const { return mRandomFloatBuffer; }
    [[nodiscard]] bool bufferNewRandomFloats() const { return mBufferNewRandomFloats; }
    [[nodiscard]] int64_t currentRandomFloatBufferIndex() const { return mCurrentRandomFloatBufferIndex; }

private:
    friend struct BrushMarkGeneration;

    // The pixel a pixel-perfect stroke still holds back, placed when the stroke ends.
    void placeStashedMarkAtStrokeEnd(SingleBrushContext& context);
    [[nodiscard]] AffineTransform surfaceToScreen() const;

    Brush& mBrush;
    std::vector<float> mRandomFloatBuffer;
    bool mBufferNewRandomFloats = false;
    int64_t mCurrentRandomFloatBufferIndex = 0;
    // Set for the length of a generateMarks call on a predicted stroke: its draws never touch the
    // seeded source or the replay buffer.
    bool mDrawingPredicted = false;
    std::optional<BrushStashedMark> mStashedMark;
    std::optional<Path> mVectorStroke;
    int64_t mPredictedControlPointsCountInVectorStrokePath = 0;
};

}  // namespace pemlark
