#pragma once
// A perspective or warp effect's offsets written at the current frame, as one undo step named
// "action.layer_transform": every corner or grid point as a keyframe edit of its "cx"/"cy" index
// channel, the effect made visible and effect rendering turned on first. A warp's depths and grid
// size are plain values. A warp the bones deform refuses the edit with a self-closing alert.
namespace pemlark {

class Editor;
class PerspectiveEffect;
class WarpEffect;
struct PerspectiveTransformOffsets;
struct WarpTransformOffsets;

void writeOffsets(PerspectiveEffect& effect, const PerspectiveTransformOffsets& offsets, Editor& editor);
void writeOffsets(WarpEffect& effect, const WarpTransformOffsets& offsets, Editor& editor);

}  // namespace pemlark
