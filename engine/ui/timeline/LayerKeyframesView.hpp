#pragma once
// The band under a timeline row that shows its property rows' keyframes; a supplementary view of
// the rows' collection view, placed by the timeline layout. Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"

#include <memory>
#include <string>

namespace pemlark {

class TimelineViewController;

class LayerKeyframesView : public CollectionViewProSupplementaryCell {
public:
    using CollectionViewProSupplementaryCell::CollectionViewProSupplementaryCell;

    std::weak_ptr<TimelineViewController> timeline;
    GUID layerId{std::string()};

    // Selects the keyframes inside the rectangle (in this view's coordinates).
    virtual void selectKeyframesIn(graphics::Rect rect) { (void)rect; }
};

}  // namespace pemlark
