/*
 * Empties a stroke for reuse, copies its marks and data to a symmetry stroke, and keeps the inputs
 * that placed marks.
 */
#include "engine/brush/BrushStroke.hpp"

namespace pemlark {

void BrushStroke::reset() {
    inputs.clear();
    marks.clear();
    wetMixMarks.clear();
    optionalData.clear();
    modifiedArea = Rect::zero;
    symmetryTransform = AffineTransform::identity;
}

void BrushStroke::copyInto(BrushStroke& symmetryStroke) const {
    symmetryStroke.inputs = inputs;
    symmetryStroke.marks = marks;
    symmetryStroke.wetMixMarks = wetMixMarks;
    symmetryStroke.optionalData = optionalData;
    symmetryStroke.modifiedArea = modifiedArea;
    symmetryStroke.lastPositionOnPath = lastPositionOnPath;
}

void BrushStroke::appendInputIfMarksAdded(const PencilInput& input, size_t marksBefore) {
    // An input is stored once however many marks it placed: 3 marks before and 5 after add one
    // entry.
    if (marks.size() != marksBefore) inputs.push_back(input);
}

}  // namespace pemlark
