#pragma once
// The compositor's record of each layer: which parts changed since the last composition, the
// boxes the layer and its subtree covered on the window's pixels then, its backing store and
// its shadow's mask. Read by the ui layer's own files.
#include "platform/ui/core/Layer.hpp"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark::ui {

// A rectangle of whole pixels, [x0, x1) × [y0, y1); empty when either side is not positive.
struct PixelRect {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    [[nodiscard]] bool isEmpty() const { return x1 <= x0 || y1 <= y0; }
    [[nodiscard]] int64_t area() const { return isEmpty() ? 0 : (x1 - x0) * (y1 - y0); }
    [[nodiscard]] PixelRect united(const PixelRect& o) const {
        if (isEmpty()) return o;
        if (o.isEmpty()) return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    [[nodiscard]] PixelRect intersected(const PixelRect& o) const {
        PixelRect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
        return r.isEmpty() ? PixelRect{} : r;
    }
    [[nodiscard]] bool intersects(const PixelRect& o) const { return !intersected(o).isEmpty(); }
    [[nodiscard]] bool contains(const PixelRect& o) const {
        return o.isEmpty() || (!isEmpty() && o.x0 >= x0 && o.y0 >= y0 && o.x1 <= x1 && o.y1 <= y1);
    }
    bool operator==(const PixelRect&) const = default;
};

// The whole pixels a rectangle under a transform touches, one pixel more on every side for
// antialiasing; empty for a degenerate or non-finite one.
[[nodiscard]] PixelRect pixelBox(const graphics::Rect& r, const graphics::AffineTransform& t);

// A set of rectangles, merged as they come so that it stays short.
class DamageRegion {
public:
    static constexpr size_t MAX_RECTS = 16;
    void add(const PixelRect& r);
    void clip(const PixelRect& to);
    [[nodiscard]] bool isEmpty() const { return mRects.empty(); }
    [[nodiscard]] const std::vector<PixelRect>& rects() const { return mRects; }
    [[nodiscard]] PixelRect bounds() const;
    [[nodiscard]] bool intersects(const PixelRect& r) const;
    void clear() { mRects.clear(); }

private:
    std::vector<PixelRect> mRects;
};

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

struct Layer::Composite {
    enum Flag : uint8_t {
        OWN = 1,          // the layer's own look changed: its own box again
        SUBTREE = 2,      // geometry, visibility or order: the whole subtree's boxes again
        CONTENT = 4,      // part of the content changed (contentDamage)
        DESCENDANT = 8,   // something below changed
    };
    uint8_t flags = SUBTREE;

    // As last composed: pixels of the layer itself (shadow in) and of its subtree, and the
    // transform from the layer to the window's pixels.
    PixelRect ownBox, subtreeBox;
    graphics::AffineTransform device;

    // The view's drawing: unknown until first asked, none for a view that does not draw.
    enum class Content : uint8_t { unknown, none, drawn };
    Content content = Content::unknown;
    std::optional<bool> viewDraws;  // whether the view's draw is its own: known after the first
    bool needsDisplay = true;
    graphics::Rect displayRect;  // bounds coordinates, while needsDisplay (empty size: all)
    bool displayAll = true;
    std::unique_ptr<graphics::BitmapContext> store;  // the bounds at storeScale
    double storeScale = 0;
    graphics::Size storeSize;     // the bounds' size it was drawn for
    graphics::Rect contentDamage; // bounds coordinates, while CONTENT is set

    // The shadow's blurred alpha in layer coordinates at shadowScale, with the origin of the
    // layer's coordinates at shadowOrigin pixels.
    CairoSurface shadow;
    double shadowScale = 0;
    graphics::Point shadowOrigin;
    bool shadowValid = false;

    // The GPU view's presentation last composed.
    uint64_t presentedCount = 0;
    // The GPU view's presentation last marked for composing: a layer that is not drawn (hidden,
    // or under a hidden view) is marked once per new picture, not at every composition.
    uint64_t noticedCount = 0;

    // Set on the root layer of a window: its compositor.
    Compositor* host = nullptr;
};

// A layer with a GPU view's picture: each composition looks for a new one.
void registerExternalLayer(Layer& layer);

}  // namespace pemlark::ui
