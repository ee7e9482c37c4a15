/*
 * Works out a popover's place in a single pass that keeps no state between calls. The content size
 * is limited to the superview, a container is cut out of the superview, and each permitted
 * direction yields a candidate rectangle beside the source. The candidate showing the largest area
 * inside the container supplies direction and anchor. The origin is clamped after that choice and
 * the arrow tip fitted after the clamping, so the tip always relates to the final origin.
 */
#include "engine/toolkit/popovers/PopoverPlacement.hpp"

#include <algorithm>
#include <map>

namespace pemlark {
namespace {

using D = PopoverArrowDirection;
using graphics::Point;

struct PopoverOverlap {
    graphics::Rect centeredRect;
    D arrowDirection = D::none;
    int64_t arrowDirectionPriority = 0;
    Point anchor;
    float overlap = 0;
};

// A margin gives way once the content nearly fills the length, keeping 8 points spare on the far
// side: in a length of 320 a margin of 10 stays 10 for an extent of 300, becomes 6 for 306 and 0
// for 320.
double inset(double margin, double extent, double length) { return std::max(0.0, std::min(margin, length - extent - 8)); }

float overlapArea(const graphics::Rect& a, const graphics::Rect& b) {
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    // Both sides are tested because two negative gaps would multiply to a positive area for
    // rectangles that lie apart diagonally.
    return w > 0 && h > 0 ? float(w * h) : 0.0f;
}

// The anchor is the middle of the source edge that faces the popover: with a down arrow the
// popover sits above, so it is the top edge.
Point anchorOf(const graphics::Rect& s, D d) {
    const double midX = s.origin.x + s.size.width / 2, midY = s.origin.y + s.size.height / 2;
    switch (d) {
        case D::down: return {midX, s.minY()};
        case D::up: return {midX, s.maxY()};
        case D::left: return {s.maxX(), midY};
        case D::right: return {s.minX(), midY};
        case D::none: break;
    }
    return {midX, midY};
}

}  // namespace

PopoverPlacementResult placePopover(const PopoverPlacementInput& in) {
    const graphics::Size sv = in.superviewSize;
    double w = in.contentSize.width, h = in.contentSize.height;
    // A superview with a zero side sets no limit, or the content would shrink to nothing.
    if (sv.width > 0 && sv.height > 0) {
        w = std::min(w, sv.width);
        h = std::min(h, sv.height);
    }
    PopoverPlacementResult result{{w, h}, std::nullopt};
    // The larger of margin and safe area counts, not their sum: 10 and 44 give 44.
    const double top = std::max(inset(in.margins.top, h, sv.height), in.safeArea.top);
    const double left = std::max(inset(in.margins.left, w, sv.width), in.safeArea.left);
    const double bottom = std::max(inset(in.margins.bottom, h, sv.height), in.safeArea.bottom);
    const double right = std::max(inset(in.margins.right, w, sv.width), in.safeArea.right);
    const graphics::Rect container{{left, top}, {sv.width - left - right, sv.height - top - bottom}};

    const double s = in.arrowSize;
    const auto& permitted = in.floatingPanelOrigin ? std::vector<D>{D::none} : in.permittedArrowDirections;
    std::map<D, PopoverOverlap> candidates;
    for (const D d : permitted) {
        Point a = anchorOf(in.source, d);
        a.x = std::min(std::max(a.x, container.minX()), container.maxX());
        a.y = std::min(std::max(a.y, container.minY()), container.maxY());
        // fx and fy tell which point of the popover meets the anchor, dx and dy leave room for the
        // arrow. Down, size 200 × 100, arrow 14, anchor (150, 300): the origin is (50, 186) and
        // the bottom edge 286.
        double fx = 0.5, fy = 0.5, dx = 0, dy = 0;
        switch (d) {
            case D::down: fy = 1, dy = -s; break;
            case D::up: fy = 0, dy = s; break;
            case D::left: fx = 0, dx = s; break;
            case D::right: fx = 1, dx = -s; break;
            case D::none: break;
        }
        const graphics::Rect r{{a.x - w * fx + dx, a.y - h * fy + dy}, {w, h}};
        // Earlier directions rank higher: a list of three gets the priorities 2, 1, 0. The
        // priority settles equal overlaps, which the map's enum order would otherwise decide.
        const auto index = std::find(permitted.begin(), permitted.end(), d) - permitted.begin();
        candidates.insert_or_assign(
            d, PopoverOverlap{r, d, int64_t(permitted.size()) - 1 - int64_t(index), a, overlapArea(r, container)});
    }
    if (candidates.empty()) return result;
    const PopoverOverlap* best = nullptr;
    for (const auto& [d, c] : candidates)
        if (!best || c.overlap > best->overlap ||
            (c.overlap == best->overlap && c.arrowDirectionPriority > best->arrowDirectionPriority))
            best = &c;

    // A given origin replaces only the position; direction and anchor still come from the best
    // candidate.
    Point origin = in.floatingPanelOrigin ? *in.floatingPanelOrigin
                   : in.keptOrigin        ? *in.keptOrigin
                                          : best->centeredRect.origin;
    // Bottom then top, right then left: a popover larger than its container keeps its top and
    // left edges inside.
    origin.y -= std::max(0.0, origin.y + h - container.maxY());
    origin.y += std::max(0.0, container.minY() - origin.y);
    origin.x -= std::max(0.0, origin.x + w - container.maxX());
    origin.x += std::max(0.0, container.minX() - origin.x);
    graphics::Rect frame{origin, {w, h}};

    const D d = best->arrowDirection;
    const Point a = best->anchor;
    const double v = 0.2 * s;
    Point tip = a;
    if (d == D::down || d == D::up) tip.x = std::min(std::max(a.x, frame.minX() + v), frame.maxX() - v);
    else if (d == D::left || d == D::right) tip.y = std::min(std::max(a.y, frame.minY() + v), frame.maxY() - v);
    const Point local{tip.x - frame.origin.x, tip.y - frame.origin.y};
    // The tip must lie more than the arrow size less one point beyond an edge. With 14, an unmoved
    // popover has its tip 14 away, which passes 13; clamping that pushes it a point or more
    // towards the source drops the arrow.
    const double grow = s - 1;
    const bool outside = local.x < -grow || local.x > w + grow || local.y < -grow || local.y > h + grow;
    const bool drawArrow = d != D::none && outside;

    // Trimming comes last and touches only the frame: the size in the placement and the arrow test
    // use the untrimmed width and height.
    if (frame.maxX() > sv.width) frame.size.width = std::min(frame.size.width, sv.width - frame.minX());
    if (frame.maxY() > sv.height) frame.size.height = std::min(frame.size.height, sv.height - frame.minY());
    result.placement = PopoverPlacement{{w, h}, container, frame, d, tip, drawArrow};
    return result;
}

}  // namespace pemlark
