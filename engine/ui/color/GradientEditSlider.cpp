/*
 * Shows a gradient's stops as handles and turns taps and drags into edited copies of the gradient.
 * layoutHandles fetches the gradient and the selected index, matches the number of handles to the
 * stops and repaints handles and track. An edit starts from a fresh copy and goes out through
 * onValueChanged; apart from a tap on the track, no edit redraws anything here, so the client has
 * to store the value and call layoutHandles. A handle's id is its index both in mHandles and among
 * the gradient's colours.
 */
#include "engine/ui/color/GradientEditSlider.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/icons/Pattern.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/ui/color/GradientSlider.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark {
namespace {

std::shared_ptr<GizmoHandle> makeColorStopHandle(const std::weak_ptr<EditHistory>& history) {
    GizmoHandleOptions options;
    options.size = 16;
    options.history = history.lock();
    options.tappable = true;
    auto handle = GizmoHandle::make(options);
    handle->setBounds({{0, 0}, {GradientEditSlider::HANDLE_SIDE, GradientEditSlider::HANDLE_SIDE}});
    handle->layer().setCornerRadius(10);
    handle->setBackgroundColor(ui::Color(1, 0, 0));
    handle->layer().setBorderColor(graphics::Color::white());
    return handle;
}

}  // namespace

std::shared_ptr<GradientEditSlider> GradientEditSlider::make(const std::shared_ptr<EditHistory>& history,
                                                             graphics::Rect frame) {
    auto slider = std::make_shared<GradientEditSlider>(frame);
    slider->mHistory = history;
    // This pool replaces the constructor's, whose handles have no history. It holds the history
    // weakly, and a handle made after the history is gone gets none.
    slider->mPool = std::make_unique<Pool<std::shared_ptr<GizmoHandle>>>(
        std::numeric_limits<int64_t>::max(), [weak = std::weak_ptr<EditHistory>(history)] { return makeColorStopHandle(weak); });
    std::weak_ptr<GradientEditSlider> weak = slider;
    slider->mTrackTap = std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer& rec) {
        if (const auto self = weak.lock()) self->trackTapped(rec.location(self.get()).x);
    });
    slider->addGestureRecognizer(slider->mTrackTap);
    // Called here and not in the constructor, since adding handles uses shared_from_this, which
    // needs a shared owner.
    slider->layoutHandles();
    return slider;
}

GradientEditSlider::GradientEditSlider(graphics::Rect frame)
    : ui::View(frame), mTrack(std::make_shared<ui::GradientLayer>()) {
    setAccessibilityIdentifier("colorPicker/gradientStops");
    mTrack->setCornerRadius(6);
    mTrack->setStartPoint({0, 0});
    mTrack->setEndPoint({1, 0});
    layer().addSublayer(mTrack);
    mPool = std::make_unique<Pool<std::shared_ptr<GizmoHandle>>>(std::numeric_limits<int64_t>::max(),
                                                                 [] { return makeColorStopHandle({}); });
}

GradientEditSlider::~GradientEditSlider() = default;

float GradientEditSlider::location(double x) const {
    const double t = (x - INSET) / (bounds().width() - 2 * INSET);
    // A width of exactly 20 divides by zero; the result isn't finite and counts as 0. With a width
    // of 220, x = 60 gives 50 / 200 = 0.25, and x = 4 gives −0.03, clamped to 0.
    if (!std::isfinite(t)) return 0;
    return float(std::clamp(t, 0.0, 1.0));
}

void GradientEditSlider::layoutSubviews() {
    ui::View::layoutSubviews();
    const graphics::Rect track{{0, (bounds().height() - TRACK_HEIGHT) / 2}, {bounds().width(), TRACK_HEIGHT}};
    mTrack->setFrame(track);
    if (mCheckerboard) mCheckerboard->setFrame(track);
    layoutHandles();
}

void GradientEditSlider::syncHandleCount() {
    while (mHandles.size() < mGradient.colors.size()) {
        auto handle = mPool->get();
        addSubview(handle);
        handle->id = int64_t(mHandles.size());
        handle->setAccessibilityIdentifier("colorPicker/gradientStops/" + std::to_string(handle->id));
        mHandles.push_back(handle);
        handle->setDelegate(std::static_pointer_cast<GradientEditSlider>(shared_from_this()));
        // A tap on a handle also lies on the slider, so the track's tap waits for the handle's to
        // fail; otherwise selecting a stop would add another one.
        if (mTrackTap && handle->tapRec()) mTrackTap->requireToFail(handle->tapRec());
    }
    // Surplus handles leave from the end, whichever stop was deleted, because layoutHandles
    // repaints the rest by index.
    while (mHandles.size() > mGradient.colors.size()) {
        auto handle = mHandles.back();
        mHandles.pop_back();
        handle->removeFromSuperview();
        handle->setDelegate({});
        mPool->reuse(std::move(handle));
    }
}

void GradientEditSlider::layoutHandles() {
    mGradient = currentGradient();
    const int64_t selected = getSelectedColorIndex ? getSelectedColorIndex() : 0;
    syncHandleCount();
    const double w = bounds().width(), midY = bounds().height() / 2;
    for (size_t i = 0; i < mHandles.size(); ++i) {
        const GradientColor& stop = mGradient.colors[i];
        GizmoHandle& handle = *mHandles[i];
        handle.setBackgroundColor(ui::Color(graphicsColor(stop.color)));
        const graphics::Size size = handle.bounds().size;
        // The inverse of location: with a width of 220, a stop at 0.25 has its centre at 10 + 0.25
        // × 200 = 60, so a 20-point handle starts at 50.
        handle.setFrame({{INSET + double(stop.location) * (w - 2 * INSET) - size.width / 2, midY - size.height / 2}, size});
        handle.layer().setBorderWidth(int64_t(i) == selected ? 2 : 0);
    }
    updateTrack();
}

void GradientEditSlider::updateTrack() {
    std::vector<graphics::Color> colors;
    std::vector<double> locations;
    bool translucent = false;
    for (const GradientColor& stop : mGradient.colors) {
        colors.push_back(graphicsColor(stop.color));
        locations.push_back(stop.location);
        translucent = translucent || stop.color.a < 1;
    }
    mTrack->setColors(std::move(colors));
    mTrack->setLocations(std::move(locations));
    // The checkerboard is made at the first translucent stop and then kept, as opaque colours
    // simply cover it. It takes the track's frame at once, without waiting for a layout pass, and
    // index 0 puts it beneath the track.
    if (translucent && !mCheckerboard) {
        mCheckerboard = std::make_shared<ui::Layer>();
        const auto& checker = Pattern::checker_pattern_image();
        mCheckerboard->setBackgroundPattern(checker->pixels(), checker->scale(), 0.2);
        mCheckerboard->setCornerRadius(6);
        mCheckerboard->setFrame(mTrack->frame());
        layer().insertSublayer(mCheckerboard, 0);
    }
}

std::shared_ptr<ui::View> GradientEditSlider::getDragSpaceView(GizmoHandle&) { return shared_from_this(); }

void GradientEditSlider::gizmoHandleDragged(GizmoHandle& handle) {
    const int64_t id = handle.id;
    if (!(id > 0 && id < int64_t(mHandles.size()) - 1)) return;
    const float t = location(handle.dragLocation().x);
    Gradient gradient = currentGradient();
    // The client's gradient may have fewer stops than there are handles by now; it is then
    // reported unchanged, so that the gesture's phase still arrives.
    if (id < int64_t(gradient.colors.size())) {
        gradient.changeLocationOf(id, t);
        const auto first = std::find_if(gradient.colors.begin(), gradient.colors.end(),
                                        [t](const GradientColor& c) { return c.location == t; });
        const int64_t i = first - gradient.colors.begin();
        // A stop dragged past a neighbour changes its index. Its handle moves along, because the
        // running gesture belongs to that handle, and the ids are renumbered. With stops at 0,
        // 0.3, 0.6 and 1, dragging handle 1 to 0.7 makes it the third stop: i = 2, and the handles
        // at 1 and 2 change places.
        if (first != gradient.colors.end() && i != id) {
            auto moved = mHandles[size_t(id)];
            mHandles.erase(mHandles.begin() + id);
            mHandles.insert(mHandles.begin() + i, moved);
            for (size_t k = 0; k < mHandles.size(); ++k) mHandles[k]->id = int64_t(k);
        }
    }
    if (onValueChanged) onValueChanged({gradient, handle.dragState()});
}

void GradientEditSlider::gizmoHandleTapped(GizmoHandle& handle, TapGestureRecognizer&) {
    const auto presenter = viewController.lock();
    if (!presenter) return;
    const int64_t selected = getSelectedColorIndex ? getSelectedColorIndex() : 0;
    const int64_t id = handle.id;
    // selected is the index from before this tap, so a first tap only selects and the next one
    // offers the deletion.
    if (id != 0 && id < int64_t(mHandles.size()) - 1 && id == selected) {
        auto menu = std::make_shared<ActionsPopover>();
        std::weak_ptr<GradientEditSlider> weak = std::static_pointer_cast<GradientEditSlider>(shared_from_this());
        std::weak_ptr<GizmoHandle> weakHandle = std::static_pointer_cast<GizmoHandle>(handle.shared_from_this());
        menu->actions.push_back({{{"editor.delete", Icon::layer_controls_delete.image(), [weak, weakHandle] {
                                       const auto self = weak.lock();
                                       const auto h = weakHandle.lock();
                                       // The id is read when the action runs, since handles may
                                       // have been renumbered while the menu was open.
                                       if (self && h) self->removeColor(h->id);
                                   }}}});
        menu->options.accessibilityId = "colorPicker/gradientStops/actions";
        (void)present(*presenter, menu, handle.shared_from_this(), std::nullopt, {PopoverArrowDirection::down}, true);
    }
    if (onSelectedColorIndexChanged) onSelectedColorIndexChanged(id);
}

void GradientEditSlider::removeColor(int64_t index) {
    Gradient gradient = currentGradient();
    // Checked against the current gradient, which may have changed since the menu opened. Of three
    // stops only index 1 passes, and of two none.
    if (!(index > 0 && index < int64_t(gradient.colors.size()) - 1)) return;
    gradient.colors.erase(gradient.colors.begin() + index);
    if (onValueChanged) onValueChanged({gradient, ContinuousInputState::began | ContinuousInputState::ended});
}

void GradientEditSlider::trackTapped(double x) {
    const float t = location(x);
    Gradient gradient = currentGradient();
    gradient.add(gradient.getColor(t), t);
    // The value goes out before the selection, so that the client already has the new stop when
    // its index arrives. If several stops share t, the first of them is selected.
    if (onValueChanged) onValueChanged({gradient, ContinuousInputState::began | ContinuousInputState::ended});
    const auto first = std::find_if(gradient.colors.begin(), gradient.colors.end(),
                                    [t](const GradientColor& c) { return c.location == t; });
    if (onSelectedColorIndexChanged && first != gradient.colors.end())
        onSelectedColorIndexChanged(first - gradient.colors.begin());
    layoutHandles();
}

}  // namespace pemlark
