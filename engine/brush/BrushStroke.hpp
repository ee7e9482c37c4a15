#pragma once
// The marks of one stroke of one brush context, with the inputs that made them, and the
// mark-generation state a context carries from one input to the next. Used on the brush's
// thread.
#include "engine/render/BrushMark.hpp"
#include "engine/canvas/PencilInput.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Rect.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pemlark {

struct LastPathData {
    float force = 0;        // at the last mark
    Float2 position;        // of the last mark placed (after scatter)
    Float2 positionOnPath;  // of the last mark (before scatter)
    float speed = 0;        // smoothed, at the last mark
    float roll = 0;         // at the last mark
    std::optional<PencilInput> input;  // the last input processed; none before the first mark
    float load = 1;         // paint left; decays mark by mark
    int64_t lastRenderedMarkIndex = -1;  // the last mark already stamped into a texture

    // Fresh state for a stroke that starts with the given load.
    static LastPathData withLoad(float load) {
        LastPathData data;
        data.load = load;
        return data;
    }
};

// Shared by reference: a context's stroke, its predicted stroke and the brush's hover stroke.
class BrushStroke {
public:
    BrushStroke(bool wetMixed, bool realTimeRender) : wetMixed(wetMixed), realTimeRender(realTimeRender) {}
    BrushStroke(const BrushStroke&) = delete;
    BrushStroke& operator=(const BrushStroke&) = delete;

    std::vector<PencilInput> inputs;  // exactly the inputs that produced marks
    std::vector<BrushMark> marks;
    std::vector<WetMixMark> wetMixMarks;           // one per mark of a wet-mixed stroke
    std::vector<BrushMarkOptionalData> optionalData;  // one per mark when the brush uses them
    float baseRotation = 0;
    Rect modifiedArea;         // covered by the marks, before the symmetry transform
    Float2 lastPositionOnPath; // path position of the last mark, before scatter
    AffineTransform symmetryTransform;  // from the primary stroke into this copy
    bool wetMixed = false;
    // The new marks of a wet-mixed stroke are stamped in one pass rather than in chunks.
    bool realTimeRender = true;

    // Empties the marks and inputs (keeping their storage), the area and the symmetry transform.
    void reset();
    // This stroke's inputs, marks, wet-mix and optional data, area and path position into
    // another; it keeps its own base rotation, symmetry transform and flags.
    void copyInto(BrushStroke& symmetryStroke) const;
    // Keeps input when marks grew past marksBefore.
    void appendInputIfMarksAdded(const PencilInput& input, size_t marksBefore);
};

}  // namespace pemlark
