// SVG parser: turning pending gradient references into gradient paints.
#include "engine/support/SvgParser+Private.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

namespace pemlark::svg {

namespace {

// Counts hops along references: the loop in stopSource runs from 0 to 32 inclusive, so at most 33
// definitions are looked at.
constexpr int MAX_GRADIENT_REFERENCES = 32;

using GradientIndex = std::unordered_map<std::string_view, NSVGgradientDefinition*>;

// Exact bounds of the shape's curves in its own coordinates.
void localBounds(const NSVGshape* shape, float* bounds) {
    // addPath stores points with a transform already applied, so the inverse of the shape's
    // transform is needed to measure them in the space the gradient box is defined in.
    float inverse[6];
    xformInverse(inverse, shape->xform);
    bool first = true;
    for (const NSVGpath* path = shape->paths; path; path = path->next) {
        // Neighbouring curves share an end point, so seven points hold two curves, starting at
        // points 0 and 3.
        for (int32_t i = 0; i + 3 < path->npts; i += 3) {
            float curve[8];
            for (int k = 0; k < 4; ++k)
                xformPoint(&curve[k * 2], &curve[k * 2 + 1], path->pts[(i + k) * 2],
                                 path->pts[(i + k) * 2 + 1], inverse);
            float b[4];
            curveBounds(b, curve);
            // The caller's array arrives uninitialised, so the first curve has to set it before
            // any minimum or maximum is taken.
            if (first) {
                std::memcpy(bounds, b, sizeof(b));
                first = false;
            } else {
                bounds[0] = std::fmin(bounds[0], b[0]);
                bounds[1] = std::fmin(bounds[1], b[1]);
                bounds[2] = std::fmax(bounds[2], b[2]);
                bounds[3] = std::fmax(bounds[3], b[3]);
            }
        }
    }
    // A shape without a single curve gets an all-zero box, so the caller never reads uninitialised
    // values.
    if (first)
        std::memset(bounds, 0, sizeof(float) * 4);
}

// Sorted stops past what the renderer takes reduced to at most that many; unsorted or not finite
// offsets are left as they are.
void reduceStops(std::vector<RampStop>& stops) {
    // The result holds indices into the current vector, so the survivors are gathered in a second
    // one before the old stops are replaced. No result means the stops stay as they are.
    const std::optional<std::vector<size_t>> kept = drawnStops(stops);
    if (!kept) return;
    std::vector<RampStop> reduced;
    reduced.reserve(kept->size());
    for (const size_t i : *kept) reduced.push_back(stops[i]);
    stops = std::move(reduced);
}

// Gradient geometry. In object space a plain number is a fraction of the box, like a percentage.
float gradientLength(NSVGparseState* p, NSVGcoordinate c, float orig, float length, bool objectSpace) {
    // With the unit box as the reference (origin 0, length 1), a plain 0.5 stays 0.5. Values with
    // another unit take the normal conversion below.
    if (objectSpace && c.units == UNITS_USER)
        return orig + c.value * length;
    return convertToPixels(p, c, orig, length);
}

// Returns null for an unknown id, and for every id once the index has been cleared after running
// out of memory.
const NSVGgradientDefinition* findGradient(const GradientIndex& index, const char* id) {
    auto found = index.find(id);
    return found == index.end() ? nullptr : found->second;
}

// The definition whose stops the gradient uses: itself, or the first one with stops along its
// references.
const NSVGgradientDefinition* stopSource(const GradientIndex& index, const NSVGgradientDefinition* grad) {
    const NSVGgradientDefinition* d = grad;
    for (int i = 0; i <= MAX_GRADIENT_REFERENCES && d; ++i) {
        if (!d->stops.empty())
            return d;
        if (!d->href[0])
            return nullptr;
        // A definition that refers to itself is caught at once; a longer loop such as a to b to a
        // simply runs until the hop limit and also yields null.
        const NSVGgradientDefinition* next = findGradient(index, d->href);
        if (next == d)
            return nullptr;
        d = next;
    }
    return nullptr;
}

// Builds a paint owned by the caller, or returns null. Only the stops come through the reference
// chain; type, units, geometry, transform and spread are read from the named definition itself.
// The type output is written only on success, so the caller's initial value survives a failure.
GradientPaintPtr createGradient(NSVGparseState* p, const GradientIndex& index, const char* id,
                                  const NSVGshape* shape, const float* bounds, signed char* type,
                                  size_t& stopsLeft) {
    const NSVGgradientDefinition* data = findGradient(index, id);
    if (!data)
        return nullptr;
    const NSVGgradientDefinition* source = stopSource(index, data);
    if (!source)
        return nullptr;
    const size_t nstops = source->stops.size();
    // Checked before the subtraction below, because the budget is unsigned and would wrap. A
    // gradient that uses exactly what is left is still accepted.
    if (nstops > stopsLeft)
        return nullptr;
    GradientPaintPtr grad = makeGradientPaint(nstops);
    if (!grad)
        return nullptr;
    // Charged only once the allocation has succeeded, so a failed gradient costs later ones
    // nothing.
    stopsLeft -= nstops;

    float ox, oy, sw, sh;
    const bool objectSpace = data->gradientUnits == OBJECT_SPACE;
    if (objectSpace) {
        // The geometry and the gradient transform are in the unit box, which the bounding box
        // then maps onto the shape: a circle on a wide box is an ellipse.
        ox = 0;
        oy = 0;
        sw = 1;
        sh = 1;
    } else {
        ox = actualOrigX(p);
        oy = actualOrigY(p);
        sw = actualWidth(p);
        sh = actualHeight(p);
    }
    // Reference length for radii: the diagonal divided by the square root of two. A 300 by 400
    // view gives 500 / 1.414, about 353.6, and the unit box gives 1.
    const float sl = std::sqrt(sw * sw + sh * sh) / 1.4142135f;

    grad->fx = 0;
    grad->fy = 0;
    if (data->type == NSVG_PAINT_LINEAR_GRADIENT) {
        const float x1 = gradientLength(p, data->geometry[0], ox, sw, objectSpace);
        const float y1 = gradientLength(p, data->geometry[1], oy, sh, objectSpace);
        const float x2 = gradientLength(p, data->geometry[2], ox, sw, objectSpace);
        const float y2 = gradientLength(p, data->geometry[3], oy, sh, objectSpace);
        const float dx = x2 - x1, dy = y2 - y1;
        // The matrix takes (0, 0) to the start point and (0, 1) to the end point, with the x axis
        // perpendicular and equally long. From (0, 0) to (10, 0) it is 0, -10, 10, 0, 0, 0, which
        // maps (0, 1) to (10, 0).
        grad->xform[0] = dy;
        grad->xform[1] = -dx;
        grad->xform[2] = dx;
        grad->xform[3] = dy;
        grad->xform[4] = x1;
        grad->xform[5] = y1;
    } else {
        const float cx = gradientLength(p, data->geometry[0], ox, sw, objectSpace);
        const float cy = gradientLength(p, data->geometry[1], oy, sh, objectSpace);
        const float fx = gradientLength(p, data->geometry[3], ox, sw, objectSpace);
        const float fy = gradientLength(p, data->geometry[4], oy, sh, objectSpace);
        // The radius is a length rather than a position, so its origin is 0 even when the view
        // starts elsewhere. It is stored at index 2, ahead of the focal point.
        const float r = gradientLength(p, data->geometry[2], 0, sl, objectSpace);
        grad->xform[0] = r;
        grad->xform[1] = 0;
        grad->xform[2] = 0;
        grad->xform[3] = r;
        grad->xform[4] = cx;
        grad->xform[5] = cy;
        // With a zero radius the focal point keeps the zeros set earlier, which avoids a division
        // by zero.
        if (r != 0.0f) {
            grad->fx = fx / r;
            grad->fy = fy / r;
        }
    }
    xformMultiply(grad->xform, data->xform);
    if (objectSpace) {
        // Bounds of 10, 20, 110, 70 give a scale of 100 by 50 and an offset of (10, 20), so the
        // unit box centre (0.5, 0.5) lands on (60, 45).
        const float box[6] = {bounds[2] - bounds[0], 0, 0, bounds[3] - bounds[1], bounds[0], bounds[1]};
        xformMultiply(grad->xform, box);
    }
    // The order of the products matters: gradient transform first, then the box, then the shape's
    // transform, since the box was measured in the shape's own coordinates.
    xformMultiply(grad->xform, shape->xform);
    grad->spread = char(data->spread);
    grad->stopCount = int32_t(nstops);
    // The definition's stops are the paint's, byte for byte.
    static_assert(sizeof(RampStop) == sizeof(NSVGcolorStop) && offsetof(RampStop, color) == offsetof(NSVGcolorStop, color)
                  && offsetof(RampStop, offset) == offsetof(NSVGcolorStop, offset));
    std::memcpy(grad->stops, source->stops.data(), nstops * sizeof(NSVGcolorStop));
    *type = static_cast<signed char>(data->type);
    return grad;
}

// Ends the pending state in every case. An empty id, an unknown one, missing stops, a spent budget
// or a failed allocation all leave the shape without this paint; on success the paint takes over
// ownership of the gradient.
void resolvePaint(NSVGparseState* p, const GradientIndex& index, NSVGshape* shape, NSVGpaint& paint,
                  const char* id, const float* bounds, size_t& stopsLeft) {
    signed char type = NSVG_PAINT_NONE;
    GradientPaintPtr grad = id[0] ? createGradient(p, index, id, shape, bounds, &type, stopsLeft) : nullptr;
    if (grad) {
        paint.gradient = grad.release();
        paint.type = type;
    } else {
        paint.type = NSVG_PAINT_NONE;
        paint.color = 0;
    }
}

}  // namespace

// Prepares all definitions first and only then walks the shapes, because a reference may name any
// definition in the document. The index borrows the ids and addresses of the definitions, so the
// list must stay unchanged while it is in use.
void assignGradients(NSVGparseState* p) {
    GradientIndex index;
    try {
        for (auto grad = p->gradients.rbegin(); grad != p->gradients.rend(); ++grad) {
            index.emplace(grad->id, &*grad);  // newest first: the first one kept wins
            // Stability matters for stops that share an offset: with 0, 0.5, 0.5, 1 the two middle
            // ones keep their order, and so the direction of the hard colour edge. Sorting must
            // come before the reduction, which works on sorted stops only.
            std::stable_sort(grad->stops.begin(), grad->stops.end(),
                             [](const RampStop& a, const RampStop& b) { return a.offset < b.offset; });
            reduceStops(grad->stops);
        }
    } catch (const std::bad_alloc&) {
        // An incomplete index could resolve a duplicated id or a reference differently, so it is
        // dropped whole and all pending paints become none.
        index.clear();
    }
    // One budget covers the whole document, since each fill and stroke gets its own copy of the
    // stops. Shapes earlier in the list are served first, fill before stroke.
    size_t stopsLeft = STOP_COPY_BUDGET;
    for (NSVGshape* shape = p->document->shapes; shape; shape = shape->next) {
        const bool fillPending = shape->fill.type == PAINT_PENDING;
        const bool strokePending = shape->stroke.type == PAINT_PENDING;
        if (!fillPending && !strokePending)
            continue;
        // Measured once and shared by fill and stroke; shapes with nothing pending were skipped
        // above and never pay for it.
        float bounds[4];
        localBounds(shape, bounds);
        if (fillPending)
            resolvePaint(p, index, shape, shape->fill, shape->fillGradient, bounds, stopsLeft);
        if (strokePending)
            resolvePaint(p, index, shape, shape->stroke, shape->strokeGradient, bounds, stopsLeft);
    }
}

}  // namespace pemlark::svg
