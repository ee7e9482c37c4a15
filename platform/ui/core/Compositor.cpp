/*
 * Keeps a window's pixels in step with its layer tree by redrawing only what changed. Changes
 * leave flags on layers, which markAncestors carries up to the root, whose compositor calls its
 * change handler. compose looks at animations and new external pictures, then Collector walks the
 * flagged layers, renews boxes and stores and gathers damage, and drawTiles repaints the tiles
 * that meet it through drawTree. The two walks share each layer's Composite, so collection must
 * come before cached drawing. render uses neither flags nor damage and works out the transforms as
 * it draws.
 */
#include "platform/ui/core/Compositor.hpp"

#include "platform/ui/core/Compositor+Private.hpp"
#include "platform/ui/core/Geometry+Private.hpp"
#include "platform/ui/core/View+Private.hpp"
#include "platform/ui/core/View.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace pemlark::ui {

using Flag = Layer::Composite;

// Pixel rectangles and regions.

PixelRect pixelBox(const graphics::Rect& r, const graphics::AffineTransform& t) {
    // Written as a negated comparison so that a NaN side also gives the empty box.
    if (!(r.width() > 0) || !(r.height() > 0)) return {};
    const graphics::Rect b = detail::boundingBox(r, t);
    if (!std::isfinite(b.minX()) || !std::isfinite(b.minY()) || !std::isfinite(b.maxX()) || !std::isfinite(b.maxY()))
        return {};
    // The clamp keeps the conversion to int64_t in range, since casting a larger double is
    // undefined. Within the limit, an edge pair of 10.2 and 20.5 becomes 9 and 22: rounded
    // outwards to 10 and 21, then one pixel more on each side.
    static constexpr double LIMIT = 1e9;
    const auto lo = [](double v) { return int64_t(std::floor(std::clamp(v, -LIMIT, LIMIT))) - 1; };
    const auto hi = [](double v) { return int64_t(std::ceil(std::clamp(v, -LIMIT, LIMIT))) + 1; };
    return {lo(b.minX()), lo(b.minY()), hi(b.maxX()), hi(b.maxY())};
}

void DamageRegion::add(const PixelRect& r) {
    if (r.isEmpty()) return;
    PixelRect incoming = r;
    // Joins every rectangle it overlaps, or that the join would cost little more than apart.
    for (bool merged = true; merged;) {
        // A join makes the incoming rectangle larger, so it may now meet one that was passed over
        // before; the search starts again from the first. Each join removes an entry, so the loop
        // ends.
        merged = false;
        for (size_t i = 0; i < mRects.size(); ++i) {
            const PixelRect u = mRects[i].united(incoming);
            // Two 10 × 10 squares side by side with a gap of 2 join, as 220 is within 5/4 of 200.
            // With a gap of 10 the join would be 300 against a limit of 250, and they stay apart.
            if (mRects[i].intersects(incoming) || u.area() <= (mRects[i].area() + incoming.area()) * 5 / 4) {
                incoming = u;
                mRects.erase(mRects.begin() + std::ptrdiff_t(i));
                merged = true;
                break;
            }
        }
    }
    mRects.push_back(incoming);
    // A rectangle joined here may overlap others in the list. Drawing allows for that, since
    // drawTiles visits each tile at most once.
    while (mRects.size() > MAX_RECTS) {
        // The two whose join grows least become one.
        size_t bi = 0, bj = 1;
        int64_t best = INT64_MAX;
        for (size_t i = 0; i < mRects.size(); ++i)
            for (size_t j = i + 1; j < mRects.size(); ++j) {
                const int64_t growth = mRects[i].united(mRects[j]).area() - mRects[i].area() - mRects[j].area();
                if (growth < best) best = growth, bi = i, bj = j;
            }
        mRects[bi] = mRects[bi].united(mRects[bj]);
        // bj is greater than bi, so erasing it leaves the index of the joined rectangle unchanged.
        mRects.erase(mRects.begin() + std::ptrdiff_t(bj));
    }
}

// Rectangles left without pixels are removed, so that isEmpty afterwards tells whether there is
// anything to draw; compose relies on this after clipping to the window.
void DamageRegion::clip(const PixelRect& to) {
    for (PixelRect& r : mRects) r = r.intersected(to);
    std::erase_if(mRects, [](const PixelRect& r) { return r.isEmpty(); });
}

PixelRect DamageRegion::bounds() const {
    PixelRect b;
    for (const PixelRect& r : mRects) b = b.united(r);
    return b;
}

bool DamageRegion::intersects(const PixelRect& r) const {
    return std::any_of(mRects.begin(), mRects.end(), [&](const PixelRect& d) { return d.intersects(r); });
}

namespace {

constexpr double PI = std::numbers::pi;

// Live layers the compositors look at each time: running animations, GPU pictures.
std::vector<std::weak_ptr<Layer>>& animatingLayers() {
    // One list serves the compositors of all windows, so compose checks each layer's root before
    // acting on it. Weak pointers let a layer die while it is listed.
    static std::vector<std::weak_ptr<Layer>> layers;
    return layers;
}

std::vector<std::weak_ptr<Layer>>& externalLayers() {
    static std::vector<std::weak_ptr<Layer>> layers;
    return layers;
}

void registerLayer(std::vector<std::weak_ptr<Layer>>& list, Layer& layer) {
    const std::weak_ptr<Layer> weak = layer.weak_from_this();
    // A layer not owned by a shared_ptr, for example one still in its constructor, has no weak
    // pointer to keep and is not listed.
    if (weak.expired()) return;
    // Comparing owners both ways finds the same layer without locking each entry, and keeps a
    // layer from being listed twice.
    for (const auto& w : list)
        if (!w.owner_before(weak) && !weak.owner_before(w)) return;
    list.push_back(weak);
}

const Layer& rootOf(const Layer& layer) {
    const Layer* l = &layer;
    while (l->superlayer()) l = l->superlayer();
    return *l;
}

bool isVisible(const Layer& layer, const LayerPresentation& p) { return !layer.isHidden() && p.opacity > 0; }

// Cairo puts a context into a lasting error state when given a matrix it cannot invert, so layers
// scaled flat must be stopped before setMatrix. A scale of 0 on one axis gives a determinant of 0,
// and so nothing is drawn.
bool invertible(const graphics::AffineTransform& t) {
    const double det = t.a * t.d - t.b * t.c;
    return std::isfinite(det) && std::fabs(det) > 1e-12 && std::isfinite(t.tx) && std::isfinite(t.ty);
}

cairo_matrix_t cairoMatrix(const graphics::AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

void setMatrix(cairo_t* cr, const graphics::AffineTransform& t) {
    const cairo_matrix_t m = cairoMatrix(t);
    cairo_set_matrix(cr, &m);
}

void setColor(cairo_t* cr, const graphics::Color& c, double alpha = 1) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
}

// The rounded rectangle of a layer's corners (radius limited to half the shorter side).
void roundedRect(cairo_t* cr, const graphics::Rect& b, double radius, uint8_t corners) {
    const double x0 = b.minX(), y0 = b.minY(), x1 = b.maxX(), y1 = b.maxY();
    // Bounds of 100 × 20 with a radius of 30 get min(30, 50, 10) = 10, so the arcs of neighbouring
    // corners meet but do not cross.
    const double r = std::min({radius, b.width() / 2, b.height() / 2});
    if (!(r > 0) || corners == 0) {
        cairo_rectangle(cr, x0, y0, b.width(), b.height());
        return;
    }
    // A corner outside the mask gets a radius of 0: the lines then run right into it and its arc
    // is left out.
    const auto rr = [&](uint8_t corner) { return (corners & corner) ? r : 0.0; };
    cairo_new_sub_path(cr);
    const double tl = rr(CORNER_MIN_X_MIN_Y), tr = rr(CORNER_MAX_X_MIN_Y), br = rr(CORNER_MAX_X_MAX_Y),
                 bl = rr(CORNER_MIN_X_MAX_Y);
    cairo_move_to(cr, x0 + tl, y0);
    cairo_line_to(cr, x1 - tr, y0);
    // Cairo's angles grow from the positive x axis towards positive y, which points down here, so
    // each arc turns clockwise and joins the line before it to the line after it.
    if (tr > 0) cairo_arc(cr, x1 - tr, y0 + tr, tr, -PI / 2, 0);
    cairo_line_to(cr, x1, y1 - br);
    if (br > 0) cairo_arc(cr, x1 - br, y1 - br, br, 0, PI / 2);
    cairo_line_to(cr, x0 + bl, y1);
    if (bl > 0) cairo_arc(cr, x0 + bl, y1 - bl, bl, PI / 2, PI);
    cairo_line_to(cr, x0, y0 + tl);
    if (tl > 0) cairo_arc(cr, x0 + tl, y0 + tl, tl, PI, 3 * PI / 2);
    cairo_close_path(cr);
}

void appendPath(cairo_t* cr, const graphics::Path& path) {
    for (const auto& e : path.elements()) {
        switch (e.type) {
        case graphics::Path::ElementType::moveToPoint: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
        case graphics::Path::ElementType::addLineToPoint: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
        // Cairo has cubic curves only, so the quadratic is raised to a cubic whose controls lie
        // two thirds of the way from each end to the single control. From 0 by way of 3 to 6, they
        // fall on 2 and 4. The end point is points[0] and the control is points[1].
        case graphics::Path::ElementType::addQuadCurveToPoint: {
            double x, y;
            // Without a current point Cairo would report 0, 0, and the curve would run in from the
            // origin; it starts at its control instead.
            if (!cairo_has_current_point(cr)) cairo_move_to(cr, e.points[1].x, e.points[1].y);
            cairo_get_current_point(cr, &x, &y);
            const graphics::Point c = e.points[1], p = e.points[0];
            cairo_curve_to(cr, x + 2.0 / 3 * (c.x - x), y + 2.0 / 3 * (c.y - y), p.x + 2.0 / 3 * (c.x - p.x),
                           p.y + 2.0 / 3 * (c.y - p.y), p.x, p.y);
            break;
        }
        case graphics::Path::ElementType::addCurveToPoint:
            cairo_curve_to(cr, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y, e.points[0].x, e.points[0].y);
            break;
        case graphics::Path::ElementType::closeSubpath: cairo_close_path(cr); break;
        }
    }
}

// The box of a path's points (controls included).
graphics::Rect pathBox(const graphics::Path& path) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const auto& e : path.elements()) {
        // Only as many points as the element's type uses are read. A Bézier curve stays within the
        // hull of its end points and controls, so the box may be larger than the curve but not
        // smaller.
        const int n = e.type == graphics::Path::ElementType::addCurveToPoint       ? 3
                      : e.type == graphics::Path::ElementType::addQuadCurveToPoint ? 2
                      : e.type == graphics::Path::ElementType::closeSubpath        ? 0
                                                                                   : 1;
        for (int i = 0; i < n; ++i) {
            x0 = std::min(x0, e.points[size_t(i)].x);
            y0 = std::min(y0, e.points[size_t(i)].y);
            x1 = std::max(x1, e.points[size_t(i)].x);
            y1 = std::max(y1, e.points[size_t(i)].y);
        }
    }
    // A path without points leaves the infinities in place, x1 below x0, and gives an empty box.
    if (!(x1 >= x0) || !(y1 >= y0)) return {};
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

// A negative amount shrinks the rectangle, which the border drawing uses to inset its stroke.
graphics::Rect grown(const graphics::Rect& r, double by) {
    return {{r.minX() - by, r.minY() - by}, {r.width() + 2 * by, r.height() + 2 * by}};
}

graphics::Rect unite(const graphics::Rect& a, const graphics::Rect& b) {
    // An empty side is passed over and not joined, or an empty rectangle at 0, 0 would stretch the
    // result to the origin.
    if (!(a.width() > 0) || !(a.height() > 0)) return b;
    if (!(b.width() > 0) || !(b.height() > 0)) return a;
    const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    const double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

graphics::Rect gravityRect(ContentsGravity g, const graphics::Rect& b, double w, double h);

// What a layer draws of its own, in its coordinates: the bounds, or more for a shape's path and
// for contents or a store placed beside the bounds by the gravity.
graphics::Rect contentBox(const Layer& layer, const LayerPresentation& p, double time) {
    graphics::Rect box = p.bounds;
    // With resize the picture fills the bounds exactly and adds nothing. Under the other gravities
    // it may stick out: a 200 pixel image at scale 2 is 100 points wide, so centred in bounds 60
    // wide it runs from -20 to 80. Damage computed from the bounds alone would miss those parts.
    if (layer.contentsGravity() != ContentsGravity::resize) {
        if (const auto& contents = layer.contents()) {
            const double k = layer.contentsScale();
            box = unite(box, gravityRect(layer.contentsGravity(), p.bounds, double(contents->width) / k, double(contents->height) / k));
        } else if (const Layer::Composite& c = layer.composite(); c.store && c.content == Layer::Composite::Content::drawn) {
            box = unite(box, gravityRect(layer.contentsGravity(), p.bounds, c.storeSize.width, c.storeSize.height));
        }
    }
    if (const auto* shape = dynamic_cast<const ShapeLayer*>(&layer)) {
        if (const auto path = shape->presentedPath(time)) {
            // A stroke reaches half its width beyond a straight edge; the larger margin leaves
            // room for joins. A line width of 4 gives 9 points, and a path that is only filled
            // gets 1.
            const double stroke = shape->strokeColor() ? shape->lineWidth() * 2 + 1 : 1;
            box = unite(box, grown(pathBox(*path), stroke));
        }
    }
    return box;
}

bool hasShadow(const Layer& layer, const LayerPresentation& p) {
    return p.shadowOpacity > 0 && layer.shadowColor().alpha > 0;
}

// The blur's reach beyond the shape, in points.
double shadowReach(const Layer& layer) { return layer.shadowRadius() * 1.5 + 1; }

graphics::Rect shadowSourceBox(const Layer& layer, const LayerPresentation& p, double time) {
    if (layer.shadowPath()) return pathBox(*layer.shadowPath());
    return contentBox(layer, p, time);
}

// Gives an empty box for a layer that is not shown or whose transform cannot be inverted, matching
// the cases in which drawTree draws nothing. The box must take in all that drawOwn and drawBorder
// paint, because drawing is passed over outside it.
PixelRect ownBoxOf(const Layer& layer, const LayerPresentation& p, const graphics::AffineTransform& device,
                   double time) {
    if (!isVisible(layer, p) || !invertible(device)) return {};
    PixelRect box = pixelBox(contentBox(layer, p, time), device);
    if (hasShadow(layer, p)) {
        graphics::Rect s = shadowSourceBox(layer, p, time);
        s.origin.x += layer.shadowOffset().width;
        s.origin.y += layer.shadowOffset().height;
        // prepareShadow blurs with a sigma of half the radius, so the reach of 1.5 radii is three
        // sigmas, plus a point. A radius of 10 gives 16. The offset is added in the layer's
        // coordinates, before the transform, so it turns and scales with the layer.
        box = box.united(pixelBox(grown(s, shadowReach(layer)), device));
    }
    return box;
}

CairoSurface wrapPixels(const std::byte* pixels, int64_t width, int64_t height, int64_t bytesPerRow) {
    if (!pixels || width <= 0 || height <= 0) return {};
    // The surface borrows the pixels, so they must stay alive as long as it does. The const is
    // cast away because Cairo takes a mutable pointer; the callers here only paint from the
    // surface.
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<std::byte*>(pixels)),
                                                             CAIRO_FORMAT_ARGB32, int(width), int(height), int(bytesPerRow));
    // Cairo answers a failure with an error surface and not with null, so the status has to be
    // asked.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return {};
    }
    return CairoSurface(s);
}

// A BGRA image as a surface (copied when its rows are RGBA).
struct ImageSurface {
    // Borrows its pixels from copy, or from the image itself when copy is empty. Moving the struct
    // keeps the vector's buffer where it is, so the surface's pointer still holds.
    CairoSurface surface;
    std::vector<std::byte> copy;
};

ImageSurface imageSurface(const image::Image& image) {
    ImageSurface out;
    // Too few bytes for the stated size give no surface, and callers then paint nothing. Rows are
    // taken as packed, four bytes a pixel.
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() < size_t(image.width * image.height * 4)) return out;
    const std::byte* data = image.pixels.data();
    if (image.pixelOrder == image::PixelOrder::rgba) {
        out.copy = image.pixels;
        image::swizzleRB(out.copy);
        data = out.copy.data();
    }
    out.surface = wrapPixels(data, image.width, image.height, image.width * 4);
    return out;
}

// Whether user space (under the device transform) maps the pattern's pixels onto whole device
// pixels one to one: then nearest sampling copies them exactly.
bool pixelExact(const graphics::AffineTransform& device, const cairo_matrix_t& pattern) {
    // A pattern matrix leads from user space to pixels, so its inverse followed by the device
    // transform leads from source pixels to device pixels. A 200 pixel picture over 100 points has
    // a matrix of 2; the inverse of 0.5 under a device scale of 2 gives 1, exact when the offsets
    // are whole.
    cairo_matrix_t inverse = pattern;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return false;
    const cairo_matrix_t d = cairoMatrix(device);
    cairo_matrix_t total;
    cairo_matrix_multiply(&total, &inverse, &d);
    const auto near = [](double a, double b) { return std::fabs(a - b) < 1e-6; };
    return near(total.xx, 1) && near(total.yy, 1) && near(total.xy, 0) && near(total.yx, 0) &&
           near(total.x0, std::round(total.x0)) && near(total.y0, std::round(total.y0));
}

// Paints a surface of pixelWidth × pixelHeight into a rectangle of user space.
void paintSurface(cairo_t* cr, cairo_surface_t* surface, double pixelWidth, double pixelHeight, const graphics::Rect& into,
                  const graphics::AffineTransform& device, bool nearest, bool copy) {
    if (!(into.width() > 0) || !(into.height() > 0) || !(pixelWidth > 0) || !(pixelHeight > 0)) return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, -into.minX(), -into.minY());
    cairo_matrix_t s;
    cairo_matrix_init_scale(&s, pixelWidth / into.width(), pixelHeight / into.height());
    cairo_matrix_t total;
    // Cairo applies the first matrix first: the target's corner moves to 0, 0, then points are
    // scaled to source pixels.
    cairo_matrix_multiply(&total, &m, &s);
    cairo_pattern_set_matrix(pattern, &total);
    const bool exact = pixelExact(device, total);
    // Roughly the source pixels that fall on one device pixel: 300 pixels over 100 points at scale
    // 1 give 3. Above 2 the better filter averages them, where bilinear sampling would read only
    // the nearest four and skip the rest.
    const double shrink = std::max(pixelWidth / (into.width() * std::sqrt(std::fabs(device.a * device.d - device.b * device.c))), 0.0);
    cairo_pattern_set_filter(pattern, nearest || exact ? CAIRO_FILTER_NEAREST : shrink > 2 ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR);
    // Samples beyond the edge repeat the edge pixels, so filtering does not blend the border of
    // the picture with transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_save(cr);
    cairo_set_source(cr, pattern);
    // Replaces what lies beneath, alpha included, instead of blending over it. The operator goes
    // back with the restore.
    if (copy) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_new_path(cr);
    cairo_rectangle(cr, into.minX(), into.minY(), into.width(), into.height());
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
}

// The contents image's place in the bounds by the gravity.
graphics::Rect gravityRect(ContentsGravity g, const graphics::Rect& b, double w, double h) {
    switch (g) {
    case ContentsGravity::resize: return b;
    case ContentsGravity::resizeAspect:
    case ContentsGravity::resizeAspectFill: {
        // A picture without size cannot be fitted, and the scales below would divide by zero.
        if (!(w > 0) || !(h > 0)) return b;
        const double sx = b.width() / w, sy = b.height() / h;
        // A 200 × 100 picture in 100 × 100 bounds fits at 0.5, as 100 × 50 with y at 25. Filled,
        // the scale is 1 and it stays 200 × 100 with x at -50.
        const double k = g == ContentsGravity::resizeAspect ? std::min(sx, sy) : std::max(sx, sy);
        return {{b.minX() + (b.width() - w * k) / 2, b.minY() + (b.height() - h * k) / 2}, {w * k, h * k}};
    }
    default: break;
    }
    // The other gravities keep the picture's size. It starts centred, and each case below moves
    // only the axes it pins, so centre needs no case.
    double x = b.minX() + (b.width() - w) / 2, y = b.minY() + (b.height() - h) / 2;
    switch (g) {
    case ContentsGravity::top: y = b.minY(); break;
    case ContentsGravity::bottom: y = b.maxY() - h; break;
    case ContentsGravity::left: x = b.minX(); break;
    case ContentsGravity::right: x = b.maxX() - w; break;
    case ContentsGravity::topLeft: x = b.minX(), y = b.minY(); break;
    case ContentsGravity::topRight: x = b.maxX() - w, y = b.minY(); break;
    case ContentsGravity::bottomLeft: x = b.minX(), y = b.maxY() - h; break;
    case ContentsGravity::bottomRight: x = b.maxX() - w, y = b.maxY() - h; break;
    default: break;
    }
    return {{x, y}, {w, h}};
}

// Draws the contents image into the bounds: by the gravity, with fixed caps outside the
// stretchable centre.
void paintContents(cairo_t* cr, const Layer& layer, const graphics::Rect& bounds, const graphics::AffineTransform& device) {
    const auto& contents = layer.contents();
    if (!contents) return;
    ImageSurface s = imageSurface(*contents);
    if (!s.surface) return;
    const double pw = double(contents->width), ph = double(contents->height);
    const double scale = layer.contentsScale();
    const graphics::Rect into = gravityRect(layer.contentsGravity(), bounds, pw / scale, ph / scale);
    const bool nearest = layer.magnificationFilter() == ContentsFilter::nearest;
    const graphics::Rect cc = layer.contentsCenter();
    // With the whole picture as the stretchable centre, or under a gravity that does not stretch,
    // there are no caps and one piece is enough.
    if (cc == graphics::Rect{{0, 0}, {1, 1}} || layer.contentsGravity() != ContentsGravity::resize) {
        paintSurface(cr, s.surface.get(), pw, ph, into, device, nearest, false);
        return;
    }
    // Nine pieces: source columns and rows in pixels, destination in points.
    const double sx[4] = {0, cc.minX() * pw, cc.maxX() * pw, pw};
    const double sy[4] = {0, cc.minY() * ph, cc.maxY() * ph, ph};
    // The caps keep their natural size in points. A 40 pixel wide image at scale 2 with its centre
    // from 0.25 to 0.75 has caps of 10 pixels, 5 points each, so in bounds 100 wide the centre
    // spans 90.
    const double left = sx[1] / scale, right = (pw - sx[2]) / scale, top = sy[1] / scale, bottom = (ph - sy[2]) / scale;
    // When the caps alone are wider than the bounds they shrink together: 5 + 5 into 8 gives a
    // factor of 0.8 and 4 points each. The centre then has no width and is skipped in the loop.
    const double kx = left + right > into.width() ? into.width() / (left + right) : 1;
    const double ky = top + bottom > into.height() ? into.height() / (top + bottom) : 1;
    const double dx[4] = {into.minX(), into.minX() + left * kx, into.maxX() - right * kx, into.maxX()};
    const double dy[4] = {into.minY(), into.minY() + top * ky, into.maxY() - bottom * ky, into.maxY()};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const double sw = sx[i + 1] - sx[i], sh = sy[j + 1] - sy[j];
            const double dw = dx[i + 1] - dx[i], dh = dy[j + 1] - dy[j];
            if (!(sw > 0) || !(sh > 0) || !(dw > 0) || !(dh > 0)) continue;
            // Each piece is a surface of its own, so filtering at its edge pads with its own
            // pixels and does not draw in colour from the neighbouring piece.
            cairo_surface_t* piece = cairo_surface_create_for_rectangle(s.surface.get(), sx[i], sy[j], sw, sh);
            paintSurface(cr, piece, sw, sh, {{dx[i], dy[j]}, {dw, dh}}, device, nearest, false);
            cairo_surface_destroy(piece);
        }
}

// Box blur passes that approximate a Gaussian of sigma pixels over an A8 surface. Each pass is a
// running sum along the rows, then down the columns, edges clamped to 0 outside; the columns are
// summed a row at a time from a copy of the rows' result.
void blurAlpha(cairo_surface_t* surface, double sigma) {
    // A blur this small, or a NaN sigma, leaves the surface as it is.
    if (!(sigma > 0.3)) return;
    // Cairo must finish its pending drawing before the bytes are touched directly, and be told
    // afterwards that they changed; hence the flush here and the dirty mark at the end.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (!data || w <= 0 || h <= 0) return;
    constexpr int PASSES = 3;
    // A box of width w has a variance of (w * w - 1) / 12, and variances add up over the passes,
    // so this is the width at which three equal boxes match sigma. For a sigma of 5 it is about
    // 10.05.
    const double ideal = std::sqrt(12 * sigma * sigma / PASSES + 1);
    int wl = int(std::floor(ideal));
    // Only odd widths have a middle pixel; an even one would shift the shadow by half a pixel.
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    // The number of passes that use the narrower box. For a sigma of 5, wl is 9, wu is 11 and the
    // quotient is 1.5, rounded to 2: two passes of 9 and one of 11.
    const int m = int(std::lround((12 * sigma * sigma - PASSES * wl * wl - 4 * PASSES * wl - 3 * PASSES) / (-4.0 * wl - 4)));
    std::vector<unsigned char> line;
    std::vector<unsigned char> rows(size_t(stride) * size_t(h));
    std::vector<uint32_t> sums(static_cast<size_t>(w));
    for (int p = 0; p < PASSES; ++p) {
        const int radius = ((p < m ? wl : wu) - 1) / 2;
        // A box one pixel wide would change nothing.
        if (radius <= 0) continue;
        const uint32_t width = uint32_t(2 * radius + 1), half = width / 2;
        // (sum + half) / width by a multiply, exact while sum + half < 256 * width < 2^32 / width.
        const uint64_t reciprocal = (uint64_t(1) << 32) / width + 1;
        const bool multiply = width < 4096;
        // Rounds to the nearest value. Under a width of 9 a solid area sums to 2295, and (2295 +
        // 4) / 9 gives 255 again, so full alpha stays full through the passes.
        const auto mean = [&](uint32_t sum) {
            return static_cast<unsigned char>(multiply ? (uint64_t(sum + half) * reciprocal) >> 32 : (sum + half) / width);
        };
        // The row between radius + 1 zeros on either side: pixel i leaves the sum at padded
        // index i + 1 and pixel i + radius + 1 enters it at i + 2 * radius + 2.
        line.assign(size_t(w) + 2 * size_t(radius) + 2, 0);
        for (int y = 0; y < h; ++y) {
            unsigned char* row = data + size_t(y) * size_t(stride);
            // The row is overwritten as it is summed, and the pixels leaving the window are needed
            // after that, so they are read from this copy. Its zeros spare the loop any test at
            // the ends.
            std::memcpy(line.data() + radius + 1, row, size_t(w));
            uint32_t sum = 0;
            // The window at pixel 0 reaches from -radius to radius, and what lies left of the row
            // counts as 0, so only pixels 0 to radius are added.
            for (int i = 0; i <= radius && i < w; ++i) sum += row[i];
            const unsigned char* leaving = line.data() + 1;
            const unsigned char* entering = line.data() + 2 * radius + 2;
            for (int i = 0; i < w; ++i) {
                row[i] = mean(sum);
                sum = sum + entering[i] - leaving[i];
            }
        }
        // The columns overwrite data from the top down, while rows up to radius above are still to
        // be taken out of the sums; those must come from the untouched result of the row pass.
        std::memcpy(rows.data(), data, rows.size());
        const auto rowAt = [&](int y) { return rows.data() + size_t(y) * size_t(stride); };
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = 0; y <= radius && y < h; ++y) {
            const unsigned char* in = rowAt(y);
            for (int x = 0; x < w; ++x) sums[size_t(x)] += in[x];
        }
        uint32_t* s = sums.data();
        for (int y = 0; y < h; ++y) {
            unsigned char* row = data + size_t(y) * size_t(stride);
            // The rows that leave and enter when the window moves on from y. With a radius of 4
            // and y at 10, row 6 leaves and row 15 enters, so the sums then hold rows 7 to 15 for
            // y = 11.
            const int out = y - radius, in = y + radius + 1;
            const unsigned char* gone = out >= 0 ? rowAt(out) : nullptr;
            const unsigned char* come = in < h ? rowAt(in) : nullptr;
            // Away from the top and bottom both rows exist, and one loop does the writing and the
            // update together. Near the edges a row that does not exist counts as 0.
            if (gone && come) {
                for (int x = 0; x < w; ++x) {
                    row[x] = mean(s[x]);
                    s[x] = s[x] + come[x] - gone[x];
                }
            } else {
                for (int x = 0; x < w; ++x) row[x] = mean(s[x]);
                if (gone)
                    for (int x = 0; x < w; ++x) s[x] -= gone[x];
                if (come)
                    for (int x = 0; x < w; ++x) s[x] += come[x];
            }
        }
    }
    cairo_surface_mark_dirty(surface);
}

}  // namespace

// The target pixels and the drawing of the tree.

struct Compositor::Target {
    std::unique_ptr<graphics::BitmapContext> context;
    // Tells useOwnBuffer that the present context lies over a caller's pixels and cannot be kept,
    // even when its size fits.
    bool external = false;
};

namespace {

// What one walk of the tree carries along. A cached pass trusts the boxes, transforms and stores
// left by Collector; an uncached one works out transforms and redraws stale stores on its way, as
// render and masks need.
struct DrawPass {
    cairo_t* cr = nullptr;
    graphics::BitmapContext* context = nullptr;  // over the same target, for layers' vector drawing
    const DamageRegion* damage = nullptr;        // none: draw everything
    double time = 0;
    bool cached = true;  // the boxes and device transforms of the last collection hold
};

void displayStore(Layer& layer, graphics::Rect* damaged, uint64_t* counter);

void drawTree(Layer& layer, const graphics::AffineTransform& parentDevice, DrawPass& pass, bool root);

// The shadow's blurred alpha, made again when its inputs changed.
void prepareShadow(Layer& layer, const LayerPresentation& p, double deviceScale, double time) {
    Layer::Composite& c = layer.composite();
    // A change of scale makes the mask again so that it keeps the device's resolution. If the last
    // attempt left no surface, the next draw tries again, since the flag alone is not enough.
    if (c.shadowValid && c.shadow && c.shadowScale == deviceScale) return;
    c.shadow.reset();
    c.shadowValid = true;
    c.shadowScale = deviceScale;
    const graphics::Rect src = shadowSourceBox(layer, p, time);
    if (!(src.width() > 0) || !(src.height() > 0)) return;
    const double sigma = layer.shadowRadius() / 2 * deviceScale;
    // Room for the blur to fade out on every side. A radius of 10 at a device scale of 2 has a
    // sigma of 10 and a margin of 32 pixels.
    const double margin = std::ceil(3 * sigma) + 2;
    const double w = std::ceil(src.width() * deviceScale + 2 * margin), h = std::ceil(src.height() * deviceScale + 2 * margin);
    // A mask above this size is not made, and the layer is drawn without its shadow.
    if (!(w >= 1 && h >= 1) || w > 16384 || h > 16384) return;
    CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_A8, int(w), int(h)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return;
    cairo_t* cr = cairo_create(surface.get());
    // Whole pixels, so that drawShadow can place the mask by this origin. A source starting at 0
    // with a margin of 32 has its origin at -32, and the translation below moves that corner to
    // the surface's 0, 0.
    c.shadowOrigin = {std::floor(src.minX() * deviceScale) - margin, std::floor(src.minY() * deviceScale) - margin};
    cairo_translate(cr, -c.shadowOrigin.x, -c.shadowOrigin.y);
    cairo_scale(cr, deviceScale, deviceScale);
    // A shadow path stands in for the layer's look. Without one the outline is gathered from the
    // layer's own parts, each painted with its alpha, so a half transparent background casts a
    // weaker shadow. Sublayers add nothing to it.
    if (const auto& path = layer.shadowPath()) {
        appendPath(cr, *path);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_fill(cr);
    } else {
        if (p.backgroundColor && p.backgroundColor->alpha > 0) {
            roundedRect(cr, p.bounds, p.cornerRadius, layer.maskedCorners());
            cairo_set_source_rgba(cr, 0, 0, 0, p.backgroundColor->alpha);
            cairo_fill(cr);
        }
        if (const auto* shape = dynamic_cast<const ShapeLayer*>(&layer)) {
            if (const auto path = shape->presentedPath(time); path && shape->fillColor()) {
                appendPath(cr, *path);
                cairo_set_fill_rule(cr, shape->fillRule() == graphics::FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                                          : CAIRO_FILL_RULE_WINDING);
                cairo_set_source_rgba(cr, 0, 0, 0, shape->fillColor()->alpha);
                cairo_fill(cr);
            }
        } else if (dynamic_cast<const GradientLayer*>(&layer)) {
            cairo_rectangle(cr, p.bounds.minX(), p.bounds.minY(), p.bounds.width(), p.bounds.height());
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            cairo_fill(cr);
        }
        const graphics::AffineTransform identity;
        if (layer.contents()) {
            paintContents(cr, layer, p.bounds, identity);
        } else if (c.store) {
            cairo_surface_t* store = cairo_get_target(c.store->nativeHandle());
            cairo_surface_flush(store);
            paintSurface(cr, store, c.storeSize.width * c.storeScale, c.storeSize.height * c.storeScale,
                         gravityRect(layer.contentsGravity(), p.bounds, c.storeSize.width, c.storeSize.height), identity,
                         false, false);
        }
        if (p.borderWidth > 0 && layer.borderColor().alpha > 0) {
            const double half = p.borderWidth / 2;
            roundedRect(cr, grown(p.bounds, -half), std::max(0.0, p.cornerRadius - half), layer.maskedCorners());
            cairo_set_line_width(cr, p.borderWidth);
            cairo_set_source_rgba(cr, 0, 0, 0, layer.borderColor().alpha);
            cairo_stroke(cr);
        }
    }
    cairo_destroy(cr);
    // Blurred after the Cairo context is gone, as the blur works on the surface's bytes.
    blurAlpha(surface.get(), sigma);
    c.shadow = std::move(surface);
}

void drawShadow(cairo_t* cr, Layer& layer, const LayerPresentation& p, const graphics::AffineTransform& device,
                double time) {
    if (!hasShadow(layer, p)) return;
    // The square root of the determinant is the mean scale: 2 for an even scale of 2, 1 for a pure
    // rotation, and 4 for 2 by 8. One figure is enough to choose the mask's resolution.
    const double deviceScale = std::sqrt(std::fabs(device.a * device.d - device.b * device.c));
    if (!(deviceScale > 0)) return;
    prepareShadow(layer, p, deviceScale, time);
    Layer::Composite& c = layer.composite();
    if (!c.shadow) return;
    cairo_save(cr);
    setMatrix(cr, device);
    cairo_translate(cr, layer.shadowOffset().width, layer.shadowOffset().height);
    // The mask is already in scaled pixels, so the scale is undone here; the offset before it is
    // still in points. The origin given to the mask call is therefore in mask pixels.
    cairo_scale(cr, 1 / deviceScale, 1 / deviceScale);
    setColor(cr, layer.shadowColor(), p.shadowOpacity);
    // Colour and opacity come in only here, through the mask, so changing either does not need a
    // new blur.
    cairo_mask_surface(cr, c.shadow.get(), c.shadowOrigin.x, c.shadowOrigin.y);
    cairo_restore(cr);
}

// Paints from the back forwards: shadow, background colour, pattern, content, then vectors. The
// border is not part of it, because drawTree puts that above the sublayers.
void drawOwn(Layer& layer, const LayerPresentation& p, const graphics::AffineTransform& device, DrawPass& pass) {
    cairo_t* cr = pass.cr;
    Layer::Composite& c = layer.composite();
    drawShadow(cr, layer, p, device, pass.time);
    setMatrix(cr, device);
    const bool rounded = p.cornerRadius > 0 && layer.maskedCorners() != 0;
    if (p.backgroundColor && p.backgroundColor->alpha > 0) {
        cairo_new_path(cr);
        roundedRect(cr, p.bounds, p.cornerRadius, layer.maskedCorners());
        setColor(cr, *p.backgroundColor);
        cairo_fill(cr);
    }
    if (const auto& pattern = layer.backgroundPattern()) {
        ImageSurface s = imageSurface(*pattern);
        if (s.surface) {
            cairo_save(cr);
            cairo_new_path(cr);
            roundedRect(cr, p.bounds, p.cornerRadius, layer.maskedCorners());
            // The repeated pattern is painted without a shape of its own and would cover the whole
            // tile without this clip.
            cairo_clip(cr);
            cairo_pattern_t* pat = cairo_pattern_create_for_surface(s.surface.get());
            cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
            // The image's pixels at the pattern's points per pixel, from the bounds' origin.
            cairo_matrix_t m;
            cairo_matrix_init_scale(&m, layer.backgroundPatternScale(), layer.backgroundPatternScale());
            cairo_matrix_translate(&m, -p.bounds.minX(), -p.bounds.minY());
            cairo_pattern_set_matrix(pat, &m);
            cairo_set_source(cr, pat);
            cairo_paint_with_alpha(cr, layer.backgroundPatternAlpha());
            cairo_pattern_destroy(pat);
            cairo_restore(cr);
        }
    }
    // Content: the GPU view's picture, the contents image, the view's backing store, vectors.
    const bool clipContent = layer.masksToBounds() && rounded;
    if (clipContent) {
        cairo_save(cr);
        cairo_new_path(cr);
        roundedRect(cr, p.bounds, p.cornerRadius, layer.maskedCorners());
        cairo_clip(cr);
    }
    // The sources exclude one another in this order: an external picture wins over the contents
    // image, which wins over the view's store. contentBox and displayStore must agree with that
    // order.
    if (const auto external = layer.externalPixels()) {
        CairoSurface s = wrapPixels(external->pixels, external->width, external->height, external->bytesPerRow);
        if (s) paintSurface(cr, s.get(), double(external->width), double(external->height), p.bounds, device, false, layer.isOpaque());
        // The picture noticed last is the one whose changes were damaged; a newer one painted
        // here is noticed at the next composition, its changes damaged then.
        c.presentedCount = std::min(external->generation, c.noticedCount);
    } else if (layer.contents()) {
        paintContents(cr, layer, p.bounds, device);
    } else {
        // In a cached pass Collector has already renewed the store and damaged its pixels; drawing
        // it here would be too late for the damage. An uncached pass may come to a store never
        // drawn so far.
        if (!pass.cached && c.needsDisplay) displayStore(layer, nullptr, nullptr);
        if (c.store && c.content == Layer::Composite::Content::drawn) {
            cairo_surface_t* store = cairo_get_target(c.store->nativeHandle());
            cairo_surface_flush(store);
            paintSurface(cr, store, c.storeSize.width * c.storeScale, c.storeSize.height * c.storeScale,
                         gravityRect(layer.contentsGravity(), p.bounds, c.storeSize.width, c.storeSize.height), device, false,
                         false);
        }
    }
    if (layer.drawsVectorContent()) {
        // The state is saved around the layer's own drawing so that a clip or colour set there
        // does not carry over to sublayers and border.
        pass.context->saveGState();
        layer.drawVectorContent(*pass.context, pass.time);
        pass.context->restoreGState();
        setMatrix(cr, device);
    }
    if (clipContent) cairo_restore(cr);
}

void drawBorder(cairo_t* cr, const Layer& layer, const LayerPresentation& p, const graphics::AffineTransform& device) {
    if (!(p.borderWidth > 0) || !(p.borderColor.alpha > 0)) return;
    setMatrix(cr, device);
    // A stroke lies half on each side of its path, so the path is drawn in by half the width to
    // keep the border inside the bounds. A width of 4 with a corner radius of 10 strokes a path
    // inset by 2 with a radius of 8, and its outer edge has the radius of 10 again.
    const double half = p.borderWidth / 2;
    cairo_new_path(cr);
    roundedRect(cr, grown(p.bounds, -half), std::max(0.0, p.cornerRadius - half), layer.maskedCorners());
    cairo_set_line_width(cr, p.borderWidth);
    setColor(cr, p.borderColor);
    cairo_stroke(cr);
}

// Sublayers in drawing order: as listed, then by zPosition.
std::vector<Layer*> drawingOrder(const Layer& layer) {
    std::vector<Layer*> order;
    order.reserve(layer.sublayers().size());
    for (const auto& s : layer.sublayers()) order.push_back(s.get());
    // The sort must be stable: sublayers of equal zPosition keep their listed order.
    std::stable_sort(order.begin(), order.end(), [](Layer* a, Layer* b) { return a->zPosition() < b->zPosition(); });
    return order;
}

// Calls draw for each sublayer in drawing order. A tile walks the tree once for each tile, so the
// usual case, no sublayer with a zPosition, takes no copy of the list.
template <typename Draw>
void forEachInDrawingOrder(const Layer& layer, const Draw& draw) {
    const auto& sublayers = layer.sublayers();
    if (std::all_of(sublayers.begin(), sublayers.end(), [](const auto& s) { return s->zPosition() == 0; })) {
        for (const auto& s : sublayers) draw(*s);
        return;
    }
    for (Layer* sub : drawingOrder(layer)) draw(*sub);
}

// Draws a layer, then its sublayers over it, then its border over both. Cached, it takes the
// transform from the last collection. Otherwise it multiplies its own onto the parent's, except
// for the root, which takes the given transform as it stands, so its place in a superlayer does
// not count.
void drawTree(Layer& layer, const graphics::AffineTransform& parentDevice, DrawPass& pass, bool root) {
    Layer::Composite& c = layer.composite();
    // A cached subtree outside the damage is passed over before its presentation is worked out.
    if (pass.cached && (c.subtreeBox.isEmpty() || (pass.damage && !pass.damage->intersects(c.subtreeBox)))) return;
    const LayerPresentation p = layer.presentation(pass.time);
    if (!isVisible(layer, p)) return;
    const graphics::AffineTransform device =
        pass.cached ? c.device
                    : root ? parentDevice : layer.presentedTransformToSuperlayer(pass.time).concatenating(parentDevice);
    if (!invertible(device)) return;
    cairo_t* cr = pass.cr;
    cairo_save(cr);
    // Opacity applies to the layer and its sublayers as one picture. Without the group, two
    // overlapping sublayers at 0.5 would show through each other. A mask needs the finished
    // picture for the same reason.
    const bool group = p.opacity < 1 || layer.mask();
    if (group) cairo_push_group(cr);
    // Sublayers can meet the damage where the layer itself does not, so the walk goes on even when
    // its own drawing is left out.
    const bool own = !pass.cached || !pass.damage || pass.damage->intersects(c.ownBox);
    if (own) drawOwn(layer, p, device, pass);
    if (!layer.sublayers().empty()) {
        const bool clip = layer.masksToBounds();
        if (clip) {
            cairo_save(cr);
            setMatrix(cr, device);
            cairo_new_path(cr);
            roundedRect(cr, p.bounds, p.cornerRadius, layer.maskedCorners());
            cairo_clip(cr);
        }
        forEachInDrawingOrder(layer, [&](Layer& sub) { drawTree(sub, device, pass, false); });
        if (clip) cairo_restore(cr);
    }
    if (own) drawBorder(cr, layer, p, device);
    if (group) {
        // A group's pattern maps from the user space at its pop: make that the space it is
        // painted in, or a scaled surface paints it elsewhere.
        cairo_identity_matrix(cr);
        cairo_pattern_t* content = cairo_pop_group(cr);
        if (const auto& mask = layer.mask()) {
            cairo_push_group(cr);
            DrawPass maskPass = pass;
            // Collection walks sublayers but not masks, so a mask's boxes and transform are not
            // kept up to date. They are worked out here, and the damage is ignored.
            maskPass.cached = false;
            drawTree(*mask, device, maskPass, false);
            cairo_identity_matrix(cr);
            cairo_pattern_t* alpha = cairo_pop_group(cr);
            cairo_set_source(cr, content);
            if (p.opacity < 1) {
                // cairo_mask takes no opacity of its own, so the masked picture goes into a
                // further group, which is then painted with the opacity.
                cairo_push_group(cr);
                cairo_mask(cr, alpha);
                cairo_pop_group_to_source(cr);
                cairo_paint_with_alpha(cr, p.opacity);
            } else {
                cairo_mask(cr, alpha);
            }
            cairo_pattern_destroy(alpha);
        } else {
            cairo_set_source(cr, content);
            cairo_paint_with_alpha(cr, p.opacity);
        }
        cairo_pattern_destroy(content);
    }
    cairo_restore(cr);
}

// Redraws the view's backing store (all of it, or the rectangle asked); the bounds part redrawn.
void displayStore(Layer& layer, graphics::Rect* damaged, uint64_t* counter) {
    Layer::Composite& c = layer.composite();
    const bool all = c.displayAll;
    const graphics::Rect asked = c.displayRect;
    // The request is cleared before the view draws, so one made from within that drawing stays set
    // for the next composition.
    c.needsDisplay = false;
    c.displayAll = false;
    View* view = layer.delegateView();
    // Where another source supplies the picture, or there is no view to ask, a store would only
    // hold memory.
    if (!view || layer.contents() || layer.externalPixels()) {
        c.content = Layer::Composite::Content::none;
        c.store.reset();
        return;
    }
    // True only once a first drawing has shown that the view draws nothing; an optional without a
    // value does not equal false. Such views then get no store again.
    if (c.viewDraws == false) {
        c.content = Layer::Composite::Content::none;
        c.store.reset();
        return;
    }
    c.content = Layer::Composite::Content::drawn;
    // The shadow's outline is taken from the store's alpha, so new drawing makes the old mask out
    // of date.
    c.shadowValid = false;
    const graphics::Rect b = layer.bounds();
    const double scale = view->contentScaleFactor();
    // The small subtraction absorbs rounding noise: a product of 30.0000000001 takes 30 pixels and
    // not 31. Empty bounds still get a store of one pixel.
    const int64_t w = std::clamp<int64_t>(int64_t(std::ceil(b.width() * scale - 1e-9)), 1, graphics::BitmapContext::MAX_SIDE);
    const int64_t h = std::clamp<int64_t>(int64_t(std::ceil(b.height() * scale - 1e-9)), 1, graphics::BitmapContext::MAX_SIDE);
    bool whole = all, fresh = false;
    // A different size or scale means the old pixels no longer match the bounds, so a partial
    // request turns into a whole drawing.
    if (!c.store || c.store->width() != w || c.store->height() != h || c.storeScale != scale || c.storeSize != b.size) {
        auto made = graphics::BitmapContext::make(w, h);
        // content stays drawn although there is no store, which is why the readers of the store
        // test both.
        if (!made.ok()) {
            c.store.reset();
            return;
        }
        c.store = std::move(*made);
        c.storeScale = scale;
        c.storeSize = b.size;
        whole = true;
        fresh = true;
    }
    graphics::BitmapContext& ctx = *c.store;
    ctx.reset();
    graphics::Rect part = b;
    if (!whole) {
        // The asked rectangle, out to whole store pixels.
        const double x0 = std::max(b.minX(), asked.minX()), y0 = std::max(b.minY(), asked.minY());
        const double x1 = std::min(b.maxX(), asked.maxX()), y1 = std::min(b.maxY(), asked.maxY());
        if (!(x1 > x0) || !(y1 > y0)) return;
        // At scale 2 with bounds from 0, an asked span of 10.3 to 20.1 becomes pixels 20 to 41,
        // and the part reported is 10 to 20.5. Cutting at whole pixels keeps the clip's edge from
        // mixing old drawing with new.
        const double px0 = std::floor((x0 - b.minX()) * scale), py0 = std::floor((y0 - b.minY()) * scale);
        const double px1 = std::ceil((x1 - b.minX()) * scale), py1 = std::ceil((y1 - b.minY()) * scale);
        const graphics::Rect pixels{{px0, py0}, {px1 - px0, py1 - py0}};
        ctx.beginPath();
        ctx.addRect(pixels);
        ctx.clip(graphics::FillRule::winding);
        ctx.clearRect(pixels);
        part = {{b.minX() + px0 / scale, b.minY() + py0 / scale}, {(px1 - px0) / scale, (py1 - py0) / scale}};
    } else if (!fresh) {
        // A new store is clear already (and its pages untouched until drawn on).
        ctx.clearRect({{0, 0}, {double(w), double(h)}});
    }
    ctx.concatCTM({scale, 0, 0, scale, 0, 0});
    // The origin moves first and the scale applies after it, so the view draws in its bounds
    // coordinates even when these do not start at 0.
    ctx.concatCTM(detail::translation(-b.minX(), -b.minY()));
    // The flag is shared by all views, so it is cleared right before the draw; an earlier view may
    // have left it set.
    defaultDrawReached() = false;
    view->draw(ctx);
    ctx.reset();
    // The first drawing tells whether the view draws anything of its own.
    if (!c.viewDraws) {
        c.viewDraws = !defaultDrawReached();
        if (!*c.viewDraws) {
            c.content = Layer::Composite::Content::none;
            c.store.reset();
            return;
        }
    }
    // Reached only when a store was drawn and kept. On the earlier returns the caller's rectangle
    // stays empty and adds no damage.
    if (damaged) *damaged = part;
    if (counter) ++*counter;
}

}  // namespace

// The root keeps a plain pointer back to its compositor, through which changes in the tree find
// it. The root must outlive the compositor, whose destructor still reads it.
Compositor::Compositor(Layer& root) : mRoot(root), mTarget(std::make_unique<Target>()) {
    root.composite().host = this;
}

Compositor::~Compositor() {
    // Another compositor may have taken over the same root since, and its pointer must be left
    // alone.
    if (mRoot.composite().host == this) mRoot.composite().host = nullptr;
}

void Compositor::setScale(double scale) {
    if (!(scale > 0) || !std::isfinite(scale) || scale == mScale) return;
    mScale = scale;
    // Every device transform contains the scale, so no box of the last composition still holds.
    mFull = true;
    changed();
}

void Compositor::useOwnBuffer(int64_t width, int64_t height) {
    width = std::clamp<int64_t>(width, 1, graphics::BitmapContext::MAX_SIDE);
    height = std::clamp<int64_t>(height, 1, graphics::BitmapContext::MAX_SIDE);
    // The same size keeps the buffer and its pixels. A caller's buffer, or a context that could
    // not be made, is replaced even then.
    if (!mTarget->external && mTarget->context && mWidth == width && mHeight == height) return;
    attachContext(graphics::BitmapContext::make(width, height), false, width, height);
}

// Unlike useOwnBuffer this does not return early for an equal size: each call marks the whole
// window for drawing, since the memory given may hold nothing drawn before.
void Compositor::useExternalBuffer(std::byte* pixels, int64_t width, int64_t height, int64_t bytesPerRow) {
    attachContext(graphics::BitmapContext::makeOver(pixels, width, height, bytesPerRow), true, width, height);
}

void Compositor::attachContext(Result<std::unique_ptr<graphics::BitmapContext>> made, bool external, int64_t width,
                               int64_t height) {
    mTarget->context = made.ok() ? std::move(*made) : nullptr;
    mTarget->external = external;
    // Without a context the size is 0, and compose returns nothing until another buffer is
    // attached.
    mWidth = mTarget->context ? width : 0;
    mHeight = mTarget->context ? height : 0;
    mFull = true;
    changed();
}

void Compositor::changed() {
    if (mChanged) return;
    // Set before the handler runs, so that a change made from inside it does not call it again.
    // compose clears it, and the next change is then announced anew.
    mChanged = true;
    if (mChangeHandler) mChangeHandler();
}

// Flags the layers above, not the layer itself, whose own flag the caller sets. Collector goes
// down only where DESCENDANT is set, so a gap in the chain would hide the change.
void Compositor::markAncestors(Layer& layer) {
    Layer* l = &layer;
    for (;;) {
        Layer* parent = l->superlayer();
        if (!parent) {
            // A mask has no superlayer. Its change can show anywhere in the layer it masks, so
            // that layer's whole subtree is marked.
            if (l->mMaskOwner) {
                l->mMaskOwner->invalidateSubtree();
                return;
            }
            if (Compositor* host = l->composite().host) host->changed();
            return;
        }
        Layer::Composite& pc = parent->composite();
        if (pc.flags & Flag::DESCENDANT) {
            // Marked up to the root already, unless the root's compositor composed since.
            const Layer& root = rootOf(*parent);
            if (Compositor* host = root.composite().host) host->changed();
            return;
        }
        pc.flags |= Flag::DESCENDANT;
        l = parent;
    }
}

// Must run while the layer still hangs in its tree, since the window is found through its
// superlayers. The pixels it covered are queued on that window's compositor, because the next
// collection will no longer come to it.
void Compositor::layerWillLeaveTree(Layer& layer) {
    Layer::Composite& c = layer.composite();
    const Layer& root = rootOf(layer);
    if (Compositor* host = root.composite().host; host && !c.subtreeBox.isEmpty()) {
        host->mPending.push_back({c.subtreeBox.x0, c.subtreeBox.y0, c.subtreeBox.x1, c.subtreeBox.y1});
        host->changed();
    }
    // Its boxes no longer stand on that window.
    std::vector<Layer*> stack{&layer};
    while (!stack.empty()) {
        Layer* l = stack.back();
        stack.pop_back();
        Layer::Composite& lc = l->composite();
        lc.ownBox = lc.subtreeBox = {};
        // Set and not added: SUBTREE makes a later collection work out everything below, whichever
        // tree the layer joins next.
        lc.flags = Flag::SUBTREE;
        for (const auto& s : l->sublayers()) stack.push_back(s.get());
    }
    if (Layer* parent = layer.superlayer()) {
        // markAncestors starts above the layer it is given, so the parent's own flag is set here.
        // Its subtree box has to be worked out again without the layer that left.
        parent->composite().flags |= Flag::DESCENDANT;
        markAncestors(*parent);
    }
}

void Compositor::animationsDidChange(Layer& layer) { registerLayer(animatingLayers(), layer); }

namespace {

// The first walk of a composition: brings boxes, transforms and stores up to date and adds the
// pixels they affect to damage. collect follows the flags and leaves unchanged branches alone,
// while recompute renews a whole branch.
struct Collector {
    DamageRegion& damage;
    double time;
    uint64_t& storesDrawn;

    // The layer's and its subtree's boxes again, damaging the old and the new.
    void collect(Layer& layer, const graphics::AffineTransform& parentDevice, bool root) {
        Layer::Composite& c = layer.composite();
        if (c.flags & Flag::SUBTREE) {
            // Kept before recompute overwrites or clears it. A layer moved from 0 to 50 damages
            // both places: the old one to uncover what lay beneath, the new one to show it.
            const PixelRect before = c.subtreeBox;
            recompute(layer, parentDevice, root);
            damage.add(before);
            damage.add(c.subtreeBox);
            return;
        }
        // Without a flag the boxes of the last composition stand. needsDisplay alone does not
        // bring the walk past this point, so whatever sets it has to mark the layer as well.
        if (!(c.flags & (Flag::OWN | Flag::CONTENT | Flag::DESCENDANT))) return;
        const LayerPresentation p = layer.presentation(time);
        const auto placed = place(layer, p, parentDevice, root);
        if (!placed) return;
        const graphics::AffineTransform& device = *placed;
        if (c.flags & Flag::OWN) {
            const PixelRect before = c.ownBox;
            c.ownBox = ownBoxOf(layer, p, device, time);
            damage.add(before);
            damage.add(c.ownBox);
        }
        if (c.needsDisplay) {
            graphics::Rect part;
            displayStore(layer, &part, &storesDrawn);
            // pixelBox adds a pixel on each side, so the result is cut to the layer's own box.
            if (part.width() > 0) damage.add(pixelBox(part, device).intersected(c.ownBox));
        }
        if (c.flags & Flag::CONTENT && c.contentDamage.width() > 0)
            damage.add(pixelBox(c.contentDamage, device).intersected(c.ownBox));
        c.contentDamage = {};
        if (c.flags & Flag::DESCENDANT)
            for (const auto& sub : layer.sublayers()) collect(*sub, device, false);
        // Comes after the sublayers, because it is joined from their renewed boxes.
        c.subtreeBox = subtreeBoxOf(layer, p, device);
        c.flags = 0;
    }

    // The layer's device transform, kept in its composite; none (its boxes cleared) when it is
    // not shown.
    std::optional<graphics::AffineTransform> place(Layer& layer, const LayerPresentation& p,
                                                   const graphics::AffineTransform& parentDevice, bool root) {
        if (!isVisible(layer, p)) {
            clear(layer);
            return std::nullopt;
        }
        const graphics::AffineTransform device =
            root ? parentDevice : layer.presentedTransformToSuperlayer(time).concatenating(parentDevice);
        // Kept for the cached drawing that follows, which does not multiply the transforms again.
        layer.composite().device = device;
        return device;
    }

    // Ignores the flags below, since a moved layer moves everything under it. It adds no damage
    // itself: collect takes the branch's box before and after, and these enclose all the boxes
    // inside.
    void recompute(Layer& layer, const graphics::AffineTransform& parentDevice, bool root) {
        Layer::Composite& c = layer.composite();
        const LayerPresentation p = layer.presentation(time);
        const auto placed = place(layer, p, parentDevice, root);
        if (!placed) return;
        const graphics::AffineTransform& device = *placed;
        if (c.needsDisplay) displayStore(layer, nullptr, &storesDrawn);
        c.ownBox = ownBoxOf(layer, p, device, time);
        c.contentDamage = {};
        for (const auto& sub : layer.sublayers()) recompute(*sub, device, false);
        c.subtreeBox = subtreeBoxOf(layer, p, device);
        c.flags = 0;
    }

    // A layer that shows nothing covers nothing, nor does anything under it.
    static void clear(Layer& layer) {
        std::vector<Layer*> stack{&layer};
        while (!stack.empty()) {
            Layer* l = stack.back();
            stack.pop_back();
            Layer::Composite& lc = l->composite();
            lc.ownBox = lc.subtreeBox = {};
            // needsDisplay is left as it is, so a hidden view that asked for drawing gets it once
            // it is shown again.
            lc.flags = 0;
            lc.contentDamage = {};
            for (const auto& s : l->sublayers()) stack.push_back(s.get());
        }
    }

    static PixelRect subtreeBoxOf(const Layer& layer, const LayerPresentation& p, const graphics::AffineTransform& device) {
        const Layer::Composite& c = layer.composite();
        PixelRect below;
        for (const auto& sub : layer.sublayers()) below = below.united(sub->composite().subtreeBox);
        // Sublayers cut to the bounds count only as far as these reach. The layer's own box is
        // joined afterwards, uncut, because its shadow lies outside the bounds.
        if (layer.masksToBounds()) below = below.intersected(pixelBox(p.bounds, device));
        return c.ownBox.united(below);
    }
};

// Draws the tiles of the fixed grid that meet the damage (all of them without), each cleared
// and drawn whole under its own clip, so that a pixel comes out the same whichever tiles are
// drawn with it: Cairo's antialiasing of a path depends on the clip it is cut to. Returns the
// pixels drawn.
int64_t drawTiles(Layer& root, const graphics::AffineTransform& device, DrawPass& pass, const PixelRect& area,
                  const DamageRegion* damage) {
    int64_t drawn = 0;
    const PixelRect within = damage ? damage->bounds().intersected(area) : area;
    if (within.isEmpty()) return 0;
    const int64_t t = Compositor::TILE;
    // Integer division finds the first tile that meets the damage. It rounds towards zero, which
    // is right here because both callers pass areas that start at 0.
    for (int64_t ty = within.y0 / t; ty * t < within.y1; ++ty)
        for (int64_t tx = within.x0 / t; tx * t < within.x1; ++tx) {
            const PixelRect tile = PixelRect{tx * t, ty * t, (tx + 1) * t, (ty + 1) * t}.intersected(area);
            if (tile.isEmpty() || (damage && !damage->intersects(tile))) continue;
            DamageRegion only;
            only.add(tile);
            // A reset makes a new Cairo context over the target: the pass draws with that one.
            pass.context->reset();
            pass.cr = pass.context->nativeHandle();
            cairo_t* cr = pass.cr;
            DrawPass tilePass = pass;
            // A cached pass takes the tile itself as its damage, so subtrees that miss the tile
            // are passed over. An uncached one has no boxes to test and draws everything under the
            // clip.
            tilePass.damage = pass.cached ? &only : nullptr;
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_new_path(cr);
            cairo_rectangle(cr, double(tile.x0), double(tile.y0), double(tile.x1 - tile.x0), double(tile.y1 - tile.y0));
            cairo_clip(cr);
            // Painting transparency over old pixels would leave them unchanged; the source
            // operator replaces them. Blending must be back before the tree is drawn.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_rgba(cr, 0, 0, 0, 0);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            drawTree(root, device, tilePass, true);
            cairo_restore(cr);
            drawn += tile.area();
        }
    pass.context->reset();
    pass.cr = pass.context->nativeHandle();
    // The pixels are read directly from memory after this, so Cairo's pending drawing has to reach
    // them first.
    cairo_surface_flush(cairo_get_target(pass.cr));
    return drawn;
}

}  // namespace

// Brings the target up to date for the given time and returns the rectangles that changed, cut to
// the window. The order matters: animations and pictures are looked at first, because they set
// flags that collection reads, and drawing comes last, because it relies on the boxes collection
// leaves.
std::vector<DamageRect> Compositor::compose(double time) {
    if (!mTarget->context) return {};
    // Running animations show a new frame; GPU views that presented show their new picture.
    mAnimating = false;
    auto& animating = animatingLayers();
    for (size_t i = 0; i < animating.size();) {
        auto layer = animating[i].lock();
        if (!layer) {
            animating.erase(animating.begin() + std::ptrdiff_t(i));
            continue;
        }
        // Layers of other windows stay listed for their own compositor. One of this window is
        // dropped once it has no animations left to run.
        if (&rootOf(*layer) == &mRoot) {
            if (!layer->pruneAnimations(time)) {
                animating.erase(animating.begin() + std::ptrdiff_t(i));
                continue;
            }
            mAnimating = true;
        }
        ++i;
    }
    auto& external = externalLayers();
    std::erase_if(external, [](const auto& w) { return w.expired(); });
    for (const auto& w : external) {
        auto layer = w.lock();
        if (!layer || &rootOf(*layer) != &mRoot) continue;
        const auto pixels = layer->externalPixels();
        // A picture already noticed is not marked again: with generation 7, noticed 7 and
        // presented 5, a hidden layer causes no further work. The change is still asked for since
        // the presented one, as the pictures between were not drawn. Without an answer the whole
        // bounds count as changed.
        if (pixels && pixels->generation != layer->composite().presentedCount &&
            pixels->generation != layer->composite().noticedCount) {
            layer->composite().noticedCount = pixels->generation;
            layer->composite().flags |= Flag::CONTENT;
            layer->composite().contentDamage =
                layer->externalChangeSince(layer->composite().presentedCount).value_or(layer->bounds());
            markAncestors(*layer);
        }
    }

    DamageRegion damage;
    // The places of layers that left the tree, which the walk below cannot find any more.
    for (const DamageRect& r : mPending) damage.add({r.x0, r.y0, r.x1, r.y1});
    mPending.clear();
    const graphics::Rect rb = mRoot.bounds();
    // The root's origin moves to 0 in points, then points become pixels. With bounds starting at y
    // 100 and a scale of 2, y 110 lands on pixel row 20.
    const graphics::AffineTransform rootDevice =
        detail::translation(-rb.minX(), -rb.minY()).concatenating(detail::scaling(mScale, mScale));
    const PixelRect window{0, 0, mWidth, mHeight};
    if (mFull) {
        // The root's subtree flag makes the walk renew every shown layer's box, while the window's
        // rectangle also covers pixels that no layer reaches.
        mRoot.composite().flags |= Flag::SUBTREE;
        damage.add(window);
    }
    Collector collector{damage, time, mStatistics.storesDrawn};
    collector.collect(mRoot, rootDevice, true);
    mFull = false;
    mChanged = false;
    damage.clip(window);
    // Changes wholly outside the window end here, with flags and boxes already renewed, and do not
    // count as a composition.
    if (damage.isEmpty()) return {};

    DrawPass pass{mTarget->context->nativeHandle(), mTarget->context.get(), nullptr, time, true};
    mStatistics.pixelsDrawn += uint64_t(drawTiles(mRoot, rootDevice, pass, window, &damage));

    std::vector<DamageRect> out;
    // The caller gets the damage and not the tiles. Whole tiles were redrawn around it, but the
    // pixels outside the damage come out as they were.
    for (const PixelRect& r : damage.rects()) {
        out.push_back({r.x0, r.y0, r.x1, r.y1});
        mStatistics.pixels += uint64_t(r.area());
    }
    ++mStatistics.compositions;
    return out;
}

// Draws the whole window again. Views' stores are reused unless they asked for display, so this
// does not call every view's draw.
void Compositor::composeAll(double time) {
    mFull = true;
    compose(time);
}

image::Image Compositor::image() const {
    image::Image out;
    if (!mTarget->context) return out;
    out.width = mWidth;
    out.height = mHeight;
    out.pixels.resize(size_t(mWidth * mHeight * 4));
    const std::byte* src = mTarget->context->pixels();
    const int64_t stride = mTarget->context->bytesPerRow();
    // Copied row by row, as the target's rows may be longer than the packed rows of the image.
    for (int64_t y = 0; y < mHeight; ++y) std::memcpy(out.pixels.data() + y * mWidth * 4, src + y * stride, size_t(mWidth * 4));
    return out;
}

// Draws the layer as the root of a bitmap of its own, so its position in its superlayer does not
// count. The pass is uncached because the layer may not have been collected, or only at another
// scale. If no bitmap can be made, the image is empty.
image::Image Compositor::render(Layer& layer, double scale, double time) {
    const graphics::Rect b = layer.bounds();
    const int64_t w = std::clamp<int64_t>(int64_t(std::ceil(b.width() * scale - 1e-9)), 1, graphics::BitmapContext::MAX_SIDE);
    const int64_t h = std::clamp<int64_t>(int64_t(std::ceil(b.height() * scale - 1e-9)), 1, graphics::BitmapContext::MAX_SIDE);
    auto made = graphics::BitmapContext::make(w, h);
    if (!made.ok()) return {};
    graphics::BitmapContext& ctx = **made;
    DrawPass pass{ctx.nativeHandle(), &ctx, nullptr, time, false};
    const graphics::AffineTransform device = detail::translation(-b.minX(), -b.minY()).concatenating(detail::scaling(scale, scale));
    drawTiles(layer, device, pass, {0, 0, w, h}, nullptr);
    return ctx.makeImage();
}

void registerExternalLayer(Layer& layer) { registerLayer(externalLayers(), layer); }

}  // namespace pemlark::ui
