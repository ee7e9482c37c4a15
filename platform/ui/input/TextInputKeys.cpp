/*
 * Turns a key press into an edit or a selection change on a text input, asking the input itself
 * for each position and range. A key is sorted into select-all, a deletion or a move, and a false
 * result hands it back to the caller. A move reads the current selection, decides which end stays
 * and which travels, and writes one new selection. The anchor is the state kept between keys, and
 * it counts only while the selection still has the ends it was stored with.
 */
#include "platform/ui/input/TextInputKeys.hpp"

#include <compare>
#include <string>

namespace pemlark::ui {

namespace {

// Asks the input for the order: two position objects may stand for one place, and comparing
// pointers would miss that.
bool samePosition(TextInput& input, const TextPosition& a, const TextPosition& b) {
    return input.compare(a, b) == std::strong_ordering::equal;
}

}  // namespace

bool TextInputKeys::handle(TextInput& input, const Key& key) {
    const uint32_t mods = key.modifierFlags & KEY_MODIFIER_COMMAND_MASK;
    const bool shift = (mods & KEY_MODIFIER_SHIFT) != 0;
    // Shift is split off so that it never keeps a key from matching: with the command modifier,
    // "A" selects all just as "a" does.
    const uint32_t others = mods & ~uint32_t(KEY_MODIFIER_SHIFT);
    const std::string& k = key.charactersIgnoringModifiers;
    const bool composing = input.markedTextRange() != nullptr;
    if (others == KEY_MODIFIER_COMMAND && (k == "a" || k == "A")) {
        if (!composing) {
            // Anchored at the start: the caret goes there first, then the selection reaches the end.
            const std::shared_ptr<TextPosition> start = input.beginningOfDocument(), end = input.endOfDocument();
            input.setSelectedTextRange(input.textRange(*start, *start));
            const std::shared_ptr<TextRange> all = input.textRange(*start, *end);
            input.setSelectedTextRange(all);
            if (all && !all->isEmpty()) mExtended = Extended{start, all->start(), all->end()};
            else mExtended.reset();
        }
        return true;
    }
    // Alt alone passes; the command modifier, with or without Alt, leaves the key to others.
    if (others != 0 && others != KEY_MODIFIER_ALTERNATE) return false;
    if (key.keyCode == KEYBOARD_BACKSPACE || k == "\b") {
        if (!composing) input.deleteBackward();
        return true;
    }
    if (k == KEY_INPUT_DELETE) {
        if (!composing) deleteForward(input);
        return true;
    }
    std::optional<Move> m;
    if (k == KEY_INPUT_LEFT_ARROW) m = Move::left;
    else if (k == KEY_INPUT_RIGHT_ARROW) m = Move::right;
    else if (k == KEY_INPUT_UP_ARROW) m = Move::up;
    else if (k == KEY_INPUT_DOWN_ARROW) m = Move::down;
    else if (k == KEY_INPUT_HOME) m = Move::lineStart;
    else if (k == KEY_INPUT_END) m = Move::lineEnd;
    if (!m) return false;
    if (!composing) move(input, *m, shift);
    return true;
}

void TextInputKeys::move(TextInput& input, Move m, bool extend) {
    const std::shared_ptr<TextRange> selection = input.selectedTextRange();
    if (!selection) return;
    const std::shared_ptr<TextPosition> start = selection->start(), end = selection->end();
    if (!start || !end) return;
    // The anchor: the one the keys kept, else the adopter's, else the start.
    std::shared_ptr<TextPosition> anchor = start;
    // Both ends must match, as a selection changed by other means since the last key makes the
    // kept anchor stale.
    if (mExtended && samePosition(input, *start, *mExtended->start) && samePosition(input, *end, *mExtended->end))
        anchor = mExtended->anchor;
    else if (const std::shared_ptr<TextPosition> own = input.selectionAnchor(); own && samePosition(input, *own, *end))
        anchor = end;
    // The end that is not the anchor travels. With the anchor at 5 and the selection 3 to 5, the
    // anchor is not the start, so 3 moves and Shift+Right shrinks the selection to 4 to 5.
    const std::shared_ptr<TextPosition> moving = samePosition(input, *anchor, *start) ? end : start;

    using D = TextLayoutDirection;
    std::shared_ptr<TextPosition> to;
    switch (m) {
    case Move::left:
    case Move::right: {
        const D d = m == Move::left ? D::left : D::right;
        if (!extend && !selection->isEmpty()) to = input.positionWithin(*selection, d);
        else to = input.position(*moving, d, 1);
        if (!to) to = moving;
        break;
    }
    case Move::up:
        to = input.position(*moving, D::up, 1);
        if (!to) to = input.beginningOfDocument();
        break;
    case Move::down:
        to = input.position(*moving, D::down, 1);
        if (!to) to = input.endOfDocument();
        break;
    case Move::lineStart:
    case Move::lineEnd: {
        const std::shared_ptr<TextRange> line = input.tokenizer().rangeEnclosingPosition(*moving, TextGranularity::line);
        if (!line) {
            to = moving;
            break;
        }
        // The start of a line of right-to-left text is its right end.
        const bool rightToLeft = input.baseWritingDirection(*moving, TextStorageDirection::forward) == WritingDirection::rightToLeft;
        // Home gives left and End right in left-to-right text; right-to-left text swaps them.
        to = input.positionWithin(*line, (m == Move::lineStart) != rightToLeft ? D::left : D::right);
        break;
    }
    }
    if (!to) return;
    if (!extend) {
        mExtended.reset();
        input.setSelectedTextRange(input.textRange(*to, *to));
        return;
    }
    // The position may lie before the anchor, so the range's own start and end are stored below,
    // not the two arguments; the next key compares against those.
    const std::shared_ptr<TextRange> next = input.textRange(*anchor, *to);
    if (!next) return;
    input.setSelectedTextRange(next);
    if (next->isEmpty()) mExtended.reset();
    else mExtended = Extended{anchor, next->start(), next->end()};
}

void TextInputKeys::deleteForward(TextInput& input) {
    const std::shared_ptr<TextRange> selection = input.selectedTextRange();
    if (!selection) return;
    std::shared_ptr<TextRange> doomed = selection;
    if (selection->isEmpty()) {
        const std::shared_ptr<TextPosition> caret = selection->start();
        const std::shared_ptr<TextPosition> next =
            caret ? input.tokenizer().positionFromPosition(*caret, TextGranularity::character, TextStorageDirection::forward)
                  : nullptr;
        // With no character after the caret there is nothing to delete.
        if (!next) return;
        doomed = input.textRange(*caret, *next);
    }
    if (doomed) input.replace(*doomed, "");
}

void TextInputKeys::deleteSelectionOrNextCharacter(TextInput& input) {
    if (!input.markedTextRange()) deleteForward(input);
}

}  // namespace pemlark::ui
