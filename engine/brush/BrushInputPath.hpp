#pragma once
// A scripted stroke: the pencil inputs of one stroke in order, and whether it is complete. Brush
// previews and thumbnails draw brushes along one; the brush tool keeps its last stroke as one. A
// plain value.
#include "engine/canvas/PencilInput.hpp"

#include <string>
#include <vector>

namespace pemlark {

struct BrushInputPath {
    std::vector<PencilInput> inputs;
    bool hasEnded = false;

    bool operator==(const BrushInputPath&) const = default;

    // Reads like the constructor call that makes the path again, so a captured stroke can be
    // pasted back as a scripted one:
    //     BrushInputPath(inputs: [PencilInput(force: 0.5, ..., timestamp: 0.25), ...])
    // Numbers in their shortest round-trip form.
    [[nodiscard]] std::string debugDescription() const;
};

}  // namespace pemlark
