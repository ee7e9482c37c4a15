// Construction of the canvas on its view, the pixel format, size changes, gizmo views and
// destruction.
#include "engine/canvas/Canvas.hpp"

#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/canvas/IGizmo.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/canvas/ValueAnimator.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/RenderTimer.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Application.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

namespace {

// A view's bounds in pixels, each side truncated; sides that are not finite count as 0.
Int2 pixelSize(const ui::View& view) {
    const double scale = view.contentScaleFactor();
    // Truncation turns 1000.5 pixels into 1000. The cap at 1e15 keeps the conversion within the
    // range of int64_t, outside which it would be undefined.
    const auto side = [&](double points) {
        const double pixels = points * scale;
        return std::isfinite(pixels) && pixels > 0 ? static_cast<int64_t>(std::min(pixels, 1e15)) : int64_t(0);
    };
    return {side(view.bounds().width()), side(view.bounds().height())};
}

}  // namespace

// Construction takes two steps because weak_from_this() yields an empty pointer until a shared_ptr
// owns the canvas, so setUp() cannot run inside the constructor. The constructor is public for
// make_shared, with the private Passkey as its first parameter.
std::shared_ptr<Canvas> Canvas::make(const std::shared_ptr<ui::MetalView>& view,
                                     const std::shared_ptr<CanvasEngine>& engine, Options options) {
    auto canvas = std::make_shared<Canvas>(Passkey{}, view, engine, options);
    canvas->setUp();
    return canvas;
}

Canvas::Canvas(Passkey, const std::shared_ptr<ui::MetalView>& view, const std::shared_ptr<CanvasEngine>& engine,
               Options options)
    : mOptions(options), mView(view), mEngine(engine), mCurrentPinchStartTime(ui::mediaTime()) {
    mSize = pixelSize(*view);
    mTimerGroup = RenderTimerGroup::make();
    mUpdateTimer = RenderTimer::make(60, mTimerGroup.get());
    // A rate of 0 makes this timer draw on request only, while the update timer in the same group
    // runs at 60.
    mRenderTimer = RenderTimer::make(0, mTimerGroup.get());
    mPencilInputRecognizer = std::make_shared<PencilInputGestureRecognizer>();
    // Stays off until a caller enables it; setUp() attaches it to the view in this state.
    mPencilInputRecognizer->setEnabled(false);
    mPipetteRecognizer = std::make_shared<LongPressGestureRecognizer>();
}

void Canvas::setUp() {
    const std::weak_ptr<Canvas> weak = weak_from_this();
    // With the view locked, mPinchTransform stays null, so callers of pinchTransform() have to
    // expect that.
    if (!mOptions.lockViewTransform) {
        mPinchTransform = PinchTransformController::make(mView, weak);
        mPinchTransform->rec()->doesNotGenerateHistoryEdits();
        // Both recognisers were made in the constructor, so they exist by now. The pinch gets the
        // pair to cancel, and the pencil recogniser gets the pinch in return.
        mPinchTransform->recsToCancel.push_back(mPipetteRecognizer);
        mPinchTransform->recsToCancel.push_back(mPencilInputRecognizer);
        mPencilInputRecognizer->pinchRecToCancel = mPinchTransform;
    }

    mView->setDelegate(weak);
    // Paused and with setNeedsDisplay off, the view does not draw by itself: frames come from
    // explicit draw() calls such as the one in the render timer below.
    mView->setPaused(true);
    mView->setEnableSetNeedsDisplay(false);
    mView->setColorPixelFormat(mtlPixelFormat(mPixelFormat));
    mView->setAccessibilityLabel("Canvas");

    // Evaluated on each call, so strokes follow the current pan, zoom and flips. Once the canvas
    // is gone the identity is returned.
    mPencilInputRecognizer->getInputToWorld = [weak] {
        const auto self = weak.lock();
        return self ? self->inputToWorld() : AffineTransform::identity;
    };
    // Recognising a stroke leaves the touches flowing to the view as well.
    mPencilInputRecognizer->setCancelsTouchesInView(false);
    mView->addGestureRecognizer(mPencilInputRecognizer);

    mPipetteRecognizer->minimumPressDuration = 0.4;
    setUniversalDelegate(*mPipetteRecognizer,
                         std::make_shared<UniversalGestureRecognizerDelegate>(
                             UniversalGestureRecognizerDelegate::Options::ignoreSubviews |
                             UniversalGestureRecognizerDelegate::Options::simultaneous));
    mView->addGestureRecognizer(mPipetteRecognizer);

    mRenderTimer->setFire([weak] {
        // Returning before anything is cleared leaves a forced render pending while the
        // application is in the background.
        if (ui::Application::state() == ui::ApplicationState::background) return;
        const auto self = weak.lock();
        if (!self) return;
        // A completion belongs to the frame that was asked for with it, so a timer frame must not
        // report to one left from earlier.
        self->mOnRenderCompletion = nullptr;
        // Cleared before draw() and not after it, so that a request raised while drawing is not
        // wiped.
        self->mRenderTimer->setForceRender(false);
        self->mView->draw();
    });

    // Setting both rectangles makes the first frame count as a content change, not as a refinement
    // step.
    mNeedsRefreshRect = mContentRefreshRect = renderSize();
}

Canvas::~Canvas() {
    const auto engine = mEngine.lock();
    // Without the engine there is no resource manager left to give the textures back to.
    if (!engine) return;
    ResourceManager& manager = *engine->resourceManager();
    if (mRenderTarget) manager.release(*mRenderTarget->texture);
    if (mTempAARenderTarget) manager.release(*mTempAARenderTarget->texture);
    mDrawableTexturePool.releaseAll(manager);
}

// Pixel format.

void Canvas::setPixelFormat(TexturePixelFormat format) {
    mPixelFormat = format;
    checkPixelFormat();
}

void Canvas::checkPixelFormat() {
    switch (mPixelFormat) {
    case TexturePixelFormat::rgba16:
        mView->setColorPixelFormat(gpu::PixelFormat::rgba16Float);
        mView->setColorSpace(ui::LayerColorSpace::sRGB);
        return;
    case TexturePixelFormat::bgra8:
        mView->setColorPixelFormat(gpu::PixelFormat::bgra8Unorm);
        mView->setColorSpace(ui::LayerColorSpace::none);
        return;
    // Named without a default label, so a compiler that checks enum switches can point out a new
    // format here. These two leave the switch and reach the fatal error.
    case TexturePixelFormat::rg16Float:
    case TexturePixelFormat::r16Float: break;
    }
    fatalError("Unsupported pixel format");
}

// Size and render targets.

void Canvas::setSize(Int2 size) {
    mSize = size;
    recreateRenderTargets();
}

IntRect Canvas::renderSize() const {
    // The view is consulted only when both sides are 0.
    if (mSize.x != 0 || mSize.y != 0) return {{0, 0}, mSize};
    return {{0, 0}, pixelSize(*mView)};
}

std::shared_ptr<RenderTarget> Canvas::makeRenderTarget(const char* label) {
    const auto engine = mEngine.lock();
    // The texture comes from the engine's resource manager, so no target can be made without it.
    // The local pointer also keeps the engine alive until the end of the function.
    if (!engine) fatalError("Canvas: the engine is gone while the canvas makes its render targets");
    const TextureDescriptor descriptor =
        TextureDescriptor::create({std::max<int64_t>(1, mSize.x), std::max<int64_t>(1, mSize.y)}, mPixelFormat);
    std::shared_ptr<Texture> texture = getAndCaptureTexture(*engine->resourceManager(), descriptor);
    texture->setReleasePolicy(ResourceReleasePolicy::unload);
    auto target = std::make_shared<RenderTarget>(texture, gpu::LoadAction::clear, mNeedsRefreshRect);
    if (label) target->label = label;
    return target;
}

// Made on first use, then reused. The reference holds until the targets are released or made anew;
// sharedRenderTarget() is for longer use.
const RenderTarget& Canvas::renderTarget() {
    if (!mRenderTarget) mRenderTarget = makeRenderTarget("Canvas Render target");
    return *mRenderTarget;
}

const RenderTarget& Canvas::tempAARenderTarget() {
    if (!mTempAARenderTarget) mTempAARenderTarget = makeRenderTarget("Canvas temp AA render target");
    return *mTempAARenderTarget;
}

std::shared_ptr<const RenderTarget> Canvas::sharedRenderTarget() {
    (void)renderTarget();
    // The call above has made the target if there was none, so the result is not null.
    return mRenderTarget;
}

std::shared_ptr<const RenderTarget> Canvas::sharedTempAARenderTarget() {
    (void)tempAARenderTarget();
    return mTempAARenderTarget;
}

void Canvas::releaseRenderTargets() {
    const auto engine = mEngine.lock();
    if (!engine) return;
    // Dropping the pointer alone would not tell the manager, so each texture is released
    // explicitly before its target is reset.
    if (mRenderTarget) engine->resourceManager()->release(*mRenderTarget->texture);
    if (mTempAARenderTarget) engine->resourceManager()->release(*mTempAARenderTarget->texture);
    mRenderTarget.reset();
    mTempAARenderTarget.reset();
    // The damage recorded so far refers to the targets just dropped.
    mDrawableDamage.invalidate();
}

// Uses the current mSize and mPixelFormat, so callers must set those first. Unlike the lazy
// getters it makes both targets at once, without labels.
void Canvas::recreateRenderTargets() {
    releaseRenderTargets();
    mRenderTarget = makeRenderTarget(nullptr);
    mTempAARenderTarget = makeRenderTarget(nullptr);
}

void Canvas::drawableSizeWillChange(ui::MetalView&, graphics::Size size) {
    // A fixed size ignores the drawable entirely: the targets and the cached canvasToScreen stay
    // as they are.
    if (mFixedSize) return;
    const double scale = mView->contentScaleFactor();
    const graphics::Rect bounds = mView->bounds();
    double w = size.width, h = size.height;
    // The view's own bounds win over the size passed in: 390 x 844 points at a scale of 3 give
    // 1170 x 2532. The passed size serves only while the bounds are empty.
    if (bounds.width() > 0 && bounds.height() > 0) {
        w = bounds.width() * scale;
        h = bounds.height() * scale;
    }
    // Here the least side is 1, also for values that are not finite, whereas pixelSize() lets a
    // side be 0.
    const auto side = [](double v) {
        return std::isfinite(v) ? static_cast<int64_t>(std::clamp(v, 1.0, 1e15)) : int64_t(1);
    };
    mSize = {side(w), side(h)};
    recreateRenderTargets();
    mCanvasToScreen = AffineTransform{float(1 / scale), 0, 0, float(1 / scale), 0, 0};
    setNeedsRender(std::nullopt, true, true);
}

// Gizmo views.

std::optional<GizmoHandleImage> CanvasEngine::gizmoHandleImage() const {
    return gizmoHandleImage(GizmoHandleImageKey::handle);
}

void Canvas::addGizmo(GizmoEntry entry, bool first) {
    mView->addSubview(entry.view);
    // The view has to be a subview before it can be sent to the back, hence this order.
    mView->sendSubviewToBack(*entry.view);
    const auto it =
        std::find_if(mGizmos.begin(), mGizmos.end(), [&](const GizmoEntry& g) { return g.view == entry.view; });
    if (it == mGizmos.end()) {
        if (first) {
            mGizmos.insert(mGizmos.begin(), std::move(entry));
        } else {
            mGizmos.push_back(std::move(entry));
        }
    } else {
        // The list keeps its old entry and ignores the first flag: adding A again to A, B, C gives
        // C, B, A. For an entry that is already last the swap changes nothing.
        std::iter_swap(it, mGizmos.end() - 1);
    }
    setNeedsRender(std::nullopt, true, true);
}

void Canvas::removeGizmo(const ui::View& gizmo) {
    const auto it =
        std::find_if(mGizmos.begin(), mGizmos.end(), [&](const GizmoEntry& g) { return g.view.get() == &gizmo; });
    if (it == mGizmos.end()) return;
    // The list may hold the last reference to the view, and the gizmo parameter may refer to that
    // same object; this copy keeps it alive past the erase.
    const std::shared_ptr<ui::View> view = it->view;
    mGizmos.erase(it);
    view->removeFromSuperview();
    setNeedsRender(std::nullopt, true, true);
}

// Requests a frame even when the list is empty, unlike removeGizmo() for a view it does not find.
void Canvas::removeAllGizmos() {
    for (const GizmoEntry& g : mGizmos) g.view->removeFromSuperview();
    mGizmos.clear();
    setNeedsRender(std::nullopt, true, true);
}

}  // namespace pemlark
