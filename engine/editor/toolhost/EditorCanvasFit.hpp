#pragma once
// Where the Editor's canvas shows the project: the area the panels leave free, the fit of the
// project into it, and bringing a part of the world into view. Main thread only.
#include "engine/canvas/Forward.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/foundation/Transform.hpp"

namespace pemlark {

// The canvas area the panels leave free, in canvas pixels.
[[nodiscard]] const Rect& visibleCanvasArea(const Editor& editor);
void setVisibleCanvasArea(Editor& editor, const Rect& area);
// The size of new pixel layers, after the clip's canvas changed size.
void setPixelLayerSize(Editor& editor, Int2 size);
// The world-to-canvas transform that fits the project into the visible area.
[[nodiscard]] const Transform& transformToFit(const Editor& editor);
// Fits the pixel layer size into the visible area inset by 100 on every side.
void updateTransformToFit(Editor& editor);
// Brings the world rectangle into the visible area inset by 50 on every side: with zoomToFit
// scaled to fit and centred (rotation 0), else moved the least that brings it inside (not at
// all when it is inside). A rectangle of zero size changes nothing.
void bringIntoView(Editor& editor, const Rect& worldRect, bool zoomToFit, bool animated = true);
// The canvas at the fit, animated only when asked, with the fit's rotation when resetRotation.
void fitContentToVisibleArea(Editor& editor, bool animated, bool resetRotation);
// Whether the canvas is within 10 % of the fit's scale and 100 pixels of its position.
[[nodiscard]] bool isCanvasCloseToFit(const Editor& editor);
// The canvas's own fit (its delegate's): with the option autoFitCanvas, animated to the fit.
void fitCanvasToVisibleArea(const Editor& editor, Canvas& canvas);
// The canvas mirrored across its vertical axis (horizontally) or its horizontal one, or back, for
// every project: the preference toggled, the editor refreshed whole and the canvas drawn again.
// The editor's keys and the project's actions popover flip through it.
void toggleCanvasFlip(Editor& editor, bool horizontally);

}  // namespace pemlark
