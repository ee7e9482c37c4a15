#pragma once
// The editor's drawing surface: a GPU view on which the open clip is rendered whenever something
// marks a region dirty, refined by temporal anti-aliasing over the following display updates,
// and the place where the artwork's view is panned, zoomed, rotated and mirrored. It maps four
// spaces:
//
//   world  --worldToFlip-->  flip  --view transform-->  canvas  --canvasToScreen-->  screen
//   project pixels           mirrored in the            render-target pixels         view points
//                            base world bounds          (origin top left, y down)
//
// It does not know what it draws: its delegate pushes the frame's render nodes. It hosts the
// stylus and finger drawing recogniser, the pipette's long press, the two-finger pinch and the
// gizmo views of the tools. Screens that show a clip make one with make() and keep it; the
// engine outlives it. Main thread only; frames run on the renderer's queue.
#include "engine/canvas/CanvasDelegate.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/DrawableDamage.hpp"
#include "engine/canvas/DrawableTexturePool.hpp"
#include "engine/canvas/PinchTransformController.hpp"
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/render/RenderNode.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TSSAContext.hpp"
#include "platform/ui/controls/MetalView.hpp"

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class CanvasEngine;
class IGizmo;
class LongPressGestureRecognizer;
class PencilInputGestureRecognizer;
class RenderTimer;
class RenderTimerGroup;
struct RenderTarget;
template <class T>
class ValueAnimator;

class Canvas final : public ui::MetalViewDelegate,
                     public PinchTransformControllerDelegate,
                     public std::enable_shared_from_this<Canvas> {
    struct Passkey {};

public:
    struct Options {
        bool lockViewTransform = false;    // gestures cannot change the view: no pinch controller
        bool showGridIfRequested = false;  // the background grid may be drawn
    };
    struct CanvasTransformLimits {
        float minScale = 0.01f;
        float maxScale = 1000;
        bool operator==(const CanvasTransformLimits&) const = default;
    };
    using RenderCompletion = std::function<void(const Renderer::RenderCompletionInfo&)>;
    struct GizmoEntry {
        std::shared_ptr<ui::View> view;
        IGizmo* gizmo = nullptr;  // the same object as view
    };

    // Sets up the view (its delegate, paused, its colour format, "Canvas"), the render timers and
    // the recognisers; the first frame draws everything.
    static std::shared_ptr<Canvas> make(const std::shared_ptr<ui::MetalView>& view,
                                        const std::shared_ptr<CanvasEngine>& engine, Options options);
    Canvas(Passkey, const std::shared_ptr<ui::MetalView>& view, const std::shared_ptr<CanvasEngine>& engine,
           Options options);
    // Gives the render targets and the drawable wrappers back to the resource manager.
    ~Canvas() override;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    [[nodiscard]] const Options& options() const { return mOptions; }
    [[nodiscard]] const std::shared_ptr<ui::MetalView>& view() const { return mView; }
    [[nodiscard]] std::shared_ptr<CanvasDelegate> delegate() const { return mDelegate.lock(); }
    [[nodiscard]] std::shared_ptr<CanvasEngine> engine() const { return mEngine.lock(); }
    void setDelegate(std::weak_ptr<CanvasDelegate> delegate) { mDelegate = std::move(delegate); }

    // Spaces and the view transform (Canvas+Transform.cpp).
    [[nodiscard]] AffineTransform worldToFlip() const;
    [[nodiscard]] const Transform& worldFlipToCanvasTransform() const { return mWorldFlipToCanvasTransform; }
    [[nodiscard]] AffineTransform worldToCanvas() const;
    // scale(1 / content scale), computed on first use; a drawable size change recomputes it.
    [[nodiscard]] AffineTransform canvasToScreen();
    void setCanvasToScreen(const AffineTransform& t) { mCanvasToScreen = t; }
    // Canvas pixels to the renderer's clip space: (0, 0) to (−1, 1), size to (1, −1).
    [[nodiscard]] AffineTransform projectionMat() const;
    // The jitter of the current anti-aliasing step times worldToCanvas.
    [[nodiscard]] AffineTransform viewMat() const;
    // The inverse of worldToCanvas now (a singular one unchanged).
    [[nodiscard]] AffineTransform inputToWorld() const;
    [[nodiscard]] bool flipX() const { return mFlipX; }
    void setFlipX(bool flip) { mFlipX = flip; }
    [[nodiscard]] bool flipY() const { return mFlipY; }
    void setFlipY(bool flip) { mFlipY = flip; }
    [[nodiscard]] const Rect& baseWorldBounds() const { return mBaseWorldBounds; }
    // Also recomputes transformLimits.
    void setBaseWorldBounds(const Rect& bounds);
    [[nodiscard]] const CanvasTransformLimits& transformLimits() const { return mTransformLimits; }
    // From the base world bounds: the shorter side covers about 10 pixels at the smallest zoom,
    // the longer one 30000 at the largest; (0.01, 1000) for bounds without a positive finite size.
    [[nodiscard]] CanvasTransformLimits scaleLimits() const;
    [[nodiscard]] bool lockTransform() const { return mLockTransform; }
    void setLockTransform(bool lock) { mLockTransform = lock; }
    [[nodiscard]] bool lockRotation() const { return mLockRotation; }
    void setLockRotation(bool lock) { mLockRotation = lock; }
    [[nodiscard]] const std::optional<Rect>& visibleArea() const { return mVisibleArea; }
    void setVisibleArea(std::optional<Rect> area) { mVisibleArea = area; }
    [[nodiscard]] bool refreshGizmosOnNextRender() const { return mRefreshGizmosOnNextRender; }
    void setRefreshGizmosOnNextRender(bool refresh) { mRefreshGizmosOnNextRender = refresh; }
    [[nodiscard]] bool recenterAfterCurrentPinch() const { return mRecenterAfterCurrentPinch; }
    // Media-clock seconds.
    [[nodiscard]] double currentPinchStartTime() const { return mCurrentPinchStartTime; }
    [[nodiscard]] const std::optional<Transform>& worldToCanvasBeforeCurrentPinch() const {
        return mWorldToCanvasBeforeCurrentPinch;
    }
    [[nodiscard]] const std::shared_ptr<ValueAnimator<Transform>>& worldToCanvasTransformAnimation() const {
        return mWorldToCanvasTransformAnimation;
    }
    // Replaces the view transform at once or eased over duration seconds. A scale that is not
    // positive and finite becomes the minimum scale.
    void setWorldFlipToCanvas(const Transform& transform, bool animated, float duration);

    // PinchTransformControllerDelegate
    void pinchTransformOnBeforeRecognizerCancel() override;
    void rescale(Float2 around, Float2 with, float scale, float rotation, ContinuousInputState continuousState) override;

    // Size (pixels of canvas space and of the render targets).
    [[nodiscard]] Int2 size() const { return mSize; }
    // Also remakes the render targets.
    void setSize(Int2 size);
    [[nodiscard]] bool fixedSize() const { return mFixedSize; }
    void setFixedSize(bool fixed) { mFixedSize = fixed; }
    // (0, 0, size), or while the size is zero the view's bounds in pixels.
    [[nodiscard]] IntRect renderSize() const;

    // Frames (Canvas+Render.cpp).
    // Marks a canvas rectangle dirty (none: all of it), clipped to the canvas; the render timer
    // draws at the next display update when asked; resetAA restarts the anti-aliasing.
    void setNeedsRender(std::optional<IntRect> rect, bool onNextDisplayUpdate, bool resetAA);
    // The world rectangle's canvas bounds, outward to whole pixels, anti-aliasing restarted.
    void setNeedsRender(const Rect& worldRect, bool onNextDisplayUpdate);
    // An edit ended: regions whose refinement waited while it was open are refined from the next
    // display update, whether or not the edit changed anything.
    void resumeRefinement();
    [[nodiscard]] const IntRect& needsRefreshRect() const { return mNeedsRefreshRect; }
    void setNeedsAudio(double duration);
    [[nodiscard]] std::optional<int64_t> nextAudioPlayCursor() const { return mNextAudioPlayCursor; }
    void setNextAudioPlayCursor(std::optional<int64_t> cursor) { mNextAudioPlayCursor = cursor; }
    [[nodiscard]] double needsAudioDuration() const { return mNeedsAudioDuration; }
    // Draws now; the completion belongs to this frame (it comes later).
    void tryRenderImmediately(RenderCompletion onRenderCompletion);
    void setDisableNextRenderTimerFire();
    [[nodiscard]] double fps() const;
    // The render timer's rate; 0 renders only on request.
    void setFps(double fps);
    [[nodiscard]] bool renderTimerEnabled() const;
    void setRenderTimerEnabled(bool enabled);
    void debug_disableTimersForBenchmark();
    // Executes what is queued in the render queue now, into the render target, and waits.
    void flush();
    // Waits until every frame submitted so far has been drawn: the render targets hold the last
    // one until the main thread submits another, and may be read back until then.
    void waitForSubmittedFrames();
    // One frame.
    void renderFrame();

    [[nodiscard]] const RenderTarget& renderTarget();
    [[nodiscard]] const RenderTarget& tempAARenderTarget();
    // The same targets, kept alive for a holder that outlives a resize.
    [[nodiscard]] std::shared_ptr<const RenderTarget> sharedRenderTarget();
    [[nodiscard]] std::shared_ptr<const RenderTarget> sharedTempAARenderTarget();
    [[nodiscard]] RenderQueue& renderQueue() { return mRenderQueue; }
    [[nodiscard]] RenderMode renderMode() const { return mRenderMode; }
    void setRenderMode(RenderMode mode) { mRenderMode = mode; }
    [[nodiscard]] RGBAColor clearColor() const { return mClearColor; }
    void setClearColor(RGBAColor color) { mClearColor = color; }
    [[nodiscard]] bool aaEnabled() const { return mAAEnabled; }
    void setAAEnabled(bool enabled) { mAAEnabled = enabled; }
    [[nodiscard]] const TSSAContext& tssaContext() const { return mTSSAContext; }
    [[nodiscard]] int64_t inFlightRendersCount() const { return mInFlightRendersCount; }
    [[nodiscard]] bool lastRenderExceededMemoryLimit() const { return mLastRenderExceededMemoryLimit; }
    [[nodiscard]] const DrawableTexturePool& drawableTexturePool() const { return mDrawableTexturePool; }
    [[nodiscard]] const std::shared_ptr<RenderTimerGroup>& timerGroup() const { return mTimerGroup; }
    [[nodiscard]] const std::shared_ptr<RenderTimer>& updateTimer() const { return mUpdateTimer; }
    [[nodiscard]] const std::shared_ptr<RenderTimer>& renderTimer() const { return mRenderTimer; }
    // Set by debug screens: each frame calls it in place of the delegate's content (true after an
    // anti-aliasing reset), then renders the queue it filled and shows the render target.
    std::function<void(bool)> debug_fully_custom_render;
    // The largest anti-aliasing step of a quality: 32, 16, 8, 0.
    [[nodiscard]] static int64_t maxSteps(TSSAContext::AAQuality quality);

    // Set-up (Canvas.cpp).
    [[nodiscard]] TexturePixelFormat pixelFormat() const { return mPixelFormat; }
    // Runs checkPixelFormat(); the targets take the new format when they are next made.
    void setPixelFormat(TexturePixelFormat format);
    // The view's colour format (and colour space) for the pixel format: bgra8 or rgba16 only,
    // anything else ends the program with "Unsupported pixel format".
    void checkPixelFormat();
    // Releases the targets' textures and makes both anew.
    void recreateRenderTargets();
    [[nodiscard]] const std::shared_ptr<PencilInputGestureRecognizer>& pencilInputRecognizer() const {
        return mPencilInputRecognizer;
    }
    [[nodiscard]] const std::shared_ptr<LongPressGestureRecognizer>& pipetteRecognizer() const {
        return mPipetteRecognizer;
    }
    [[nodiscard]] const std::shared_ptr<PinchTransformController>& pinchTransform() const { return mPinchTransform; }

    // Adds the gizmo view behind the canvas view's other subviews. New gizmos go first or last in
    // the list; one already listed swaps with the last.
    template <class G>
        requires std::derived_from<G, ui::View> && std::derived_from<G, IGizmo>
    void addGizmo(const std::shared_ptr<G>& gizmo, bool first) {
        addGizmo(GizmoEntry{gizmo, gizmo.get()}, first);
    }
    // Takes the gizmo view out of the canvas view and the list, and re-renders everything on the
    // next display update; nothing for a view that is not listed.
    void removeGizmo(const ui::View& gizmo);
    void removeAllGizmos();
    [[nodiscard]] const std::vector<GizmoEntry>& gizmos() const { return mGizmos; }

    // ui::MetalViewDelegate
    void drawableSizeWillChange(ui::MetalView& view, graphics::Size size) override;
    void draw(ui::MetalView& view) override;

private:
    void setUp();
    void addGizmo(GizmoEntry entry, bool first);
    std::shared_ptr<RenderTarget> makeRenderTarget(const char* label);
    void releaseRenderTargets();
    void markDirtyAgain(const IntRect& region);
    // Keeps what a skipped frame was asked to draw for the next display update, changes as changes.
    void markAllAgain();
    // Marks a region drawn for its next anti-aliasing step only, at the next display update.
    void markForRefinement(const IntRect& region);
    void storeViewTransform(const Transform& transform);

    Options mOptions;
    std::weak_ptr<CanvasDelegate> mDelegate;
    std::shared_ptr<ui::MetalView> mView;
    std::weak_ptr<CanvasEngine> mEngine;
    TSSAContext mTSSAContext{TSSAContext::AAQuality::high, 0};
    bool mAAEnabled = true;

    Transform mWorldFlipToCanvasTransform;
    bool mFlipX = false;
    bool mFlipY = false;
    std::shared_ptr<ValueAnimator<Transform>> mWorldToCanvasTransformAnimation;
    CanvasTransformLimits mTransformLimits;
    Rect mBaseWorldBounds;
    bool mLockTransform = false;
    bool mLockRotation = false;
    bool mRefreshGizmosOnNextRender = false;
    bool mRecenterAfterCurrentPinch = false;
    double mCurrentPinchStartTime = 0;
    std::optional<Transform> mWorldToCanvasBeforeCurrentPinch;
    std::optional<AffineTransform> mCanvasToScreen;
    Int2 mSize;
    bool mFixedSize = false;
    std::optional<Rect> mVisibleArea;
    TexturePixelFormat mPixelFormat = TexturePixelFormat::bgra8;

    RenderQueue mRenderQueue;
    std::shared_ptr<RenderTimerGroup> mTimerGroup;
    std::shared_ptr<RenderTimer> mUpdateTimer;
    std::shared_ptr<RenderTimer> mRenderTimer;
    IntRect mNeedsRefreshRect;
    // The part of mNeedsRefreshRect asked for by changes, not by refinement steps alone.
    IntRect mContentRefreshRect;
    std::shared_ptr<RenderTarget> mRenderTarget;
    std::shared_ptr<RenderTarget> mTempAARenderTarget;
    RenderMode mRenderMode = RenderMode::editing;
    RGBAColor mClearColor{RGBColor(20.0f / 255, 20.0f / 255, 20.0f / 255), 1};
    RenderCompletion mOnRenderCompletion;
    DrawableTexturePool mDrawableTexturePool;
    DrawableDamage mDrawableDamage;
    int64_t mInFlightRendersCount = 0;
    bool mLastRenderExceededMemoryLimit = false;
    double mNeedsAudioDuration = 0;
    std::optional<int64_t> mNextAudioPlayCursor;

    std::shared_ptr<PencilInputGestureRecognizer> mPencilInputRecognizer;
    std::shared_ptr<LongPressGestureRecognizer> mPipetteRecognizer;
    std::shared_ptr<PinchTransformController> mPinchTransform;
    std::vector<GizmoEntry> mGizmos;
};

}  // namespace pemlark
