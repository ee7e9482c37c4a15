#pragma once
// The selected area of the canvas: rectangles, ellipses and freehand outlines, each adding to or
// subtracting from what the areas before it selected, optionally inverted, with a soft edge, and
// the area being drawn kept apart until it is finished. A plain value; the editor keeps the
// current one, the selection tool edits it, cut, copy and paste read it. Any thread.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/geometry/BezierPath.hpp"
#include "engine/geometry/VectorPath.hpp"
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/gpu/Forward.hpp"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace pemlark {

enum class SelectionAreaType : uint8_t { rect = 0, oval = 1, freehand = 2 };

struct SelectionRect {
    bool additive = true;
    std::optional<Rect> rect;

    static constexpr SelectionAreaType type = SelectionAreaType::rect;
    bool operator==(const SelectionRect&) const = default;
    // The corners clockwise from the origin and back, closed; nothing without a rectangle.
    [[nodiscard]] VectorPath toVectorPath() const;
    // One subpath of four straight cubics through t; none without a rectangle.
    [[nodiscard]] std::vector<ClosedBezierPath64> toBezierPath(const AffineTransform& t) const;
};

struct SelectionOval {
    bool additive = true;
    std::optional<Rect> rect;  // the ellipse's bounding box

    static constexpr SelectionAreaType type = SelectionAreaType::oval;
    bool operator==(const SelectionOval&) const = default;
    [[nodiscard]] VectorPath toVectorPath() const;
    // One subpath of four quarter arcs from the top middle, clockwise; none without a rectangle.
    [[nodiscard]] std::vector<ClosedBezierPath64> toBezierPath(const AffineTransform& t) const;
};

struct FreehandSelection {
    bool additive = true;
    VectorPath path;  // the outline as drawn

    static constexpr SelectionAreaType type = SelectionAreaType::freehand;
    bool operator==(const FreehandSelection&) const = default;
    [[nodiscard]] const VectorPath& toVectorPath() const { return path; }
    // The outline closed and resolved under the winding rule; none for fewer than three commands
    // or an outline that does not start with a move.
    [[nodiscard]] std::vector<ClosedBezierPath64> toBezierPath(const AffineTransform& t) const;
};

// One area of a selection, of any of the three kinds.
struct AnySelectionArea {
    std::variant<SelectionRect, SelectionOval, FreehandSelection> value;

    AnySelectionArea(SelectionRect a) : value(std::move(a)) {}
    AnySelectionArea(SelectionOval a) : value(std::move(a)) {}
    AnySelectionArea(FreehandSelection a) : value(std::move(a)) {}

    bool operator==(const AnySelectionArea&) const = default;
    [[nodiscard]] SelectionAreaType type() const;
    [[nodiscard]] bool additive() const;
    [[nodiscard]] VectorPath toVectorPath() const;
    [[nodiscard]] std::vector<ClosedBezierPath64> toBezierPath(const AffineTransform& t) const;
};

struct Selection {
    static constexpr float maxSoftEdge = 200;

    // Point tests against the areas' shapes, prepared once: the areas in order, each adding or
    // subtracting its shape, the inversion last.
    struct ContainsPointContext {
        struct Area {
            BezierPath64::Shape shape;
            bool additive = true;
        };
        std::vector<Area> areas;
        bool inverted = false;

        [[nodiscard]] bool contains(Double2 point) const;
    };

    bool inverted = false;
    float softEdge = 0;  // at most maxSoftEdge
    std::vector<AnySelectionArea> areas;  // in the order they were made
    AffineTransform selectionToWorld;
    std::optional<FreehandSelection> unfinishedFreehandArea;
    std::optional<SelectionRect> unfinishedRectArea;
    std::optional<SelectionOval> unfinishedEllipseArea;
    std::optional<Float2> unfinishedAreaStartPosition;  // not compared

    // Equal areas in order, inversion, soft edge, transform and unfinished areas.
    bool operator==(const Selection& other) const;

    // The finished areas through t (even-odd shapes), then the first unfinished area present
    // (freehand, rectangle, ellipse) adding or subtracting by unfinishedAdds, not by its own flag.
    [[nodiscard]] ContainsPointContext toBezierShape(const AffineTransform& t, bool unfinishedAdds) const;

    // The first unfinished area present: freehand, else rectangle, else ellipse.
    [[nodiscard]] std::optional<AnySelectionArea> unfinishedArea() const;

    // Appends the nodes that draw the mask (selected region opaque black) into the texture of
    // reusing, or of a new texture of the canvas's size and format captured for the caller; the
    // queue's target is restored afterwards. A soft edge is blurred, fully only with
    // fullQualityBlur.
    TextureHandle renderMask(MaskRenderNodeList& queue, const OverlayRenderContext& context,
                             const std::optional<TextureHandle>& reusing, TexturePixelFormat pixelFormat,
                             bool fullQualityBlur) const;
    // Appends the nodes that draw the finished areas' mask into the current target through the
    // context's view (selected region opaque black, a soft edge blurred); no outline of an area
    // being drawn.
    void appendMaskNodes(MaskRenderNodeList& nodes, const OverlayRenderContext& context, bool fullQualityBlur) const;

    // The finished areas in world space, each added or subtracted in order (even-odd); empty
    // without areas. Inversion, soft edge and unfinished areas are left to the caller.
    [[nodiscard]] BezierPath64::Shape cuttingShape() const;

private:
    [[nodiscard]] SelectionMaskSource maskSource(bool withUnfinishedArea) const;
};

}  // namespace pemlark
