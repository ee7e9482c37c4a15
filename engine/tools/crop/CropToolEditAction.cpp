/*
 * Lets a whole run of rectangle changes undo as one step by folding each later record into the
 * first.
 */
#include "engine/tools/crop/CropToolEditAction.hpp"

#include "platform/foundation/Fatal.hpp"

namespace pemlark {

bool CropToolEditAction::merge(UndoableAction& next) {
    auto* later = dynamic_cast<CropToolEditAction*>(&next);
    if (!later) fatalError("CropToolEditAction::merge: a record of type 10 of another class");
    // oldCrop stays, so undo returns to the rectangle before the first change.
    newCrop = later->newCrop;
    return true;
}

}  // namespace pemlark
