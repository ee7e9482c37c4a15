#pragma once
// The debug panel's vector, canvas and brush inspections: the curve nearest a tap, the clip's
// shape, subpath and curve counts, the gap-closing notice and the canvas transform's texts.
// Lines go to standard output. Main thread only.
#include "engine/foundation/Simd.hpp"
#include "engine/geometry/CubicBezier.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace pemlark {

class AnimationEditor;
class BaseLayer;
struct Path;
struct Transform;

namespace debugactions {

// The grown box of a curve's four points: a tap this far outside it skips the curve.
inline constexpr float TOUCHED_CURVE_MARGIN = 20;
inline constexpr int TOUCHED_CURVE_SAMPLES = 50;  // intervals: t = 0, 0.02, …, 1

// Point j of every subpath paired with point (j + 1) mod n, open or closed; the curve with the
// sampled point nearest to p among those whose grown box holds p, the earlier on a tie.
[[nodiscard]] std::optional<CubicBezier> closestCurve(const Path& path, Float2 p);
// Arms a one-shot tap on the canvas: prints "Closest curve:" and the curve of the selected path
// layer nearest to the tap, or "A path layer must be selected", then removes itself.
void armTouchedCurvePrint(AnimationEditor& editor);
// The tap's handler, at a location in the canvas view.
void printTouchedCurve(AnimationEditor& editor, Float2 location);

struct VectorCounts {
    int64_t shapes = 0, subpaths = 0, curves = 0;
    bool operator==(const VectorCounts&) const = default;
};
// A vector layer's shapes or a path layer's path; nothing for other kinds.
void countVectorContent(const BaseLayer& layer, VectorCounts& counts);
// The clip's totals, then the selected layer's.
void printVectorCounts(AnimationEditor& editor);
// The DEVELOP notice for a selected group or a layer in one, else "no vector group selected".
void visualizeGapClosingLines(AnimationEditor& editor);

// "(x, y)", the rotation, "(x, y)": each float as its shortest text with a fraction digit.
[[nodiscard]] std::string shortestFloatText(float value);
[[nodiscard]] std::string positionText(const Transform& t);
[[nodiscard]] std::string rotationText(const Transform& t);
[[nodiscard]] std::string scaleText(const Transform& t);

}  // namespace debugactions
}  // namespace pemlark
