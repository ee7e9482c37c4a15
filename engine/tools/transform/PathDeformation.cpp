/*
 * Bends path geometry by a warp grid, a perspective quad and an affine transform, in that order.
 * Points are handled as absolute positions, handles included, because the first two stages are not
 * linear and cannot act on an offset alone; they turn back into relative handles after each stage.
 * deformPath treats a whole path and can pass through a group's space, while deformControlPoint
 * runs the same stages for one point in the layer's own space. Both only read their input and
 * share the helpers below.
 */
#include "engine/tools/transform/PathDeformation.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/SimdWide.hpp"
#include "engine/render/Float3x3.hpp"

#include <cstddef>
#include <vector>

namespace pemlark {

namespace {

// Straight segments carry zero handles; before warping, such a handle is placed a third of the
// way along its segment so the segment can bend with the grid.
constexpr float HANDLE_OWN_SHARE = 0.6666666f;
// The two shares add up to one. On a segment from 0 to 9 the handles land at 3 and 6, which leaves
// the unwarped segment straight.
constexpr float HANDLE_NEIGHBOUR_SHARE = 0.33333334f;

bool isZeroHandle(Float2 v) { return v.x == 0 && v.y == 0; }  // -0 counts as zero

struct AbsoluteHandles {
    Float2 position, in, out;
};

// A zero handle is spread only when the facing handle of the neighbour is zero too. If either one
// is set, the segment is already a curve and both handles stay where they are. An open end has no
// neighbour there and keeps its zero handle.
AbsoluteHandles absoluteHandlesForWarp(const Path::Subpath& subpath, int64_t k) {
    const PathControlPoint& point = subpath.controlPoints[static_cast<size_t>(k)];
    const std::optional<PathControlPoint> previous = subpath.previousControlPoint(k);
    const std::optional<PathControlPoint> next = subpath.nextControlPoint(k);
    AbsoluteHandles a{point.position, point.position + point.inControl, point.position + point.outControl};
    if (isZeroHandle(point.inControl) && previous && isZeroHandle(previous->outControl))
        a.in = point.position * HANDLE_OWN_SHARE + previous->position * HANDLE_NEIGHBOUR_SHARE;
    if (isZeroHandle(point.outControl) && next && isZeroHandle(next->inControl))
        a.out = point.position * HANDLE_OWN_SHARE + next->position * HANDLE_NEIGHBOUR_SHARE;
    return a;
}

// The map below divides by the box size, so callers check this before using it.
bool hasDeformableArea(const Rect& r) { return r.size.x != 0 && r.size.y != 0; }

// q through B into content space, normalised to the box, moved by f, and back through M⁻¹.
class ContentBoxMap {
public:
    ContentBoxMap(const Rect& box, const AffineTransform& before, const AffineTransform& currentInverse)
        : mBox(box), mBefore(before), mCurrentInverse(currentInverse) {}

    template <class F>
    Float2 operator()(Float2 q, const F& f) const {
        // u runs from 0 to 1 across the box. With origin (10, 0) and size (20, 40), the point (20,
        // 10) becomes (0.5, 0.25).
        const Float2 u = (mBefore * q - mBox.origin) / mBox.size;
        return mCurrentInverse * (f(u) * mBox.size + mBox.origin);
    }

private:
    Rect mBox;
    AffineTransform mBefore;
    AffineTransform mCurrentInverse;
};

PathControlPoint relativeHandles(const AbsoluteHandles& a) { return {a.position, a.in - a.position, a.out - a.position}; }

}  // namespace

Path deformPath(const Path& path, const PathDeformation& deformation, const std::optional<AffineTransform>& layerToGroup,
                const AffineTransform& layerToGroupBeforeEdits) {
    const Rect& bounds = deformation.contentBounds;
    const AffineTransform currentInverse = layerToGroup ? layerToGroup->inverted() : AffineTransform::identity;
    const ContentBoxMap map(bounds, layerToGroupBeforeEdits, currentInverse);
    Path result = path;
    // Tells only whether the warped box still has an area; points are normalised to the content
    // box in both stages.
    Rect workingBox = bounds;

    if (deformation.warpOffsets) {
        const WarpTransformOffsets& warp = *deformation.warpOffsets;
        const auto f = [&warp](Float2 u) {
            const Float3 w = warp.warp(u);
            return Float2{w.x, w.y};
        };
        const bool mapped = hasDeformableArea(bounds);
        for (size_t s = 0; s < path.subpaths.size(); ++s) {
            // Neighbours are read from the untouched input and results written to the copy.
            // Reading from the copy would build a handle from a neighbour that is already warped.
            const Path::Subpath& before = path.subpaths[s];
            std::vector<PathControlPoint>& out = result.subpaths[s].controlPoints;
            for (size_t k = 0; k < before.controlPoints.size(); ++k) {
                AbsoluteHandles a = absoluteHandlesForWarp(before, static_cast<int64_t>(k));
                if (mapped) a = {map(a.position, f), map(a.in, f), map(a.out, f)};
                out[k] = relativeHandles(a);
            }
        }
        workingBox = warp.getTransformedBounds(bounds);
    }

    // The normalisation divides by the content box, so a flat content box skips the stage too.
    if (deformation.perspectiveOffsets && hasDeformableArea(workingBox) && hasDeformableArea(bounds)) {
        const Float3x3 h = deformation.perspectiveOffsets->homography();
        const auto f = [&h](Float2 u) { return perspectivePoint(h, u.x, u.y); };
        for (Path::Subpath& subpath : result.subpaths) {
            for (PathControlPoint& point : subpath.controlPoints) {
                // Reads the result, so the quad acts on warped points. A zero handle maps to the
                // same place as its point and stays zero, which is enough here because perspective
                // keeps straight lines straight.
                const AbsoluteHandles a{map(point.position, f), map(point.position + point.inControl, f),
                                      map(point.position + point.outControl, f)};
                point = relativeHandles(a);
            }
        }
    }

    const AffineTransform t = deformation.temporaryTransform.getAffineTransform();
    // The rightmost matrix acts first: layer to group, the temporary transform there, then back
    // into the layer.
    result.transformInPlace(layerToGroup ? currentInverse * t * *layerToGroup : t);
    return result;
}

PathControlPoint deformControlPoint(const Path::Subpath& subpath, int64_t k, const PathDeformation& deformation) {
    // at() throws when k is out of range, before the unchecked access in the helper is reached.
    const PathControlPoint& point = subpath.controlPoints.at(static_cast<size_t>(k));
    const Rect& bounds = deformation.contentBounds;
    const ContentBoxMap map(bounds, AffineTransform::identity, AffineTransform::identity);
    AbsoluteHandles a{point.position, point.position + point.inControl, point.position + point.outControl};
    Rect workingBox = bounds;

    if (deformation.warpOffsets) {
        const WarpTransformOffsets& warp = *deformation.warpOffsets;
        const auto f = [&warp](Float2 u) {
            const Float3 w = warp.warp(u);
            return Float2{w.x, w.y};
        };
        // Replaces the plain handles even when the box is flat, as the whole-path version does.
        a = absoluteHandlesForWarp(subpath, k);
        if (hasDeformableArea(bounds)) a = {map(a.position, f), map(a.in, f), map(a.out, f)};
        workingBox = warp.getTransformedBounds(bounds);
    }
    if (deformation.perspectiveOffsets && hasDeformableArea(workingBox) && hasDeformableArea(bounds)) {
        const Float3x3 h = deformation.perspectiveOffsets->homography();
        const auto f = [&h](Float2 u) { return perspectivePoint(h, u.x, u.y); };
        a = {map(a.position, f), map(a.in, f), map(a.out, f)};
    }

    const AffineTransform t = deformation.temporaryTransform.getAffineTransform();
    const PathControlPoint warped = relativeHandles(a);
    const Float2 position = t * warped.position;
    // The handle's end is moved as a point and the moved position subtracted, so a translation
    // cancels out: shifting by (5, 0) leaves the handle (1, 2) unchanged.
    const auto handle = [&](Float2 h) { return isZeroHandle(h) ? Float2{} : t * (warped.position + h) - position; };
    return {position, handle(warped.inControl), handle(warped.outControl)};
}

}  // namespace pemlark
