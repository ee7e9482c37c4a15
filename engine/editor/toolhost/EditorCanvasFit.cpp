// Editor: the visible canvas area, the fit of the project into it and bringing the world into view.
#include "engine/editor/toolhost/EditorCanvasFit.hpp"
#include "engine/editor/toolhost/Editor+Private.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/EditorEngine.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

// Stores the area left free and the transform derived from it in the Editor's internals, and moves
// the canvas by building a target transform and handing it to setWorldFlipToCanvas. Setting the
// area or the pixel layer size does not recompute the fit: updateTransformToFit has to run after
// either, because the fit functions and isCanvasCloseToFit read the stored transform as it stands.
// bringIntoView computes from the area directly and ignores the stored fit.
const Rect& visibleCanvasArea(const Editor& editor) { return internalsOf(editor).visibleCanvasArea; }

void setVisibleCanvasArea(Editor& editor, const Rect& area) { internalsOf(editor).visibleCanvasArea = area; }

void setPixelLayerSize(Editor& editor, Int2 size) { EditorPrivate::options(editor).pixelLayerSize = size; }

const Transform& transformToFit(const Editor& editor) { return internalsOf(editor).transformToFit; }

void updateTransformToFit(Editor& editor) {
    const Rect& visible = internalsOf(editor).visibleCanvasArea;
    Transform& fit = internalsOf(editor).transformToFit;
    const Rect inset(visible.origin + Float2{100, 100}, visible.size - Float2{200, 200});
    const Float2 s{float(editor.options().pixelLayerSize.x), float(editor.options().pixelLayerSize.y)};
    // The tighter axis decides the scale. A 1200 x 900 area at the origin leaves 1000 x 700 from
    // (100, 100); a 2000 x 1000 layer is wider in proportion (2 against 1.43), so the scale is
    // 1000 / 2000 = 0.5 and the position becomes (100, 200).
    float scale = 0;
    // An area no larger than its insets has nothing to fit into: scale 1, never a mirroring one.
    if (s.x > 0 && s.y > 0 && inset.size.x > 0 && inset.size.y > 0)
        scale = s.x / s.y > inset.size.x / inset.size.y ? inset.size.x / s.x : inset.size.y / s.y;
    if (scale <= 0 || !std::isfinite(scale)) scale = 1;
    fit.position = inset.origin + (inset.size - s * scale) * 0.5f;
    fit.rotation = 0;
    fit.scale = {scale, scale};
}

void bringIntoView(Editor& editor, const Rect& worldRect, bool zoomToFit, bool animated) {
    const Rect& visible = internalsOf(editor).visibleCanvasArea;
    if (worldRect.size.x == 0 || worldRect.size.y == 0) return;
    const Rect area(visible.origin + Float2{50, 50}, visible.size - Float2{100, 100});
    Transform target = editor.canvas()->worldFlipToCanvasTransform();
    if (zoomToFit) {
        const float scale = std::min(area.size.x / worldRect.size.x, area.size.y / worldRect.size.y);
        // Written as a negation so that NaN is refused too. An area of 100 or less on a side also
        // ends here, with the canvas left where it was.
        if (!(scale > 0) || !std::isfinite(scale)) return;
        target.scale = {scale, scale};
        target.rotation = 0;
        // The position is zeroed first so that centreNow measures the centre under the new scale
        // alone; the difference to the area's centre is then the whole position.
        target.position = {0, 0};
        const Float2 centreNow = target.getAffineTransform() * worldRect.center();
        target.position = area.center() - centreNow;
    } else {
        const Rect box = worldRect.aabbAfterTransform(editor.canvas()->worldToCanvas());
        if (area.contains(box.origin) && area.contains(box.origin + box.size)) return;
        // The largest origin at which the box still ends inside the area. For a box larger than
        // the area it lies before the area's origin, so the max keeps the clamp's bounds in order
        // and pins the box to that origin. With x from 50 to 850, a box 300 wide at 700 goes to
        // 550.
        const Float2 far = area.origin + area.size - box.size;
        const Float2 origin{std::clamp(box.origin.x, area.origin.x, std::max(area.origin.x, far.x)),
                            std::clamp(box.origin.y, area.origin.y, std::max(area.origin.y, far.y))};
        target.position += origin - box.origin;
    }
    editor.canvas()->setWorldFlipToCanvas(target, animated, 0.12f);
    editor.setNeedsRender();
}

void fitContentToVisibleArea(Editor& editor, bool animated, bool resetRotation) {
    Transform target = editor.canvas()->worldFlipToCanvasTransform();
    target.position = internalsOf(editor).transformToFit.position;
    target.scale = internalsOf(editor).transformToFit.scale;
    if (resetRotation) target.rotation = internalsOf(editor).transformToFit.rotation;
    editor.canvas()->setWorldFlipToCanvas(target, animated, 0.12f);
}

bool isCanvasCloseToFit(const Editor& editor) {
    const Transform& current = editor.canvas()->worldFlipToCanvasTransform();
    const Float2 ratio = current.scale / internalsOf(editor).transformToFit.scale;
    // Only the larger axis ratio is compared, and rotation not at all. Against a fit scale of 0.5,
    // 0.54 gives 1.08 and is close, 0.56 gives 1.12 and is not.
    const float larger = std::max(ratio.x, ratio.y);
    const Float2 offset = current.position - internalsOf(editor).transformToFit.position;
    return std::abs(larger - 1) < 0.1f && std::sqrt(offset.x * offset.x + offset.y * offset.y) < 100;
}

void fitCanvasToVisibleArea(const Editor& editor, Canvas& canvas) {
    if (!editor.options().autoFitCanvas) return;
    const Transform& current = canvas.worldFlipToCanvasTransform();
    Transform target = current;
    target.position = internalsOf(editor).transformToFit.position;
    target.scale = internalsOf(editor).transformToFit.scale;
    canvas.setWorldFlipToCanvas(target, true, 0.12f);
}

void toggleCanvasFlip(Editor& editor, bool horizontally) {
    const auto preferences = editor.engine()->preferences();
    if (!preferences) return;
    if (horizontally)
        preferences->setFlipCanvasX(!preferences->flipCanvasX());
    else
        preferences->setFlipCanvasY(!preferences->flipCanvasY());
    editor.setNeedsRefresh(RefreshFlags::all);
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
}

}  // namespace pemlark
