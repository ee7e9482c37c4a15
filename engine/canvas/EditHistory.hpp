#pragma once
// What gestures and the canvas reach of the undo history: its edit groups. The editor's history
// manager implements it; every continuous gesture that edits the document brackets its edits in
// one group, which the history commits as one undo step. Main thread only.
#include <cstdint>
#include <memory>

namespace pemlark {

class EditHistory {
public:
    virtual ~EditHistory() = default;
    // Opens the edit group, or nests one level deeper in an open one.
    virtual void beginEdits() = 0;
    // Closes one level; the last one commits the group.
    virtual void endEdits() = 0;
    // While an edit group is open.
    [[nodiscard]] virtual bool hasCurrentEditContext() const = 0;
    // Undoes the open group's actions beyond the first keepingFirst, or all of them.
    virtual void rollbackCurrentEdits(int64_t keepingFirst, bool all) = 0;
};

// The edit group of one gesture recogniser: whether it has begun edits and the history it opens
// them in (held weakly). canGenerateHistoryEdits is a flag for the recogniser's owner; the
// recognisers themselves open groups exactly when a history is connected.
struct ContinuousGestureHistoryContext {
    bool canGenerateHistoryEdits = true;
    bool didBeginEdits = false;
    std::weak_ptr<EditHistory> history;

    // Sets the history unless one that is still alive is set.
    void connect(const std::shared_ptr<EditHistory>& newHistory) {
        if (history.expired()) history = newHistory;
    }
    // Marks the group begun and opens it in a connected history, unless begun already.
    void beginEditsIfNeeded() {
        if (didBeginEdits) return;
        didBeginEdits = true;
        if (auto h = history.lock()) h->beginEdits();
    }
    // Marks it not begun and closes it in a connected history, if begun.
    void endEditsIfBegun() {
        if (!didBeginEdits) return;
        didBeginEdits = false;
        if (auto h = history.lock()) h->endEdits();
    }
};

}  // namespace pemlark
