/*
 * Draws into an image surface through one Cairo context, which holds the path, clip, transform and
 * line settings. The fill and stroke colours, blend mode and singular flag live beside it in
 * mState, and mSaved is pushed and popped together with Cairo's own state stack. Path calls
 * collect geometry; the path drawing calls then pass canDraw, set operator and source, and consume
 * the path. Cairo errors are permanent for a context, so many inputs that would cause one are
 * filtered first, and reset replaces a failed context over the same surface.
 */
#include "platform/graphics/BitmapContext.hpp"

#include "platform/graphics/Path.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace pemlark::graphics {

namespace {

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Clamping alone would let a NaN through, so non-finite values become 0 first: 1.7 gives 1, but
// infinity gives 0.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

cairo_fill_rule_t cairoRule(FillRule rule) {
    return rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

// The pattern of a gradient, alpha replaced by one minus alpha when invert; null when it cannot be
// made.
cairo_pattern_t* makeGradientPattern(const Gradient& g, bool invertAlpha) {
    // The caller owns the returned pattern and must destroy it. These checks and the radius check
    // run before a pattern exists, so their early returns have nothing to release.
    if (g.stops.empty() || !finite(g.start) || !finite(g.end)) return nullptr;
    cairo_pattern_t* pattern = nullptr;
    if (g.kind == Gradient::Kind::linear) {
        pattern = cairo_pattern_create_linear(g.start.x, g.start.y, g.end.x, g.end.y);
    } else {
        if (!std::isfinite(g.startRadius) || !std::isfinite(g.endRadius) || g.startRadius < 0 || g.endRadius < 0)
            return nullptr;
        pattern = cairo_pattern_create_radial(g.start.x, g.start.y, g.startRadius, g.end.x, g.end.y, g.endRadius);
    }
    for (const GradientStop& stop : g.stops) {
        if (std::isnan(stop.location)) continue;
        const double a = unit(stop.color.alpha);
        // Inverting at the stops is enough, because alpha is interpolated linearly between them:
        // stops of 0 and 1 become 1 and 0, and a quarter of the way along 0.25 becomes 0.75.
        cairo_pattern_add_color_stop_rgba(pattern, std::clamp(stop.location, 0.0, 1.0), unit(stop.color.red),
                                          unit(stop.color.green), unit(stop.color.blue), invertAlpha ? 1 - a : a);
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // Cairo reports failure through an object in an error state rather than a null pointer, so the
    // status has to be asked and the failed object still released.
    if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS) {
        cairo_pattern_destroy(pattern);
        return nullptr;
    }
    return pattern;
}

// Takes over the surface: a failed one is destroyed here, so a caller that gets an error has
// nothing to release.
Result<cairo_surface_t*> checkedSurface(cairo_surface_t* surface) {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return Error{ErrorCode::outOfMemory, "bitmap context: no memory for the surface"};
    }
    return surface;
}

std::string sizeText(int64_t width, int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

Result<std::unique_ptr<BitmapContext>> BitmapContext::make(int64_t width, int64_t height) {
    if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE)
        return Error::invalid("bitmap context: size " + sizeText(width, height) + " outside 1..." +
                              std::to_string(MAX_SIDE));
    Result<cairo_surface_t*> surface = checkedSurface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height)));
    if (!surface) return surface.error();
    // The context owns the surface from here on, so the error return below releases both surface
    // and Cairo context through the destructor.
    auto context = std::unique_ptr<BitmapContext>(new BitmapContext(*surface, width, height, {}));
    if (cairo_status(context->mCairo) != CAIRO_STATUS_SUCCESS)
        return Error{ErrorCode::outOfMemory, "bitmap context: no memory for drawing"};
    return context;
}

Result<std::unique_ptr<BitmapContext>> BitmapContext::makeOver(std::byte* pixels, int64_t width, int64_t height,
                                                               int64_t bytesPerRow, std::shared_ptr<void> owner) {
    if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE)
        return Error::invalid("bitmap context: size " + sizeText(width, height) + " outside 1..." +
                              std::to_string(MAX_SIDE));
    // The width was bounded above, so width * 4 cannot overflow. For 10 pixels, 40 and 44 bytes
    // pass, while 36 is too short and 42 is no multiple of 4. The upper limit keeps the cast to
    // int exact.
    if (!pixels || bytesPerRow < width * 4 || bytesPerRow % 4 != 0 || bytesPerRow > INT32_MAX)
        return Error::invalid("bitmap context: " + std::to_string(bytesPerRow) + " bytes per row do not hold " +
                              std::to_string(width) + " pixels of 4 bytes");
    Result<cairo_surface_t*> surface = checkedSurface(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, static_cast<int>(width),
        static_cast<int>(height), static_cast<int>(bytesPerRow)));
    if (!surface) return surface.error();
    auto context = std::unique_ptr<BitmapContext>(new BitmapContext(*surface, width, height, std::move(owner)));
    if (cairo_status(context->mCairo) != CAIRO_STATUS_SUCCESS)
        return Error{ErrorCode::outOfMemory, "bitmap context: no memory for drawing"};
    return context;
}

BitmapContext::BitmapContext(cairo_surface_t* surface, int64_t width, int64_t height, std::shared_ptr<void> owner)
    : mSurface(surface), mWidth(width), mHeight(height), mOwner(std::move(owner)) {
    // mCairo is still null here, so reset skips the destroy and creates the first Cairo context.
    reset();
}

BitmapContext::~BitmapContext() {
    // Members are destroyed after this body, so mOwner still keeps the caller's pixels alive while
    // Cairo lets go of the surface.
    cairo_destroy(mCairo);
    cairo_surface_destroy(mSurface);
}

// Cairo picks the stride for memory it allocates, so step rows by this value and not by width * 4.
int64_t BitmapContext::bytesPerRow() const { return cairo_image_surface_get_stride(mSurface); }

const std::byte* BitmapContext::pixels() {
    // Cairo may hold back drawing, so the flush must come before the memory is read. After further
    // drawing, call this again instead of keeping the old pointer.
    cairo_surface_flush(mSurface);
    return reinterpret_cast<const std::byte*>(cairo_image_surface_get_data(mSurface));
}

void BitmapContext::reset() {
    // Cairo's saved states and open groups go away with the old context, which is why mSaved and
    // mLayers are emptied below. Anything drawn into a layer still open is dropped.
    if (mCairo) cairo_destroy(mCairo);
    // A context in error stays in error; a new one over the same surface draws again.
    mCairo = cairo_create(mSurface);
    cairo_set_antialias(mCairo, CAIRO_ANTIALIAS_DEFAULT);
    // Cairo itself starts with a line width of 2, so this has to be set explicitly.
    cairo_set_line_width(mCairo, 1);
    cairo_set_line_cap(mCairo, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(mCairo, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(mCairo, 10);
    mState = {};
    mSaved.clear();
    mPathInvalid = false;
    mLayers = 0;
}

void BitmapContext::saveGState() {
    // Both stacks must grow together, or a later restore would pair Cairo settings with the wrong
    // colours. The current path is not part of Cairo's saved state, so mPathInvalid stays outside
    // State too.
    cairo_save(mCairo);
    mSaved.push_back(mState);
}

void BitmapContext::restoreGState() {
    // A restore without a save would put the Cairo context in error for good.
    if (mSaved.empty()) return;
    cairo_restore(mCairo);
    mState = mSaved.back();
    mSaved.pop_back();
}

void BitmapContext::concatCTM(const AffineTransform& t) {
    // Once singular, the state ignores further transforms until restoreGState or reset brings back
    // a usable one.
    if (mState.singular) return;
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_matrix_t combined;
    cairo_get_matrix(mCairo, &combined);
    // The first operand applies first. With a current scale of 2 and a translation by 10, x = 1
    // goes to 11 and then to 22.
    cairo_matrix_multiply(&combined, &m, &combined);
    // Inversion overwrites its argument, so it is tried on a copy and combined stays intact for
    // cairo_set_matrix.
    cairo_matrix_t inverse = combined;
    const bool usable = std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
                        std::isfinite(t.tx) && std::isfinite(t.ty) &&
                        cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
    // Cairo refuses such a matrix for good; drawing under it covers no pixel anyway.
    if (!usable) {
        mState.singular = true;
        return;
    }
    cairo_set_matrix(mCairo, &combined);
}

AffineTransform BitmapContext::ctm() const {
    cairo_matrix_t m;
    // Cairo never receives a singular matrix, so after one this still returns the last usable
    // transform.
    cairo_get_matrix(mCairo, &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void BitmapContext::setShouldAntialias(bool antialias) {
    cairo_set_antialias(mCairo, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// Cairo has a single source for filling and stroking, so mode and colours are kept here and
// applied at each draw.
void BitmapContext::setBlendMode(BlendMode mode) { mState.blend = mode; }
void BitmapContext::setFillColor(Color color) { mState.fill = color; }
void BitmapContext::setStrokeColor(Color color) { mState.stroke = color; }

void BitmapContext::setLineWidth(double width) {
    if (std::isfinite(width) && width >= 0) cairo_set_line_width(mCairo, width);
}

void BitmapContext::setLineCap(LineCap cap) {
    cairo_set_line_cap(mCairo, cap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                               : cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                        : CAIRO_LINE_CAP_BUTT);
}

void BitmapContext::setLineJoin(LineJoin join) {
    cairo_set_line_join(mCairo, join == LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                                : join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                          : CAIRO_LINE_JOIN_MITER);
}

void BitmapContext::setMiterLimit(double limit) {
    if (std::isfinite(limit) && limit >= 0) cairo_set_miter_limit(mCairo, limit);
}

void BitmapContext::setLineDash(double phase, std::span<const double> lengths) {
    double total = 0;
    bool valid = std::isfinite(phase);
    for (double l : lengths) {
        if (!std::isfinite(l) || l < 0) valid = false;
        else total += l;
    }
    // Cairo puts itself in error for good on a dash it cannot draw.
    if (lengths.empty() || !valid || total <= 0 || !std::isfinite(total)) {
        cairo_set_dash(mCairo, nullptr, 0, 0);
        return;
    }
    cairo_set_dash(mCairo, lengths.data(), static_cast<int>(lengths.size()), phase);
}

void BitmapContext::beginPath() {
    cairo_new_path(mCairo);
    mPathInvalid = false;
}

void BitmapContext::addPath(const Path& path) {
    if (mState.singular) return;
    // All points are checked before any is added, so a path goes in whole or not at all. A bad one
    // marks the entire current path invalid until beginPath, including parts added earlier.
    for (const Path::Element& e : path.elements()) {
        // The number of points the element uses; the remaining slots are not checked, since they
        // are not drawn.
        const int count = e.type == Path::ElementType::addCurveToPoint       ? 3
                          : e.type == Path::ElementType::addQuadCurveToPoint ? 2
                          : e.type == Path::ElementType::closeSubpath        ? 0
                                                                             : 1;
        for (int i = 0; i < count; ++i)
            if (!finite(e.points[size_t(i)])) {
                mPathInvalid = true;
                return;
            }
    }
    for (const Path::Element& e : path.elements()) {
        // The end point comes first in points and control points follow, whereas Cairo takes the
        // controls first.
        const Point p = e.points[0];
        switch (e.type) {
        case Path::ElementType::moveToPoint: cairo_move_to(mCairo, p.x, p.y); break;
        case Path::ElementType::addLineToPoint: cairo_line_to(mCairo, p.x, p.y); break;
        case Path::ElementType::addQuadCurveToPoint: {
            const Point c = e.points[1];
            double x0 = c.x, y0 = c.y;
            // A quadratic curve becomes the equal cubic by moving two thirds from each end to the
            // control point. From (0, 0) with control (3, 3) to (6, 0), the cubic controls are (2,
            // 2) and (4, 2). Without a current point the curve starts at its control point.
            if (cairo_has_current_point(mCairo)) cairo_get_current_point(mCairo, &x0, &y0);
            else cairo_move_to(mCairo, x0, y0);
            cairo_curve_to(mCairo, x0 + 2.0 / 3.0 * (c.x - x0), y0 + 2.0 / 3.0 * (c.y - y0),
                           p.x + 2.0 / 3.0 * (c.x - p.x), p.y + 2.0 / 3.0 * (c.y - p.y), p.x, p.y);
            break;
        }
        case Path::ElementType::addCurveToPoint:
            cairo_curve_to(mCairo, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y, p.x, p.y);
            break;
        case Path::ElementType::closeSubpath: cairo_close_path(mCairo); break;
        }
    }
}

void BitmapContext::addRect(const Rect& rect) {
    if (mState.singular) return;
    if (!finite(rect.origin) || !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height)) {
        mPathInvalid = true;
        return;
    }
    cairo_move_to(mCairo, rect.minX(), rect.minY());
    cairo_line_to(mCairo, rect.maxX(), rect.minY());
    cairo_line_to(mCairo, rect.maxX(), rect.maxY());
    cairo_line_to(mCairo, rect.minX(), rect.maxY());
    cairo_close_path(mCairo);
}

void BitmapContext::addRectCoveringSurface() {
    if (mState.singular) return;
    // The surface grown by a margin, in user space: its corners' bounding box there covers it.
    constexpr double MARGIN = 16;
    const double xs[2] = {-MARGIN, double(mWidth) + MARGIN}, ys[2] = {-MARGIN, double(mHeight) + MARGIN};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (double x : xs)
        for (double y : ys) {
            double ux = x, uy = y;
            // This needs the inverse transform, hence the singular check first. For a 100 x 50
            // surface at scale 2, device corners -16...116 by -16...66 become -8...58 by -8...33
            // in user space. Under rotation the box is larger than the surface.
            cairo_device_to_user(mCairo, &ux, &uy);
            minX = std::min(minX, ux), maxX = std::max(maxX, ux);
            minY = std::min(minY, uy), maxY = std::max(maxY, uy);
        }
    addRect({{minX, minY}, {maxX - minX, maxY - minY}});
}

bool BitmapContext::canDraw() {
    if (mState.singular || mPathInvalid || cairo_status(mCairo) != CAIRO_STATUS_SUCCESS) {
        // The path is dropped even though nothing is drawn, so it cannot leak into the next
        // drawing call; this also clears mPathInvalid.
        beginPath();
        return false;
    }
    return true;
}

void BitmapContext::applyColor(Color c) {
    // Destination-in as Cairo draws it also clears outside the shape; destination-out with the
    // alpha inverted leaves those pixels alone and gives the same ones inside.
    const double a = unit(c.alpha);
    cairo_set_source_rgba(mCairo, unit(c.red), unit(c.green), unit(c.blue),
                          mState.blend == BlendMode::destinationIn ? 1 - a : a);
}

void BitmapContext::applyOperator() {
    // Both destination modes share one operator and differ by the alpha inversion in the source,
    // so operator and source must be set under the same blend mode.
    cairo_set_operator(mCairo, mState.blend == BlendMode::normal ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_DEST_OUT);
}

void BitmapContext::fillPath(FillRule rule) {
    if (!canDraw()) return;
    // The operator is set anew for each draw because clearRect and endTransparencyLayer leave
    // their own behind in Cairo.
    applyOperator();
    applyColor(mState.fill);
    cairo_set_fill_rule(mCairo, cairoRule(rule));
    cairo_fill(mCairo);
}

void BitmapContext::strokePath() {
    if (!canDraw()) return;
    applyOperator();
    applyColor(mState.stroke);
    cairo_stroke(mCairo);
}

void BitmapContext::fillAndStrokePath(FillRule rule) {
    if (!canDraw()) return;
    applyOperator();
    applyColor(mState.fill);
    cairo_set_fill_rule(mCairo, cairoRule(rule));
    // Preserving keeps the path for the stroke, which then covers the inner half of its width over
    // the fill.
    cairo_fill_preserve(mCairo);
    applyColor(mState.stroke);
    cairo_stroke(mCairo);
}

void BitmapContext::strokePath(const Gradient& gradient) {
    if (!canDraw()) return;
    cairo_pattern_t* pattern = makeGradientPattern(gradient, mState.blend == BlendMode::destinationIn);
    if (!pattern) {
        beginPath();
        return;
    }
    applyOperator();
    cairo_set_source(mCairo, pattern);
    cairo_stroke(mCairo);
    // Cairo holds its own reference to the source, so this gives up just the one from
    // makeGradientPattern.
    cairo_pattern_destroy(pattern);
}

void BitmapContext::clip(FillRule rule) {
    if (mState.singular) return;
    // canDraw is not used here: skipping the call would leave the clip as wide as before and let
    // later drawing through. Clips only shrink; restoreGState or reset widens them again.
    if (mPathInvalid) {
        // An unreadable path clips everything away.
        beginPath();
        cairo_rectangle(mCairo, 0, 0, 0, 0);
    }
    cairo_set_fill_rule(mCairo, cairoRule(rule));
    cairo_clip(mCairo);
}

void BitmapContext::clearRect(const Rect& rect) {
    // A path the caller was building is discarded, here and in fill.
    beginPath();
    addRect(rect);
    if (!canDraw()) return;
    cairo_set_operator(mCairo, CAIRO_OPERATOR_CLEAR);
    cairo_fill(mCairo);
}

void BitmapContext::fill(std::span<const Rect> rects) {
    beginPath();
    for (const Rect& r : rects) {
        // Skipped here because addRect would mark the whole path invalid and lose the good
        // rectangles as well.
        if (!finite(r.origin) || !std::isfinite(r.size.width) || !std::isfinite(r.size.height)) continue;
        addRect(r);
    }
    // One winding fill covers overlaps once: with alpha 0.5 over transparent pixels an overlap
    // stays at 0.5, where separate fills would reach 0.75.
    fillPath(FillRule::winding);
}

void BitmapContext::drawGradient(const Gradient& gradient) {
    // Painting does not use the current path, so the path is neither checked nor consumed, and
    // canDraw, which may drop it, is avoided.
    if (mState.singular || cairo_status(mCairo) != CAIRO_STATUS_SUCCESS) return;
    cairo_pattern_t* pattern = makeGradientPattern(gradient, mState.blend == BlendMode::destinationIn);
    if (!pattern) return;
    applyOperator();
    cairo_set_source(mCairo, pattern);
    cairo_paint(mCairo);
    cairo_pattern_destroy(pattern);
}

void BitmapContext::fillShadedTriangle(const Point (&corners)[3], const Color (&colors)[3]) {
    for (const Point& p : corners)
        if (!finite(p)) return;
    if (mState.singular || cairo_status(mCairo) != CAIRO_STATUS_SUCCESS) return;
    cairo_pattern_t* mesh = cairo_pattern_create_mesh();
    cairo_mesh_pattern_begin_patch(mesh);
    // Cairo numbers the patch corners in the order they are drawn, so corner i must match
    // colors[i] below.
    cairo_mesh_pattern_move_to(mesh, corners[0].x, corners[0].y);
    cairo_mesh_pattern_line_to(mesh, corners[1].x, corners[1].y);
    cairo_mesh_pattern_line_to(mesh, corners[2].x, corners[2].y);
    for (unsigned i = 0; i < 3; ++i)
        cairo_mesh_pattern_set_corner_color_rgba(mesh, i, colors[i].red, colors[i].green, colors[i].blue, colors[i].alpha);
    cairo_mesh_pattern_end_patch(mesh);
    applyOperator();
    cairo_set_source(mCairo, mesh);
    // The triangle replaces the current path, so one the caller was building is lost.
    cairo_new_path(mCairo);
    cairo_move_to(mCairo, corners[0].x, corners[0].y);
    cairo_line_to(mCairo, corners[1].x, corners[1].y);
    cairo_line_to(mCairo, corners[2].x, corners[2].y);
    cairo_close_path(mCairo);
    cairo_fill(mCairo);
    cairo_pattern_destroy(mesh);
}

void BitmapContext::drawImage(const image::Image& image, const Rect& into) {
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() < size_t(image.width * image.height * 4)) return;
    // Written as !(x > 0) so that NaN is refused together with zero and negative sizes; a zero
    // size would also make the scale below singular.
    if (!finite(into.origin) || !(into.width() > 0) || !(into.height() > 0) || !std::isfinite(into.width()) ||
        !std::isfinite(into.height()) || mState.singular || cairo_status(mCairo) != CAIRO_STATUS_SUCCESS)
        return;
    // Cairo reads rows at its own stride; the image's packed rows are copied when they differ.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, int(image.width));
    std::vector<unsigned char> copy;
    // The cast is for Cairo's signature; the surface serves as a source and is not drawn to.
    unsigned char* data = reinterpret_cast<unsigned char*>(const_cast<std::byte*>(image.pixels.data()));
    const bool rgba = image.pixelOrder == image::PixelOrder::rgba;
    if (stride != image.width * 4 || rgba) {
        copy.resize(size_t(stride) * size_t(image.height));
        for (int64_t y = 0; y < image.height; ++y) {
            const std::byte* row = image.pixels.data() + y * image.width * 4;
            unsigned char* out = copy.data() + y * stride;
            std::memcpy(out, row, size_t(image.width * 4));
            // Swapping bytes 0 and 2 turns R, G, B, A into B, G, R, A. The swap works on the copy
            // because the image is const.
            if (rgba)
                for (int64_t x = 0; x < image.width; ++x) std::swap(out[x * 4], out[x * 4 + 2]);
        }
        data = copy.data();
    }
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, int(image.width), int(image.height), stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    // Save and restore contain the clip, transform, source and operator changes, but not the path,
    // which the next line discards.
    cairo_save(mCairo);
    cairo_new_path(mCairo);
    cairo_rectangle(mCairo, into.minX(), into.minY(), into.width(), into.height());
    // Painting is unbounded and the padded edges would spread over the surface, so the clip
    // confines it to the target rectangle.
    cairo_clip(mCairo);
    cairo_translate(mCairo, into.minX(), into.minY());
    // From here one unit is one image pixel: a 50 x 20 image into 100 x 40 scales by 2 both ways.
    cairo_scale(mCairo, into.width() / double(image.width), into.height() / double(image.height));
    cairo_set_source_surface(mCairo, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(mCairo), CAIRO_FILTER_BILINEAR);
    // Padding repeats the border pixels, so bilinear filtering does not blend the edges with
    // transparency.
    cairo_pattern_set_extend(cairo_get_source(mCairo), CAIRO_EXTEND_PAD);
    cairo_set_operator(mCairo, CAIRO_OPERATOR_OVER);
    cairo_paint(mCairo);
    cairo_restore(mCairo);
    // The surface reads the pixels only while painting.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

void BitmapContext::beginTransparencyLayer() {
    // The group pushes a Cairo state that mSaved does not record, so saveGState and restoreGState
    // calls must balance between begin and end.
    cairo_push_group(mCairo);
    ++mLayers;
}

void BitmapContext::endTransparencyLayer(double alpha) {
    // Popping a group that was never pushed would put the Cairo context in error.
    if (mLayers == 0) return;
    --mLayers;
    cairo_pop_group_to_source(mCairo);
    cairo_set_operator(mCairo, CAIRO_OPERATOR_OVER);
    // Alpha applies to the finished layer: two overlapping opaque shapes at 0.5 show an even 0.5,
    // without a darker overlap.
    cairo_paint_with_alpha(mCairo, unit(alpha));
}

image::Image BitmapContext::makeImage() {
    const std::byte* data = pixels();
    image::Image result;
    result.width = mWidth;
    result.height = mHeight;
    result.pixelOrder = image::PixelOrder::bgra;
    // The image rows are packed, without the surface's padding: 10 pixels in rows of 64 bytes copy
    // 40 bytes and skip 24.
    result.pixels.resize(static_cast<size_t>(mWidth * mHeight * 4));
    // Cairo's ARGB32 is a native 32-bit word: B, G, R, A in memory on little-endian machines.
    const int64_t stride = bytesPerRow();
    for (int64_t y = 0; y < mHeight; ++y)
        std::memcpy(result.pixels.data() + y * mWidth * 4, data + y * stride, static_cast<size_t>(mWidth * 4));
    return result;
}

}  // namespace pemlark::graphics
