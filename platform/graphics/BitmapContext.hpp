#pragma once
// A drawing surface over premultiplied 32-bit BGRA pixels, origin at the top left, one unit per
// pixel, y down, made clear. Its own memory or the caller's (a texture's pixel store). Draws
// paths (fills with either rule, strokes with caps, joins and dashes), clips, gradients padded
// before their start and after their end, with a graphics state saved and restored as a stack;
// hands its pixels out as an image. Drawing under a transform that cannot be inverted, or of a
// path with a non-finite point, draws nothing. One thread at a time.
#include "platform/foundation/Result.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/image/Image.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct _cairo;
struct _cairo_surface;

namespace pemlark::graphics {

class Path;

// Straight (not premultiplied) colour components, 0 to 1.
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const Color&) const = default;
    static constexpr Color white() { return {1, 1, 1, 1}; }
};

enum class FillRule : uint8_t { winding, evenOdd };
enum class LineCap : uint8_t { butt, round, square };
enum class LineJoin : uint8_t { miter, round, bevel };
// How drawing meets the pixels, within the drawn shape only: normal is source over; destination
// in keeps the destination scaled by the source's alpha; destination out scales it by one minus
// the source's alpha.
enum class BlendMode : uint8_t { normal, destinationIn, destinationOut };

struct GradientStop {
    double location = 0;  // 0 to 1 along the gradient
    Color color;
    bool operator==(const GradientStop&) const = default;
};

// Colours between two points (linear) or two circles (radial); the end colours continue before
// the start and after the end.
struct Gradient {
    enum class Kind : uint8_t { linear, radial };
    Kind kind = Kind::linear;
    std::vector<GradientStop> stops;  // in location order
    Point start, end;                 // the axis, or the circles' centres
    double startRadius = 0, endRadius = 0;
    bool operator==(const Gradient&) const = default;
};

class BitmapContext {
public:
    // Sides of 1 to MAX_SIDE pixels.
    static constexpr int64_t MAX_SIDE = 32767;

    static Result<std::unique_ptr<BitmapContext>> make(int64_t width, int64_t height);
    // Over the caller's pixels: rows of bytesPerRow bytes (a multiple of 4, at least 4 × width),
    // height rows. The context never frees them; owner is kept alive as long as the context.
    static Result<std::unique_ptr<BitmapContext>> makeOver(std::byte* pixels, int64_t width, int64_t height,
                                                           int64_t bytesPerRow, std::shared_ptr<void> owner = {});
    ~BitmapContext();
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    [[nodiscard]] int64_t width() const { return mWidth; }
    [[nodiscard]] int64_t height() const { return mHeight; }
    [[nodiscard]] int64_t bytesPerRow() const;
    // The pixel rows, finished: every drawing so far is in them.
    [[nodiscard]] const std::byte* pixels();

    // Back to the state of a new context (identity transform, no clip, no path, no saved
    // states, black fill and stroke, line width 1, butt caps, miter joins, miter limit 10, no
    // dash, normal blending, antialiasing on); the pixels stay. A context whose drawing failed
    // draws again after it.
    void reset();
    void saveGState();
    // Restores the state of the matching save; without one it changes nothing.
    void restoreGState();

    // The transform from user space to pixels: t is applied first, then the current one.
    void concatCTM(const AffineTransform& t);
    [[nodiscard]] AffineTransform ctm() const;
    void setShouldAntialias(bool antialias);
    void setBlendMode(BlendMode mode);

    void setFillColor(Color color);
    void setStrokeColor(Color color);
    // Stroke parameters; a non-finite or negative width or miter limit is ignored.
    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    // Dash lengths in user units from the phase on; none, or lengths that are negative,
    // non-finite or all zero, give a continuous line.
    void setLineDash(double phase, std::span<const double> lengths);

    // The current path, in user space at the time of adding.
    void beginPath();
    void addPath(const Path& path);
    // A rectangle drawn (minX, minY), (maxX, minY), (maxX, maxY), (minX, maxY).
    void addRect(const Rect& rect);
    // A rectangle of addRect's orientation that covers the whole surface and beyond under the
    // current transform: the stand-in for an infinite rectangle.
    void addRectCoveringSurface();

    // These draw the current path and then clear it.
    void fillPath(FillRule rule);
    void strokePath();
    // The fill, then the stroke of the same path.
    void fillAndStrokePath(FillRule rule);
    // The stroke painted with the gradient instead of the stroke colour; the pixels of clipping
    // to the stroke's outline and drawing the gradient. None when the gradient cannot be drawn.
    void strokePath(const Gradient& gradient);
    // Intersects the clip with the current path.
    void clip(FillRule rule);

    // Sets the rectangle's pixels to transparent (blending and clip aside, the transform applies).
    void clearRect(const Rect& rect);
    // Fills every rectangle with the fill colour in one operation; parts outside the surface are
    // clipped, rectangles with a non-finite edge are skipped.
    void fill(std::span<const Rect> rects);
    // Paints the gradient over the whole clip. Nothing when it cannot be made: no stops, a
    // non-finite point or radius, or a stop location outside 0 to 1 that is not finite.
    void drawGradient(const Gradient& gradient);
    // Fills the triangle with its corner colours interpolated across it (a Gouraud-shaded mesh
    // patch). Nothing for a corner that is not finite.
    void fillShadedTriangle(const Point (&corners)[3], const Color (&colors)[3]);

    // Draws a premultiplied BGRA image scaled into the rectangle (user space), filtered
    // bilinearly, under the blend mode's rules for the normal mode only (other modes draw it
    // normally). An empty image or rectangle draws nothing.
    void drawImage(const image::Image& image, const Rect& into);
    // What is drawn until the matching end is composited at once, with the alpha (0 to 1); the
    // clip and transform of the begin apply. Unmatched ends do nothing.
    void beginTransparencyLayer();
    void endTransparencyLayer(double alpha);

    // The pixels as they are now.
    [[nodiscard]] image::Image makeImage();

    // The Cairo context, for the graphics layer's peers that draw through it (text).
    [[nodiscard]] _cairo* nativeHandle() { return mCairo; }

private:
    struct State {
        Color fill{0, 0, 0, 1};
        Color stroke{0, 0, 0, 1};
        BlendMode blend = BlendMode::normal;
        bool singular = false;  // a transform without inverse was concatenated: nothing draws
    };
    BitmapContext(_cairo_surface* surface, int64_t width, int64_t height, std::shared_ptr<void> owner);
    void applyColor(Color color);
    void applyOperator();
    // False (dropping the path) when nothing can be drawn: a failed context or a singular
    // transform.
    bool canDraw();

    _cairo_surface* mSurface;
    _cairo* mCairo = nullptr;
    int64_t mWidth, mHeight;
    std::shared_ptr<void> mOwner;
    State mState;
    std::vector<State> mSaved;
    bool mPathInvalid = false;  // a non-finite point went into the current path
    int64_t mLayers = 0;        // open transparency layers
};

}  // namespace pemlark::graphics
