#pragma once
// The editing state of one text layer's text while it is edited on the canvas: caret or
// selection, the provisional input-method range and their highlights, and the callbacks that
// redraw, store a changed text and follow selection changes. TextEdit computes edits on a text
// and hands the new text to commitEdit; it never changes the layer itself. Positions are UTF-16
// code-unit indices; edits act on whole characters. Main thread.
#include "engine/foundation/Rect.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pemlark {

struct IndexRange {
    int64_t lower = 0;
    int64_t upper = 0;  // exclusive
    [[nodiscard]] bool isEmpty() const { return upper <= lower; }
    bool operator==(const IndexRange&) const = default;
};

class TextEditingContext {
public:
    struct Selection {
        int64_t startIndex = 0;
        int64_t endIndex = 0;  // startIndex for a caret
        std::optional<int64_t> tempCaretIndex;
        std::pair<float, float> startPoint{0, 0};
        std::pair<float, float> endPoint{0, 0};
        std::optional<std::vector<Rect>> selectionHighlightRects;

        static Selection caret(int64_t index) { return {index, index}; }
        [[nodiscard]] bool isCaret() const { return startIndex == endIndex; }
        bool operator==(const Selection&) const = default;
    };

    TextEditingContext() = default;
    TextEditingContext(const TextEditingContext&) = delete;
    TextEditingContext& operator=(const TextEditingContext&) = delete;

    [[nodiscard]] const Selection& selection() const { return mSelection; }
    // willChangeSelection always; setNeedsRender then didChangeSelection when the value changed.
    void setSelection(Selection selection);
    // The caret's index; none for a range.
    [[nodiscard]] std::optional<int64_t> caretIndex() const;
    // A caret at the index, affinity cleared; none does nothing.
    void setCaretIndex(std::optional<int64_t> index);
    [[nodiscard]] const std::optional<IndexRange>& markedRange() const { return mMarkedRange; }
    // None also clears the marked text's highlights.
    void setMarkedRange(std::optional<IndexRange> range);

    // A caret at the selection's end.
    void resetSelection();
    // A caret clamped into the text; a range is left alone.
    void clampCaretIndex(std::string_view text);

    std::optional<int64_t> affinity;
    std::optional<std::vector<Rect>> markedRangeHighlights;
    std::function<void()> setNeedsRender;
    std::function<void(const std::string&)> commitEdit;
    // While commitEdit runs: the selection the edit started from (the selection is already the
    // one it leaves), unless the caller set one before the edit; none otherwise.
    std::optional<IndexRange> selectionBeforeEdit;
    std::function<void()> willChangeSelection;
    std::function<void()> didChangeSelection;

private:
    Selection mSelection;
    std::optional<IndexRange> mMarkedRange;
};

// Edits of a text through its editing context: the text passed in is never changed in place,
// and commitEdit hears the new text only when an edit changed it.
class TextEdit {
public:
    TextEdit() = delete;

    // The selected text onto the general pasteboard (the whole text when an end falls inside a
    // character); nothing for a caret.
    static void copy(std::string_view text, TextEditingContext& context);
    static void cut(std::string_view text, TextEditingContext& context);
    static void paste(std::string_view text, TextEditingContext& context);
    // Replaces the selection, or the marked text, by newText.
    static void insert(std::string_view newText, std::string_view text, TextEditingContext& context);
    // Backspace: the selection or marked text, else the character before the caret.
    static void deleteSingleGraphemeOrSelection(std::string_view text, TextEditingContext& context);
};

}  // namespace pemlark
