#pragma once
// What the collection view's files share: the rectangle tests of the platform's geometry and
// the auto-scroll context.
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "platform/graphics/Geometry.hpp"

#include <cstdint>
#include <memory>

namespace pemlark {

namespace ui {
class Timer;
}

// Whether the rectangles share an area (empty rectangles share none).
[[nodiscard]] inline bool intersects(const graphics::Rect& a, const graphics::Rect& b) {
    if (a.width() == 0 || a.height() == 0 || b.width() == 0 || b.height() == 0) return false;
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

// Left and top edges inside, right and bottom edges outside.
[[nodiscard]] inline bool containsPoint(const graphics::Rect& r, graphics::Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

// Touching edges count.
[[nodiscard]] inline bool overlaps(const graphics::Rect& a, const graphics::Rect& b) {
    return a.minX() <= b.maxX() && b.minX() <= a.maxX() && a.minY() <= b.maxY() && b.minY() <= a.maxY();
}

struct CollectionViewPro::AutoScrollContext {
    std::shared_ptr<ui::Timer> scrollTimer;
    std::weak_ptr<ui::GestureRecognizer> rec;
    std::weak_ptr<CollectionViewPro> collectionView;
    graphics::Point scrollVelocity;  // points per tick
    uint64_t targetId = 0;           // the recogniser's target
};

}  // namespace pemlark
