#pragma once
// The window's compositor: composes a layer tree into pixels (its own, headless, or the window
// system's surface) at the window's scale, only where something changed since the last
// composition. Layers report changes of their look, geometry, order and content; the compositor
// redraws the backing stores that need it, gathers the damage (old and new boxes of what
// changed, shadows in), and draws the tree back to front over the tiles of that damage only. Main thread
// only.
#include "platform/foundation/Result.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/core/DamageRect.hpp"
#include "platform/ui/core/Layer.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pemlark::graphics {
class BitmapContext;
}

namespace pemlark::ui {

class Compositor {
public:
    struct Statistics {
        uint64_t compositions = 0;  // compositions that drew something
        uint64_t pixels = 0;        // pixels they changed (the damage's area)
        uint64_t pixelsDrawn = 0;   // pixels they drew: the damage out to whole tiles
        uint64_t storesDrawn = 0;   // backing-store redraws
    };

    // The side of the square tiles it draws in: a tile is always drawn whole, so that its
    // pixels do not depend on what else changed.
    static constexpr int64_t TILE = 128;

    explicit Compositor(Layer& root);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Pixels per point. A change damages everything.
    void setScale(double scale);
    [[nodiscard]] double scale() const { return mScale; }
    // Composes into pixels of its own of this size (headless).
    void useOwnBuffer(int64_t width, int64_t height);
    // Composes into the caller's premultiplied BGRA (or BGRX) pixels until changed.
    void useExternalBuffer(std::byte* pixels, int64_t width, int64_t height, int64_t bytesPerRow);
    [[nodiscard]] int64_t width() const { return mWidth; }
    [[nodiscard]] int64_t height() const { return mHeight; }

    // Called at the first change after a composition (to schedule the next one).
    void setChangeHandler(std::function<void()> handler) { mChangeHandler = std::move(handler); }
    [[nodiscard]] bool hasChanges() const { return mChanged; }

    // Redraws the backing stores that need it and composes what changed; the damaged pixels,
    // none when nothing changed. time: seconds of the media clock, for animations.
    std::vector<DamageRect> compose(double time);
    // Whether animations run on: compose again at the next refresh.
    [[nodiscard]] bool isAnimating() const { return mAnimating; }
    // Draws the whole tree again (a full redraw).
    void composeAll(double time);

    // The composed pixels.
    [[nodiscard]] image::Image image() const;
    [[nodiscard]] const Statistics& statistics() const { return mStatistics; }

    // A layer's subtree drawn alone into an image of its bounds at the scale.
    [[nodiscard]] static image::Image render(Layer& layer, double scale, double time);

    // Layers report here.
    static void markAncestors(Layer& layer);
    static void layerWillLeaveTree(Layer& layer);
    static void animationsDidChange(Layer& layer);

private:
    struct Target;
    void changed();
    // Composes into the context from now on (none: nowhere), everything at the next composition.
    void attachContext(Result<std::unique_ptr<graphics::BitmapContext>> made, bool external, int64_t width,
                       int64_t height);

    Layer& mRoot;
    double mScale = 1;
    int64_t mWidth = 0, mHeight = 0;
    std::unique_ptr<Target> mTarget;
    std::function<void()> mChangeHandler;
    bool mChanged = true;
    bool mFull = true;  // the next composition draws everything
    bool mAnimating = false;
    std::vector<DamageRect> mPending;
    Statistics mStatistics;
};

}  // namespace pemlark::ui
