#pragma once
// The editing that text fields and text views share: the text (UTF-16 inside, UTF-8 outside),
// the selection and its anchor, the input method's marked text, undo and redo, the clipboard,
// the keys (the editing keys every text input takes, TextInputKeys; Return; Ctrl+C, X, V, Z and
// Shift+Z) and the pointer (a press places the caret, a drag selects, with Shift held it
// extends). It adopts the text-input protocol with positions and ranges of
// code units, moving by characters (grapheme clusters). The caret blinks while the text is
// edited and stops blinking (staying shown) ten seconds after the last key or move. A view
// adopts it beside its own base class and gives it its lines. Main thread only.
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/core/Color.hpp"
#include "platform/ui/core/Responder.hpp"
#include "platform/ui/input/TextInput.hpp"
#include "platform/ui/input/TextInputKeys.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::graphics {
class BitmapContext;
}
namespace pemlark::text {
class PlatformFont;
class TypesetLine;
}  // namespace pemlark::text

namespace pemlark::ui {

class Timer;
enum class TextAlignment : uint8_t;

class EditableText : public TextInput {
public:
    // Seconds between blinks, and after which the caret stops blinking.
    static constexpr double CARET_BLINK_INTERVAL = 0.5;
    static constexpr double CARET_BLINK_LIMIT = 10;
    static constexpr double CARET_WIDTH = 2;

    EditableText();
    ~EditableText() override;

    // The text as UTF-8. Setting it is the program's change: no delegate asks, no events, the
    // selection goes to the end, marked text and the undo history go.
    [[nodiscard]] std::string text() const;
    void setText(std::string_view text);
    [[nodiscard]] const std::u16string& utf16Text() const { return mText; }
    // The selection in code units (the caret when empty), and the marked text's range.
    [[nodiscard]] Utf16Range selectedRange() const;
    void setSelectedRange(Utf16Range range);
    [[nodiscard]] std::optional<Utf16Range> markedRange() const { return mMarked; }
    [[nodiscard]] std::string selectedText() const;

    // Whether keys and the input method change the text (else it can still be selected).
    [[nodiscard]] bool isEditable() const { return mEditable; }
    void setEditable(bool editable) { mEditable = editable; }
    // Whether the text is being edited (its view is first responder).
    [[nodiscard]] bool isEditingText() const { return mEditing; }

    // The edits a user makes, through the delegate's consent.
    void selectAll();
    void copy();
    void cut();
    void paste();
    // Delete's edit: the selection, else the character after the caret.
    void deleteForward();
    void undo();
    void redo();
    [[nodiscard]] bool canUndo() const { return !mUndo.empty(); }
    [[nodiscard]] bool canRedo() const { return !mRedo.empty(); }
    // A key press while edited; true when the editing took it (typed characters are taken and
    // wait for the input method's text).
    bool handleEditingKey(const Key& key);
    // The pointer in the text input view: a press places the caret (or extends the selection),
    // a drag extends from where the press was.
    void pressAt(graphics::Point point, bool extend);
    void dragTo(graphics::Point point);
    // The caret is drawn now (blinking, while edited).
    [[nodiscard]] bool isCaretShown() const { return mEditing && mCaretOn; }
    [[nodiscard]] bool isCaretBlinking() const;

    // The text-input protocol.
    [[nodiscard]] bool hasText() override { return !mText.empty(); }
    void insertText(std::string_view text) override;
    void deleteBackward() override;
    [[nodiscard]] std::optional<std::string> textInRange(const TextRange& range) override;
    void replace(const TextRange& range, std::string_view text) override;
    [[nodiscard]] std::shared_ptr<TextRange> selectedTextRange() override;
    void setSelectedTextRange(const std::shared_ptr<TextRange>& range) override;
    [[nodiscard]] std::shared_ptr<TextRange> markedTextRange() override;
    void setMarkedText(std::optional<std::string_view> text, Utf16Range selectedRange) override;
    void unmarkText() override;
    [[nodiscard]] std::shared_ptr<TextPosition> beginningOfDocument() override;
    [[nodiscard]] std::shared_ptr<TextPosition> endOfDocument() override;
    [[nodiscard]] std::shared_ptr<TextRange> textRange(const TextPosition& from, const TextPosition& to) override;
    [[nodiscard]] std::shared_ptr<TextPosition> position(const TextPosition& from, int64_t offset) override;
    [[nodiscard]] std::shared_ptr<TextPosition> position(const TextPosition& from, TextLayoutDirection direction,
                                                         int64_t offset) override;
    [[nodiscard]] std::strong_ordering compare(const TextPosition& a, const TextPosition& b) override;
    [[nodiscard]] int64_t offset(const TextPosition& from, const TextPosition& to) override;
    [[nodiscard]] std::shared_ptr<TextPosition> positionWithin(const TextRange& range, TextLayoutDirection farthestIn) override;
    [[nodiscard]] std::shared_ptr<TextRange> characterRangeByExtending(const TextPosition& position,
                                                                       TextLayoutDirection direction) override;
    [[nodiscard]] WritingDirection baseWritingDirection(const TextPosition& position, TextStorageDirection direction) override;
    void setBaseWritingDirection(WritingDirection direction, const TextRange& range) override;
    [[nodiscard]] graphics::Rect firstRect(const TextRange& range) override;
    [[nodiscard]] graphics::Rect caretRect(const TextPosition& position) override;
    [[nodiscard]] std::vector<TextSelectionRect> selectionRects(const TextRange& range) override;
    [[nodiscard]] std::shared_ptr<TextPosition> closestPosition(graphics::Point point) override;
    [[nodiscard]] std::shared_ptr<TextPosition> closestPosition(graphics::Point point, const TextRange& within) override;
    [[nodiscard]] std::shared_ptr<TextRange> characterRange(graphics::Point point) override;
    [[nodiscard]] TextInputTokenizer& tokenizer() override { return mTokenizer; }
    [[nodiscard]] std::shared_ptr<TextRange> layoutLineRange(const TextPosition& position) override;
    [[nodiscard]] std::shared_ptr<TextPosition> selectionAnchor() override { return TextOffsetPosition::make(mAnchor); }

    // One laid-out line, in the text input view's coordinates.
    struct Line {
        int64_t start = 0, end = 0;  // code units, the line's separator excluded
        double x = 0;                // where the line's text starts
        double top = 0, height = 0;
        double baseline = 0;
        std::shared_ptr<const text::TypesetLine> typeset;
        std::shared_ptr<const text::PlatformFont> font;  // what typeset is set in
    };

protected:
    // The adopter's lines for the text now.
    [[nodiscard]] virtual std::vector<Line> editableLines() = 0;
    [[nodiscard]] virtual bool isMultiline() const = 0;
    // Asked before a user's edit replaces the range; false refuses it.
    [[nodiscard]] virtual bool shouldChangeText(Utf16Range range, std::string_view replacement) {
        (void)range, (void)replacement;
        return true;
    }
    // After the text changed by a user's edit or the input method (not setText).
    virtual void textDidChangeByEditing() {}
    virtual void selectionDidChangeByEditing() {}
    // The adopter redraws (and lays out) what shows the text.
    virtual void editableNeedsDisplay() = 0;
    // Return in a single-line text.
    virtual void returnPressed() {}

    // The Edit menu's standard actions on this text while it is edited (none for others): the
    // handler keeps to the owner's life.
    [[nodiscard]] Responder::ActionHandler editingHandler(std::string_view action, std::weak_ptr<View> owner);
    // Editing starts or ends with the adopter's first responder status.
    void beginEditingText();
    void endEditingText();
    // A key or move: the caret shows and blinks again for CARET_BLINK_LIMIT seconds.
    void noteActivity();

    // Lines of the text in the font and colour: wrapped at width when positive (else only at line
    // separators), one line height apart from top, aligned in [left, left + alignWidth).
    [[nodiscard]] std::vector<Line> layOutLines(const std::shared_ptr<const text::PlatformFont>& font, double wrapWidth,
                                                double left, double alignWidth, double top, TextAlignment alignment,
                                                graphics::Color color);
    // Draws the selection (while edited), the lines, the marked text's underline in the text
    // colour and the caret, the colours resolved by the caller.
    void drawEditable(graphics::BitmapContext& context, const std::vector<Line>& lines, graphics::Color textColor,
                      graphics::Color selectionColor, graphics::Color caretColor);

private:
    struct Snapshot {
        std::u16string text;
        int64_t anchor, caret;
    };
    // Replaces the range by a user's edit, through the delegate; false when refused.
    bool edit(Utf16Range range, std::u16string_view replacement, bool coalesce);
    // Undo or redo: the text of from's last snapshot, the present one onto to.
    void restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to);
    void setSelection(int64_t anchor, int64_t caret, bool byUser);
    [[nodiscard]] int64_t clampIndex(int64_t i) const;
    [[nodiscard]] int64_t nextBoundary(int64_t i) const;
    [[nodiscard]] int64_t previousBoundary(int64_t i) const;
    [[nodiscard]] static size_t lineIndexOf(const std::vector<Line>& lines, int64_t i);
    [[nodiscard]] int64_t verticalMove(int64_t i, int lines);
    [[nodiscard]] int64_t indexAt(graphics::Point p);
    [[nodiscard]] graphics::Rect caretRectAt(int64_t index);
    void changed();
    void restartBlink();
    void stopBlink();

    std::u16string mText;
    int64_t mAnchor = 0, mCaret = 0;
    std::optional<Utf16Range> mMarked;
    std::optional<Snapshot> mBeforeMarked;
    std::vector<Snapshot> mUndo, mRedo;
    bool mCoalescing = false;
    bool mEditable = true;
    bool mEditing = false;
    bool mCaretOn = true;
    double mLastActivity = 0;
    std::shared_ptr<Timer> mBlink;
    std::vector<size_t> mBoundaries;  // grapheme boundaries of mText
    int64_t mPressAnchor = 0;
    TextInputStringTokenizer mTokenizer;
    TextInputKeys mKeys;
    bool mKeying = false;  // the keys are moving the selection: the user's move
};

}  // namespace pemlark::ui
