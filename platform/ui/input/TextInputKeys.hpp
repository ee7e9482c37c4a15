#pragma once
// The desktop's editing keys on any text input, through its protocol alone, so that the text
// fields and views and every other adopter take them alike: Left and Right by character (a
// selection collapses to its end on that side), Up and Down by line (past the first or last
// line to the text's start or end), Home and End to the ends of the caret's line of the layout
// (the tokenizer's line), Shift with any of them extending the selection from its anchor,
// Backspace and Delete by character or the selection, Ctrl+A the whole text; Alt changes
// nothing. Each edit is one protocol edit, so one undo step. While the input method composes,
// the keys are its own: taken, nothing changes. The adopter owns one. Main thread only.
#include "platform/ui/core/Responder.hpp"
#include "platform/ui/input/TextInput.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace pemlark::ui {

class TextInputKeys {
public:
    // Whether the key is an editing key: taken, even when it changed nothing. Others go on.
    bool handle(TextInput& input, const Key& key);
    // Delete's edit for a door other than the key (the Edit menu's Delete): the selection, else
    // the character after the caret; nothing while the input method composes.
    void deleteSelectionOrNextCharacter(TextInput& input);

private:
    enum class Move : uint8_t { left, right, up, down, lineStart, lineEnd };
    void move(TextInput& input, Move move, bool extend);
    void deleteForward(TextInput& input);

    // The selection the keys extended last and the end they kept; the anchor while the
    // selection is still that one.
    struct Extended {
        std::shared_ptr<TextPosition> anchor, start, end;
    };
    std::optional<Extended> mExtended;
};

}  // namespace pemlark::ui
