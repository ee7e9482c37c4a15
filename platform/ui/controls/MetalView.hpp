#pragma once
// A view drawn by the GPU. Its delegate draws into the view's current drawable, one of a few GPU
// textures of the drawable size and colour format that take turns: a presented drawable is what
// the screen shows until the next one is presented; the others are free or in flight. The view
// draws when asked (draw()), at the next refresh after setNeedsDisplay(), or at every refresh
// while not paused; the drawable size follows the bounds times the content scale unless
// autoResizeDrawable is off. The window composes the presented picture as it is (its pixels,
// blended unless the view is opaque); headless, it is read back as pixels too. Main thread only; drawables present on the GPU thread.
#include "platform/gpu/PixelFormat.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/core/Drawable.hpp"
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <memory>

namespace pemlark::gpu {
class Device;
}

namespace pemlark::ui {

class DisplayLink;
class MetalView;

class MetalViewDelegate {
public:
    virtual ~MetalViewDelegate() = default;
    // The drawable size (pixels) is about to become size.
    virtual void drawableSizeWillChange(MetalView& view, graphics::Size size) = 0;
    virtual void draw(MetalView& view) = 0;
};

// The colour space of the view's layer: none (the device's), or sRGB.
enum class LayerColorSpace : uint8_t { none, sRGB };

class MetalView : public View {
public:
    static constexpr int64_t MAXIMUM_DRAWABLE_COUNT = 3;

    MetalView(graphics::Rect frame, std::shared_ptr<gpu::Device> device);
    ~MetalView() override;

    [[nodiscard]] const std::shared_ptr<gpu::Device>& device() const { return mDevice; }
    // Held weakly.
    void setDelegate(std::weak_ptr<MetalViewDelegate> delegate) { mDelegate = std::move(delegate); }
    [[nodiscard]] std::shared_ptr<MetalViewDelegate> delegate() const { return mDelegate.lock(); }

    [[nodiscard]] gpu::PixelFormat colorPixelFormat() const { return mColorPixelFormat; }
    // Drawables made after the change have the new format.
    void setColorPixelFormat(gpu::PixelFormat format);
    [[nodiscard]] LayerColorSpace colorSpace() const { return mColorSpace; }
    void setColorSpace(LayerColorSpace space) { mColorSpace = space; }

    // Pixels; the delegate hears every change first.
    [[nodiscard]] graphics::Size drawableSize() const { return mDrawableSize; }
    void setDrawableSize(graphics::Size size);
    [[nodiscard]] bool autoResizeDrawable() const { return mAutoResizeDrawable; }
    void setAutoResizeDrawable(bool resize) { mAutoResizeDrawable = resize; }

    [[nodiscard]] bool isPaused() const { return mPaused; }
    void setPaused(bool paused);
    [[nodiscard]] bool enableSetNeedsDisplay() const { return mEnableSetNeedsDisplay; }
    void setEnableSetNeedsDisplay(bool enable) { mEnableSetNeedsDisplay = enable; }
    [[nodiscard]] int64_t preferredFramesPerSecond() const { return mPreferredFramesPerSecond; }
    void setPreferredFramesPerSecond(int64_t fps) { mPreferredFramesPerSecond = fps > 0 ? fps : 60; }
    // With enableSetNeedsDisplay, the view draws at the next refresh.
    void setNeedsDisplay();

    // Has the delegate draw now.
    void draw();
    // The drawable of the draw in progress (the same one for every call within it), or outside a
    // draw a new one. None for an empty drawable size, or when no drawable comes free within a
    // second (all of them presented or in flight).
    [[nodiscard]] virtual std::shared_ptr<Drawable> currentDrawable();

    // The picture the screen shows: the last presented drawable's texture (none before the first
    // present), as premultiplied BGRA, and how many drawables were presented.
    [[nodiscard]] std::shared_ptr<gpu::Texture> presentedTexture() const;
    [[nodiscard]] image::Image presentedImage() const;
    [[nodiscard]] uint64_t presentedCount() const;
    // Drawables not yet presented or dropped.
    [[nodiscard]] int64_t drawablesInUse() const;

protected:
    void geometryDidChange() override;
    void didMoveToWindow() override;

private:
    struct Pool;
    class PooledDrawable;
    class PictureLayer;
    MetalView(graphics::Rect frame, std::shared_ptr<gpu::Device> device, std::shared_ptr<Pool> pool);
    void updateDisplayLink();
    void resizeDrawableToBounds();
    void refresh();

    std::shared_ptr<gpu::Device> mDevice;
    std::weak_ptr<MetalViewDelegate> mDelegate;
    gpu::PixelFormat mColorPixelFormat = gpu::PixelFormat::bgra8Unorm;
    LayerColorSpace mColorSpace = LayerColorSpace::none;
    graphics::Size mDrawableSize;
    bool mAutoResizeDrawable = true;
    bool mPaused = false;
    bool mEnableSetNeedsDisplay = false;
    bool mNeedsDisplay = false;
    bool mDrawing = false;
    int64_t mPreferredFramesPerSecond = 60;
    double mLastDrawTime = -1;
    std::shared_ptr<Drawable> mCurrentDrawable;
    std::shared_ptr<Pool> mPool;
    std::shared_ptr<DisplayLink> mDisplayLink;
};

}  // namespace pemlark::ui
