#pragma once
// Two tuning values of the brush engine that the debug panel shows and sets; nothing else reads
// them, so a change has no further effect. Main thread only, without locks.

namespace pemlark {

inline float DEBUG_BRUSH_FORCE_SMOOTHING_INCREASE = 0.01f;
inline float DEBUG_BRUSH_SHAPE_ROTATION_INCREASE = 0;  // radians

}  // namespace pemlark
