#pragma once
// The check of an edit's step: undone, it gives back what the state read before the edit; redone,
// what it read after.
#include "engine/editor/toolhost/EditorLayerEdits.hpp"

#include <gtest/gtest.h>

namespace pemlark::test {

template <class State, class Read>
void expectUndoRedo(Editor& editor, const State& before, Read&& read) {
    const State after = read();
    pemlark::undo(editor);
    EXPECT_EQ(read(), before) << "undone";
    pemlark::redo(editor);
    EXPECT_EQ(read(), after) << "redone";
}

}  // namespace pemlark::test
