/*
 * Hands out GPU textures as drawables, keeps the last presented one as the picture on the screen,
 * and decides when the delegate draws. The display link calls refresh, which calls draw; the
 * delegate takes a drawable from currentDrawable, and presenting it makes its texture the front
 * one and has the layer composed again from the main queue. The layer then supplies the pixels and
 * the region changed since an earlier picture. View, layer and drawables share one Pool, whose
 * mutex guards the textures and counters because drawables may present off the main thread.
 */
#include "platform/ui/controls/MetalView.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/ui/core/Compositor+Private.hpp"
#include "platform/ui/core/DisplayLink.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/MediaTime.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace pemlark::ui {

// The drawable textures of the current size and format, shared with the drawables, which hand
// theirs back on the GPU thread. A change of size or format starts a new generation: textures of
// older ones are dropped when they come back.
struct MetalView::Pool {
    std::mutex mutex;
    std::condition_variable freed;
    uint32_t width = 0, height = 0;
    gpu::PixelFormat format = gpu::PixelFormat::invalid;
    uint64_t generation = 0;
    std::vector<std::shared_ptr<gpu::Texture>> free;
    int64_t outstanding = 0;  // drawables of this generation, not presented or dropped
    // Stays up through a change of size or format until another drawable is presented, so it can
    // belong to an older generation.
    std::shared_ptr<gpu::Texture> front;
    uint64_t frontGeneration = 0;
    // Counts presents across generations and serves as the number of the picture. The first
    // picture is 1, so convertedFor at 0 matches none.
    uint64_t presented = 0;
    // The layer that shows the presented picture, told on the main queue.
    std::weak_ptr<Layer> layer;
    // A converted copy of a presented picture whose format the window does not show as it is.
    std::shared_ptr<image::Image> converted;
    uint64_t convertedFor = 0;
    // What each of the last pictures changed of the one before it, in texture pixels (none: all
    // of it), oldest first.
    struct Change {
        uint64_t picture = 0;
        std::optional<graphics::Rect> region;
    };
    static constexpr size_t CHANGES_KEPT = 8;
    std::deque<Change> changes;

    // Textures of this generation: free, in drawables and on the screen.
    [[nodiscard]] int64_t count() const {
        // With one texture on the screen and two in drawables this gives 3, the maximum, and
        // currentDrawable has to wait.
        return int64_t(free.size()) + outstanding + (front && frontGeneration == generation ? 1 : 0);
    }
};

// One turn of a texture: it ends in present, which makes the texture the front one, or in the
// destructor, which puts it back among the free ones. The shared pool lets a drawable outlive the
// view.
class MetalView::PooledDrawable final : public Drawable {
public:
    PooledDrawable(std::shared_ptr<Pool> pool, std::shared_ptr<gpu::Texture> texture, uint64_t generation)
        : mPool(std::move(pool)), mTexture(std::move(texture)), mGeneration(generation) {}

    ~PooledDrawable() override {
        const std::lock_guard lock(mPool->mutex);
        // present already lowered outstanding and made the texture the front one; going on would
        // count the drawable twice.
        if (mPresented) return;
        // A new generation starts outstanding at 0 again, so an older drawable must not lower it.
        if (mGeneration == mPool->generation) {
            --mPool->outstanding;
            mPool->free.push_back(mTexture);
        }
        mPool->freed.notify_all();
    }

    [[nodiscard]] const std::shared_ptr<gpu::Texture>& texture() const override { return mTexture; }

    void setChangedRegion(std::optional<graphics::Rect> changed) override {
        const std::lock_guard lock(mPool->mutex);
        mChanged = changed;
    }

    void present() override {
        const std::lock_guard lock(mPool->mutex);
        if (mPresented) return;
        mPresented = true;
        if (mGeneration == mPool->generation) --mPool->outstanding;
        // A change is known against a front picture of the same size only.
        const std::shared_ptr<gpu::Texture>& before = mPool->front;
        // Worked out before front is replaced, because before is a reference to that very field
        // and would then name the new texture.
        const bool comparable = mChanged && before && before->width() == mTexture->width() &&
                                before->height() == mTexture->height();
        if (mPool->front && mPool->frontGeneration == mPool->generation) mPool->free.push_back(mPool->front);
        mPool->front = mTexture;
        mPool->frontGeneration = mGeneration;
        ++mPool->presented;
        mPool->changes.push_back({mPool->presented, comparable ? mChanged : std::nullopt});
        // After picture 9 the entries for 2 to 9 remain.
        if (mPool->changes.size() > Pool::CHANGES_KEPT) mPool->changes.pop_front();
        mPool->freed.notify_all();
        // The window composes the new picture at its next turn: where it changed when that is
        // known (the compositor asks the layer), else all of it.
        dispatch::Queue::main().async([weak = mPool->layer, known = comparable] {
            // The weak pointer keeps the queued block from holding the layer alive; if the layer
            // is gone by then, nothing happens.
            const auto layer = weak.lock();
            if (!layer) return;
            if (known) layer->setNeedsDisplayInRect(layer->bounds());
            else layer->setNeedsDisplay();
        });
    }

private:
    std::shared_ptr<Pool> mPool;
    std::shared_ptr<gpu::Texture> mTexture;
    uint64_t mGeneration;
    bool mPresented = false;                  // under the pool's mutex
    std::optional<graphics::Rect> mChanged;  // under the pool's mutex
};

// The layer of the view: the presented picture as the window composes it.
class MetalView::PictureLayer final : public Layer {
public:
    explicit PictureLayer(std::shared_ptr<Pool> pool) : mPool(std::move(pool)) {}

    [[nodiscard]] std::optional<ExternalPixels> externalPixels() const override {
        std::shared_ptr<gpu::Texture> texture;
        uint64_t generation = 0;
        {
            // Texture and number are read under one lock so that they belong to the same picture.
            // The number is the presented count, not the pool's generation.
            const std::lock_guard lock(mPool->mutex);
            texture = mPool->front;
            generation = mPool->presented;
        }
        if (!texture || !texture->hasMemory()) return std::nullopt;
        // These texels go out in place, without a copy, and the texture is passed along with them
        // as their owner. The row stride must be a whole number of 4-byte pixels.
        if (texture->pixelFormat() == gpu::PixelFormat::bgra8Unorm && texture->bytesPerRow(0) % 4 == 0)
            return ExternalPixels{texture->texels(0), texture->width(), texture->height(),
                                  int64_t(texture->bytesPerRow(0)), texture, generation};
        // Other formats are converted once per picture.
        if (!mPool->converted || mPool->convertedFor != generation) {
            mPool->converted = std::make_shared<image::Image>(convert(*texture));
            mPool->convertedFor = generation;
        }
        const auto& c = mPool->converted;
        return ExternalPixels{c->pixels.data(), c->width, c->height, c->width * 4, c, generation};
    }

    [[nodiscard]] std::optional<graphics::Rect> externalChangeSince(uint64_t generation) const override {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool any = false;
        int64_t width = 0, height = 0;
        {
            const std::lock_guard lock(mPool->mutex);
            if (!mPool->front || generation > mPool->presented) return std::nullopt;
            if (generation == mPool->presented) return graphics::Rect{};
            // Every picture after the one given must be among the kept changes, each known.
            if (mPool->changes.empty() || mPool->changes.front().picture > generation + 1) return std::nullopt;
            for (const Pool::Change& c : mPool->changes) {
                if (c.picture <= generation) continue;
                if (!c.region) return std::nullopt;
                const graphics::Rect& r = *c.region;
                if (!(r.width() > 0) || !(r.height() > 0)) continue;
                x0 = any ? std::min(x0, r.minX()) : r.minX();
                y0 = any ? std::min(y0, r.minY()) : r.minY();
                x1 = any ? std::max(x1, r.maxX()) : r.maxX();
                y1 = any ? std::max(y1, r.maxY()) : r.maxY();
                any = true;
            }
            width = int64_t(mPool->front->width());
            height = int64_t(mPool->front->height());
        }
        if (!any) return graphics::Rect{};
        // Texture pixels to the bounds the picture is stretched over.
        const graphics::Rect b = bounds();
        const double sx = b.width() / double(std::max<int64_t>(width, 1)), sy = b.height() / double(std::max<int64_t>(height, 1));
        // For a texture 800 wide over bounds 400 wide, sx is 0.5, and a change from x 100 to 300
        // lands 50 to 150 from the left edge of the bounds.
        return graphics::Rect{{b.minX() + x0 * sx, b.minY() + y0 * sy}, {(x1 - x0) * sx, (y1 - y0) * sy}};
    }

    // Writes four bytes a pixel in the order blue, green, red, alpha, whatever the source format.
    // Both callers check hasMemory first.
    static image::Image convert(const gpu::Texture& texture) {
        image::Image out;
        out.width = texture.width();
        out.height = texture.height();
        out.pixels.resize(size_t(out.width * out.height * 4));
        const gpu::Region region = gpu::Region::make2D(0, 0, texture.width(), texture.height());
        const size_t bpp = gpu::bytesPerPixel(texture.pixelFormat());
        std::vector<std::byte> texels(size_t(out.width * out.height) * bpp);
        texture.getBytes(texels.data(), size_t(out.width) * bpp, region, 0);
        // NaN becomes 0 first, since clamp would pass it through and lround has no defined result
        // for it. 0.5 gives 127.5, rounded to 128.
        const auto byte = [](float v) { return std::byte(std::lround(std::clamp(std::isnan(v) ? 0.f : v, 0.f, 1.f) * 255)); };
        for (size_t i = 0; i < size_t(out.width * out.height); ++i) {
            const gpu::Rgba c = gpu::readTexel(texture.pixelFormat(), texels.data() + i * bpp);
            out.pixels[i * 4 + 0] = byte(c.b);
            out.pixels[i * 4 + 1] = byte(c.g);
            out.pixels[i * 4 + 2] = byte(c.r);
            out.pixels[i * 4 + 3] = byte(c.a);
        }
        return out;
    }

private:
    std::shared_ptr<Pool> mPool;
};

MetalView::MetalView(graphics::Rect frame, std::shared_ptr<gpu::Device> device)
    : MetalView(frame, std::move(device), std::make_shared<Pool>()) {}

// Takes the pool as an argument so that the layer, built for the base class, and the view get the
// same one; the layer has its copy before mPool takes the pointer over.
MetalView::MetalView(graphics::Rect frame, std::shared_ptr<gpu::Device> device, std::shared_ptr<Pool> pool)
    : View(frame, std::make_shared<PictureLayer>(pool)), mDevice(std::move(device)), mPool(std::move(pool)) {
    // Held weakly: the layer owns the pool, and a strong pointer back would keep both alive.
    mPool->layer = sharedLayer();
    registerExternalLayer(layer());
    const double scale = contentScaleFactor();
    mDrawableSize = {frame.size.width * scale, frame.size.height * scale};
}

MetalView::~MetalView() {
    if (mDisplayLink) mDisplayLink->invalidate();
}

// The pool is left as it is; the next new drawable finds the format different and starts a
// generation.
void MetalView::setColorPixelFormat(gpu::PixelFormat format) { mColorPixelFormat = format; }

void MetalView::setDrawableSize(graphics::Size size) {
    if (size == mDrawableSize) return;
    // While the delegate runs, drawableSize() still gives the old size.
    if (auto d = delegate()) d->drawableSizeWillChange(*this, size);
    mDrawableSize = size;
}

void MetalView::resizeDrawableToBounds() {
    if (!mAutoResizeDrawable) return;
    const double scale = contentScaleFactor();
    setDrawableSize({bounds().width() * scale, bounds().height() * scale});
}

void MetalView::geometryDidChange() { resizeDrawableToBounds(); }

void MetalView::didMoveToWindow() {
    resizeDrawableToBounds();
    updateDisplayLink();
}

void MetalView::setPaused(bool paused) {
    mPaused = paused;
    updateDisplayLink();
}

void MetalView::setNeedsDisplay() {
    if (!mEnableSetNeedsDisplay) return;
    mNeedsDisplay = true;
    updateDisplayLink();
}

void MetalView::updateDisplayLink() {
    const bool needed = !mPaused || (mEnableSetNeedsDisplay && mNeedsDisplay);
    if (!needed || !window()) {
        if (mDisplayLink) mDisplayLink->removeFromMainRunLoop();
        return;
    }
    if (!mDisplayLink) {
        // weak_from_this needs a view already owned by a shared pointer, so the link cannot be
        // made in the constructor. The weak pointer keeps the link from holding the view alive.
        std::weak_ptr<View> weak = weak_from_this();
        mDisplayLink = DisplayLink::make([weak] {
            if (auto self = std::static_pointer_cast<MetalView>(weak.lock())) self->refresh();
        });
    }
    mDisplayLink->addToMainRunLoop();
}

void MetalView::refresh() {
    if (!mPaused) {
        const double now = mediaTime();
        // The 2 ms of slack lets a refresh that comes slightly early still draw. At 30 frames a
        // second the threshold is about 31.3 ms: at 60 Hz the refresh after 16.7 ms is passed over
        // and the one after 33.3 ms draws.
        if (mLastDrawTime < 0 || now - mLastDrawTime >= 1.0 / double(mPreferredFramesPerSecond) - 0.002) draw();
        return;
    }
    if (mNeedsDisplay) {
        // Cleared before the draw, so that a setNeedsDisplay made by the delegate while drawing
        // survives and keeps the link running.
        mNeedsDisplay = false;
        draw();
    }
    updateDisplayLink();
}

void MetalView::draw() {
    // A delegate that calls draw() from its own draw would otherwise recurse.
    if (mDrawing) return;
    auto d = delegate();
    if (!d) return;
    mDrawing = true;
    mLastDrawTime = mediaTime();
    d->draw(*this);
    // Gives up the view's hold; a drawable that was not presented and that nobody else kept
    // returns its texture to the pool here.
    mCurrentDrawable.reset();
    mDrawing = false;
}

std::shared_ptr<Drawable> MetalView::currentDrawable() {
    if (mDrawing && mCurrentDrawable) return mCurrentDrawable;
    const double w = std::floor(mDrawableSize.width), h = std::floor(mDrawableSize.height);
    // The negated tests refuse NaN too. A width of 0.8 floors to 0 and gives no drawable; 800.5
    // gives 800.
    if (!(w >= 1) || !(h >= 1) || w > gpu::MAX_TEXTURE_DIMENSION || h > gpu::MAX_TEXTURE_DIMENSION) return nullptr;
    std::shared_ptr<gpu::Texture> texture;
    uint64_t generation = 0;
    {
        std::unique_lock lock(mPool->mutex);
        // Size and format are compared only here, so several changes between two drawables cost
        // one new generation.
        if (mPool->width != uint32_t(w) || mPool->height != uint32_t(h) || mPool->format != mColorPixelFormat) {
            ++mPool->generation;
            mPool->width = uint32_t(w);
            mPool->height = uint32_t(h);
            mPool->format = mColorPixelFormat;
            mPool->free.clear();
            mPool->outstanding = 0;
        }
        // The GPU gives drawables back as it presents them; waiting longer means it is stuck.
        const bool available = mPool->freed.wait_for(lock, std::chrono::seconds(1), [&] {
            return !mPool->free.empty() || mPool->count() < MAXIMUM_DRAWABLE_COUNT;
        });
        if (!available) return nullptr;
        generation = mPool->generation;
        if (!mPool->free.empty()) {
            texture = std::move(mPool->free.back());
            mPool->free.pop_back();
        } else {
            gpu::TextureDescriptor descriptor =
                gpu::TextureDescriptor::texture2D(mColorPixelFormat, mPool->width, mPool->height, false);
            descriptor.usage = gpu::TEXTURE_USAGE_RENDER_TARGET | gpu::TEXTURE_USAGE_SHADER_READ;
            texture = mDevice->makeTexture(descriptor);
            // Leaves before outstanding goes up, so a failed texture takes no place in the count.
            if (!texture) return nullptr;
        }
        ++mPool->outstanding;
    }
    auto drawable = std::make_shared<PooledDrawable>(mPool, std::move(texture), generation);
    // Outside a draw nothing is remembered, and each call takes another texture.
    if (mDrawing) mCurrentDrawable = drawable;
    return drawable;
}

std::shared_ptr<gpu::Texture> MetalView::presentedTexture() const {
    const std::lock_guard lock(mPool->mutex);
    return mPool->front;
}

uint64_t MetalView::presentedCount() const {
    const std::lock_guard lock(mPool->mutex);
    return mPool->presented;
}

// Covers the current generation only: drawables of an earlier size or format still in flight are
// left out once a new generation starts.
int64_t MetalView::drawablesInUse() const {
    const std::lock_guard lock(mPool->mutex);
    return mPool->outstanding;
}

// Without a presented picture, or when its texture has no memory, the image comes back as
// constructed, with nothing copied in.
image::Image MetalView::presentedImage() const {
    const std::shared_ptr<gpu::Texture> texture = presentedTexture();
    image::Image out;
    if (!texture || !texture->hasMemory()) return out;
    if (texture->pixelFormat() != gpu::PixelFormat::bgra8Unorm) return PictureLayer::convert(*texture);
    out.width = texture->width();
    out.height = texture->height();
    out.pixels.resize(size_t(out.width * out.height * 4));
    texture->getBytes(out.pixels.data(), size_t(out.width * 4), gpu::Region::make2D(0, 0, texture->width(), texture->height()), 0);
    return out;
}

}  // namespace pemlark::ui
