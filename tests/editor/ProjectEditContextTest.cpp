// The project edit context: its initial values and how opening clips changes the edit stack.
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/history/HistoryManager.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pemlark {
namespace {

// Checks the context's starting state and the list of opened clips that enterClip rewrites. Clips
// enter the stack at frame 1, one more enters at frame 9, and the stack is flattened to text, so a
// single string shows which items stayed, which went and which were updated.
EditStackItem editStackItem(const char* clip, int64_t frame) {
    EditStackItem item;
    item.clipHandle.id = GUID(clip);
    item.lastOpenedFrame = frame;
    return item;
}

// "A1,B1" for the stack: clip and last opened frame of each item.
std::string editStackText(const std::vector<EditStackItem>& stack) {
    std::string out;
    for (const EditStackItem& item : stack) {
        if (!out.empty()) out += ",";
        out += item.clipHandle.id.text() + std::to_string(item.lastOpenedFrame);
    }
    return out;
}

TEST(ProjectEditContext, StartsEmptyWithSavingEnabled) {
    // The history gets null arguments and an expired delegate, which is enough here because the
    // test only compares its pointer.
    auto history = std::make_shared<HistoryManager>(nullptr, nullptr, std::weak_ptr<HistoryManagerDelegate>());
    const ProjectEditContext context(history);
    EXPECT_EQ(context.history, history);
    EXPECT_TRUE(context.editingClips.empty());
    EXPECT_FALSE(context.currentEditor.lock());
    EXPECT_TRUE(context.savingEnabled);
    EXPECT_TRUE(context.clipboard.isEmpty());
    EXPECT_FALSE(context.clipboard.isStashed);
    EXPECT_EQ(context.lastPasteboardChangeCount, 0);
}

TEST(ProjectEditContext, OpeningClipsChangesTheEditStack) {
    struct Case {
        const char* name;
        const char* clip;
        bool pushOnStack;
        const char* expected;
    };
    const Case cases[] = {
        {"a new clip through the stack is appended", "D", true, "A1,B1,C1,D9"},
        {"an entered clip through the stack is updated, the rest dropped", "A", true, "A9"},
        {"a clip in the middle keeps what is before it", "B", true, "A1,B9"},
        {"the clip being edited is updated in place", "C", true, "A1,B1,C9"},
        {"without the stack the stack is that clip alone", "D", false, "D9"},
        {"also for a clip of the stack", "B", false, "B9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EditStackItem> stack;
        for (const char* clip : {"A", "B", "C"}) enterClip(stack, editStackItem(clip, 1), true);
        ASSERT_EQ(editStackText(stack), "A1,B1,C1");
        // Frame 9 against the starting 1 marks the touched item. Entering "B" through the stack
        // finds it second, drops C1 behind it and refreshes its frame, giving "A1,B9"; with
        // pushOnStack false the same clip leaves just "B9".
        enterClip(stack, editStackItem(c.clip, 9), c.pushOnStack);
        EXPECT_EQ(editStackText(stack), c.expected);
    }
    // With nothing to search or drop, entering a clip makes it the sole item.
    std::vector<EditStackItem> empty;
    enterClip(empty, editStackItem("A", 3), true);
    EXPECT_EQ(editStackText(empty), "A3");
}

}  // namespace
}  // namespace pemlark
