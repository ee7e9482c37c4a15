/*
 * Merging keeps oldSelection and replaces newSelection: A to B followed by B to C becomes A to C.
 */
#include "engine/tools/selection/SelectionEditAction.hpp"

#include "platform/foundation/Fatal.hpp"

namespace pemlark {

bool SelectionEditAction::merge(UndoableAction& next) {
    auto* later = dynamic_cast<SelectionEditAction*>(&next);
    if (!later) fatalError("SelectionEditAction::merge: a record of type 8 of another class");
    newSelection = later->newSelection;
    return true;
}

}  // namespace pemlark
