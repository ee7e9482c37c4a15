#pragma once
// The undo history cut short where it holds pixels that could not be written out of memory (the
// history's folder full or refusing writes): the steps that need such a texture go, with every
// step beyond them, so that what remains undoes and redoes in order and the memory they held is
// given back. The project's own files are not the history's: a save does not wait for these.
// Main thread only.
#include "engine/core/Forward.hpp"
#include "platform/foundation/Result.hpp"

#include <cstddef>
#include <optional>

namespace pemlark {

class HistoryManager;

struct HistoryCut {
    size_t undoSteps = 0;  // taken from the oldest end of the undo stack
    size_t redoSteps = 0;  // taken from the far end of the redo stack
    Error why;             // the failed write of the first texture found
};

// Takes out the oldest undo steps up to the newest one holding a history texture whose last
// write failed, and the redo steps from the farthest up to the nearest such one; none when no
// step holds one.
std::optional<HistoryCut> cutShortAtUnwrittenTextures(HistoryManager& history, const ResourceManager& resources);

}  // namespace pemlark
