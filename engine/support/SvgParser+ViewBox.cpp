// SVG parser: fitting the document to its view box, and keeping every number of the result finite.
#include "engine/support/SvgParser+Private.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pemlark::svg {

namespace {

// Returns the distance before the content along one axis. With 200 available and 100 used it is 50
// for the middle and 100 for the far end. It is negative when the content is larger than the
// space, as happens with ALIGN_SLICE.
float alignOffset(uint8_t align, float available, float scaled) {
    switch (align) {
    case ALIGN_MID: return (available - scaled) * 0.5f;
    case ALIGN_MAX: return available - scaled;
    default: return 0.0f;
    }
}

// The shift comes before the scale, so tx and ty are in the units of the unscaled drawing.
void scalePoint(float* pt, float tx, float ty, float sx, float sy) {
    pt[0] = (pt[0] + tx) * sx;
    pt[1] = (pt[1] + ty) * sy;
}

bool finite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// npts counts points, and each has an x and a y in pts.
bool finitePath(const NSVGpath* path) {
    return finite(path->bounds, 4) && finite(path->pts, path->npts * 2);
}

void finiteOr(float& v, float fallback) {
    if (!std::isfinite(v))
        v = fallback;
}

void finiteXform(float* xform) {
    if (!finite(xform, 6))
        xformIdentity(xform);
}

// The gradient pointer is read only when the type says there is one. After the gradient is deleted
// the type must change too, or later code would follow a dangling pointer.
void sanitizePaint(NSVGpaint& paint) {
    if ((paint.type == NSVG_PAINT_LINEAR_GRADIENT || paint.type == NSVG_PAINT_RADIAL_GRADIENT) &&
        !(finite(paint.gradient->xform, 6) && std::isfinite(paint.gradient->fx) &&
          std::isfinite(paint.gradient->fy))) {
        deleteGradientPaint(paint.gradient);
        paint.type = NSVG_PAINT_NONE;
        paint.color = 0;
    }
}

}  // namespace

void scaleToViewbox(NSVGparseState* p, const char* units) {
    NSVGdocument* doc = p->document.get();

    float bounds[4] = {0, 0, 0, 0};
    bool first = true;
    for (NSVGshape* shape = doc->shapes; shape; shape = shape->next) {
        // Starting from the first shape instead of zeros keeps the origin out of the union: a lone
        // shape from 50 to 80 gives 50 to 80, not 0 to 80.
        if (first) {
            std::memcpy(bounds, shape->bounds, sizeof(bounds));
            first = false;
            continue;
        }
        bounds[0] = std::fmin(bounds[0], shape->bounds[0]);
        bounds[1] = std::fmin(bounds[1], shape->bounds[1]);
        bounds[2] = std::fmax(bounds[2], shape->bounds[2]);
        bounds[3] = std::fmax(bounds[3], shape->bounds[3]);
    }

    // A missing view width comes from the document width or, failing that, from the extent of the
    // shapes. This must precede the step that fills a missing document width from the view.
    if (p->viewWidth == 0) {
        if (doc->width > 0) {
            p->viewWidth = doc->width;
        } else {
            p->viewMinx = bounds[0];
            p->viewWidth = bounds[2] - bounds[0];
        }
    }
    if (p->viewHeight == 0) {
        if (doc->height > 0) {
            p->viewHeight = doc->height;
        } else {
            p->viewMiny = bounds[1];
            p->viewHeight = bounds[3] - bounds[1];
        }
    }
    if (doc->width == 0)
        doc->width = p->viewWidth;
    if (doc->height == 0)
        doc->height = p->viewHeight;

    float tx = -p->viewMinx;
    float ty = -p->viewMiny;
    // An empty extent gives scale 0 instead of a division by zero.
    float sx = p->viewWidth > 0 ? doc->width / p->viewWidth : 0;
    float sy = p->viewHeight > 0 ? doc->height / p->viewHeight : 0;
    // Measures one requested unit in pixels; its reciprocal turns the pixel result into that unit.
    // Inches at 96 dpi give 1/96. A zero or infinite measure leaves the result in pixels.
    const float unit = convertToPixels(p, NSVGcoordinate{1.0f, parseUnits(units)}, 0.0f, 1.0f);
    const float us = unit > 0 && std::isfinite(unit) ? 1.0f / unit : 1.0f;

    if (p->alignType == ALIGN_MEET || p->alignType == ALIGN_SLICE) {
        // One scale for both axes keeps the proportions. A 100 by 100 view in a 200 by 100
        // document has scales 2 and 1: meet takes 1 and shows everything, slice takes 2 and fills
        // the area.
        sx = sy = p->alignType == ALIGN_MEET ? std::fmin(sx, sy) : std::fmax(sx, sy);
        if (sx > 0) {
            // The offset is in document pixels, but scalePoint adds it before scaling, so it is
            // divided by the scale first. In the example above, meet with middle alignment shifts
            // x by 50.
            tx = alignOffset(p->alignX, doc->width, p->viewWidth * sx) / sx - p->viewMinx;
            ty = alignOffset(p->alignY, doc->height, p->viewHeight * sy) / sy - p->viewMiny;
        }
    }

    // Comes after the sizes are settled, so a document without shapes still gets its width and
    // height.
    if (!doc->shapes)
        return;
    // Applied only now, because the alignment above compares lengths in pixels.
    sx *= us;
    sy *= us;
    // A stroke width or dash length has no direction, so it takes the mean of both scales.
    const float avgs = (sx + sy) / 2.0f;
    for (NSVGshape* shape = doc->shapes; shape; shape = shape->next) {
        scalePoint(&shape->bounds[0], tx, ty, sx, sy);
        scalePoint(&shape->bounds[2], tx, ty, sx, sy);
        for (NSVGpath* path = shape->paths; path; path = path->next) {
            scalePoint(&path->bounds[0], tx, ty, sx, sy);
            scalePoint(&path->bounds[2], tx, ty, sx, sy);
            for (int32_t i = 0; i < path->npts; ++i)
                scalePoint(&path->pts[i * 2], tx, ty, sx, sy);
        }
        for (NSVGpaint* paint : {&shape->fill, &shape->stroke}) {
            if (paint->type != NSVG_PAINT_LINEAR_GRADIENT && paint->type != NSVG_PAINT_RADIAL_GRADIENT)
                continue;
            float t[6];
            // Appends the same shift and scale that the points get, then stores the inverse, so
            // the matrix ends up mapping finished coordinates back into gradient space.
            xformSetTranslation(t, tx, ty);
            xformMultiply(paint->gradient->xform, t);
            xformSetScale(t, sx, sy);
            xformMultiply(paint->gradient->xform, t);
            float inverse[6];
            xformInverse(inverse, paint->gradient->xform);
            std::memcpy(paint->gradient->xform, inverse, sizeof(inverse));
        }
        shape->strokeWidth *= avgs;
        shape->strokeDashOffset *= avgs;
        for (int i = 0; i < shape->strokeDashCount && i < MAX_DASHES; ++i)
            shape->strokeDashArray[i] *= avgs;
    }
}

// Extreme numbers can overflow into infinities on the way: such paths are dropped and such
// sizes, widths and matrices reset, so that callers only ever see finite values.
void sanitize(NSVGparseState* p) {
    NSVGdocument* doc = p->document.get();
    finiteOr(doc->width, 0);
    finiteOr(doc->height, 0);
    for (NSVGshape* shape = doc->shapes; shape; shape = shape->next) {
        // Points at the link that leads to the current path, so removing the first path works like
        // removing a later one. After a removal it stays put, since it already leads to the next
        // path.
        NSVGpath** link = &shape->paths;
        bool dropped = false;
        while (*link) {
            NSVGpath* path = *link;
            if (finitePath(path)) {
                link = &path->next;
                continue;
            }
            *link = path->next;
            // Detaches the path, so that deletePaths can't reach the remaining ones, which the
            // shape still owns.
            path->next = nullptr;
            deletePaths(path);
            dropped = true;
        }
        // The old bounds may still cover a dropped path, so they are renewed even when they are
        // finite.
        if (dropped || !finite(shape->bounds, 4))
            updateShapeBounds(shape);
        finiteOr(shape->strokeWidth, 0);
        finiteOr(shape->strokeDashOffset, 0);
        // Covers the whole array, not just the first strokeDashCount entries.
        for (int i = 0; i < MAX_DASHES; ++i)
            finiteOr(shape->strokeDashArray[i], 0);
        // Opacity 1 and miter limit 4 are the SVG defaults.
        finiteOr(shape->opacity, 1);
        finiteOr(shape->miterLimit, 4);
        finiteXform(shape->xform);
        finiteXform(shape->localXform);
        sanitizePaint(shape->fill);
        sanitizePaint(shape->stroke);
    }
    // Groups carry matrices of their own, which the loop over the shapes doesn't reach.
    for (NSVGgroup* group = doc->groups; group; group = group->next) {
        finiteXform(group->xform);
        finiteXform(group->localXform);
    }
}

}  // namespace pemlark::svg
