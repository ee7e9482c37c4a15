/*
 * Builds the loupe once from stacked layers; later calls just move and recolour it. The
 * constructor adds the rings and the crosshair and keeps weak references to the two coloured
 * rings. refresh asks the delegate for the position and colours and the canvas for its transforms,
 * so both must be set before it has an effect.
 */
#include "engine/tools/pipette/PipetteGizmo.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "platform/ui/core/Layer.hpp"

#include <array>

namespace pemlark {
namespace {

graphics::Color loupeOpaque(RGBColor c) { return {double(c.r()), double(c.g()), double(c.b()), 1}; }

std::shared_ptr<ui::Layer> loupeLayer(graphics::Rect frame) {
    auto layer = std::make_shared<ui::Layer>();
    layer->setFrame(frame);
    return layer;
}

}  // namespace

PipetteGizmo::PipetteGizmo(graphics::Rect frame) : HittestPassthroughView(frame) {
    const double w = frame.size.width, h = frame.size.height;
    ui::Layer& own = layer();
    own.setCornerRadius(w / 2);
    own.setBorderWidth(2);
    own.setBorderColor(loupeOpaque(theme::gizmoDarkRGB));

    // With borders drawn inward the rings meet without gaps: this one fills the 3 points outside
    // the frame, the view's own border 0 to 2, the coloured rings 2 to 16.
    const auto outer = loupeLayer({{-3, -3}, {116, 116}});
    outer->setBorderWidth(3);
    outer->setBorderColor(loupeOpaque(theme::gizmoLightRGB));
    outer->setCornerRadius(58);
    own.addSublayer(outer);

    const auto previous = loupeLayer({{2, 2}, {106, 106}});
    previous->setBorderWidth(14);
    previous->setCornerRadius(53);
    own.addSublayer(previous);
    mPreviousColorLayer = previous;

    const auto current = loupeLayer({{2, 2}, {106, 106}});
    current->setBorderWidth(14);
    current->setCornerRadius(53);
    // The mask's opaque part is where this ring shows; below it the previous colour's ring
    // appears, so that ring has to be added first.
    const auto upperHalf = loupeLayer({{0, 0}, {w, h / 2}});
    upperHalf->setBackgroundColor(graphics::Color{0, 0, 0, 1});
    current->setMask(upperHalf);
    own.addSublayer(current);
    mCurrentColorLayer = current;

    // In a 110-point frame the centre is 55: the side ticks span 52 to 54 and 56 to 58, leaving
    // the middle uncovered.
    const double mx = w / 2, my = h / 2;
    const std::array<graphics::Rect, 4> ticks = {graphics::Rect{{mx - 3, my - 0.5}, {2, 1}},
                                                 graphics::Rect{{mx + 1, my - 0.5}, {2, 1}},
                                                 graphics::Rect{{mx - 0.5, my - 3}, {1, 2}},
                                                 graphics::Rect{{mx - 0.5, my + 1}, {1, 2}}};
    for (const graphics::Rect& r : ticks) {
        const auto tick = loupeLayer(r);
        tick->setBackgroundColor(loupeOpaque(theme::gizmoLightRGB));
        own.addSublayer(tick);
    }
}

void PipetteGizmo::refresh() {
    const std::shared_ptr<PipetteGizmoDelegate> d = delegate.lock();
    const std::shared_ptr<Canvas> c = canvas.lock();
    if (!d || !c) return;
    const Float2 centre = c->canvasToScreen() * c->worldToCanvas() * d->getPipetteWorldPosition();
    layer().setPosition({double(centre.x), double(centre.y)});
    // With actions disabled the rings switch colour at once instead of fading.
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    if (const auto current = currentColorLayer()) current->setBorderColor(loupeOpaque(d->getCurrentColor()));
    if (const auto previous = previousColorLayer()) previous->setBorderColor(loupeOpaque(d->getPreviousColor()));
    ui::Transaction::commit();
}

}  // namespace pemlark
