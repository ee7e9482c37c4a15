#pragma once
// The text-input protocol a responder adopts to take typed and composed text: keys insert and
// delete; an input method's composition is marked text with a selection inside it; positions
// and ranges are objects of the adopter's own classes (the ones here count UTF-16 code units);
// the caret's and a range's first rectangles tell the input method where to show its window.
// While an adopter is the window's first responder the windowing system's text input is on,
// its caret rectangle the input rectangle. There is no on-screen keyboard: keyboard types are
// hints only and no keyboard appears. Main thread only.
#include "platform/graphics/Geometry.hpp"

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::ui {

class View;
class TextInput;

// A place in the text; adopters subclass it.
class TextPosition {
public:
    virtual ~TextPosition() = default;
};

// A range of the text between two positions; adopters subclass it.
class TextRange {
public:
    virtual ~TextRange() = default;
    [[nodiscard]] virtual std::shared_ptr<TextPosition> start() const = 0;
    [[nodiscard]] virtual std::shared_ptr<TextPosition> end() const = 0;
    [[nodiscard]] virtual bool isEmpty() const = 0;
};

// Positions and ranges as UTF-16 offsets, for adopters that count the text that way.
class TextOffsetPosition final : public TextPosition {
public:
    explicit TextOffsetPosition(int64_t offset) : offset(offset) {}
    static std::shared_ptr<TextOffsetPosition> make(int64_t offset) { return std::make_shared<TextOffsetPosition>(offset); }
    const int64_t offset;
};

class TextOffsetRange final : public TextRange {
public:
    TextOffsetRange(int64_t lower, int64_t upper) : lower(lower), upper(upper) {}
    static std::shared_ptr<TextOffsetRange> make(int64_t lower, int64_t upper) {
        return std::make_shared<TextOffsetRange>(lower, upper);
    }
    [[nodiscard]] std::shared_ptr<TextPosition> start() const override { return TextOffsetPosition::make(lower); }
    [[nodiscard]] std::shared_ptr<TextPosition> end() const override { return TextOffsetPosition::make(upper); }
    [[nodiscard]] bool isEmpty() const override { return lower == upper; }
    const int64_t lower, upper;
};

// A range of code units (the platform's selected range inside marked text).
struct Utf16Range {
    int64_t location = 0;
    int64_t length = 0;
    bool operator==(const Utf16Range&) const = default;
};

enum class TextLayoutDirection : int64_t { right = 2, left = 3, up = 4, down = 5 };
enum class TextStorageDirection : int64_t { forward = 0, backward = 1 };
enum class WritingDirection : int64_t { natural = -1, leftToRight = 0, rightToLeft = 1 };

struct TextSelectionRect {
    graphics::Rect rect;
    WritingDirection writingDirection = WritingDirection::natural;
    bool containsStart = false;
    bool containsEnd = false;
    bool isVertical = false;
};

// Told around changes the adopter makes itself (the platform's input method listens).
class TextInputDelegate {
public:
    virtual ~TextInputDelegate() = default;
    virtual void selectionWillChange(TextInput* input) { (void)input; }
    virtual void selectionDidChange(TextInput* input) { (void)input; }
    virtual void textWillChange(TextInput* input) { (void)input; }
    virtual void textDidChange(TextInput* input) { (void)input; }
};

// The units a tokenizer finds: characters (grapheme clusters) and lines of the layout.
enum class TextGranularity : int64_t { character = 0, line = 4 };

// Finds text units around positions; the string tokenizer works on any adopter's text.
class TextInputTokenizer {
public:
    virtual ~TextInputTokenizer() = default;
    // The unit that holds the position (a character: the one after it); none outside the text
    // and after the last character.
    [[nodiscard]] virtual std::shared_ptr<TextRange> rangeEnclosingPosition(const TextPosition& position,
                                                                            TextGranularity granularity) = 0;
    // The unit's next boundary from the position in the direction (of a line: its own line's
    // end or start); none where there is none.
    [[nodiscard]] virtual std::shared_ptr<TextPosition> positionFromPosition(const TextPosition& position,
                                                                             TextGranularity toBoundary,
                                                                             TextStorageDirection direction) = 0;
};

// Over the adopter's text, read through the protocol, in offset positions (code units): a
// character is a grapheme cluster, a line the adopter's line of layout (layoutLineRange), else
// the text between two line separators.
class TextInputStringTokenizer final : public TextInputTokenizer {
public:
    explicit TextInputStringTokenizer(TextInput& input) : mInput(&input) {}
    [[nodiscard]] TextInput& textInput() const { return *mInput; }
    [[nodiscard]] std::shared_ptr<TextRange> rangeEnclosingPosition(const TextPosition& position,
                                                                    TextGranularity granularity) override;
    [[nodiscard]] std::shared_ptr<TextPosition> positionFromPosition(const TextPosition& position,
                                                                     TextGranularity toBoundary,
                                                                     TextStorageDirection direction) override;

private:
    TextInput* mInput;  // the adopter that owns the tokenizer
};

enum class KeyboardType : uint8_t { default_, asciiCapable, numbersAndPunctuation, url, numberPad, phonePad, decimalPad };

class TextInput {
public:
    virtual ~TextInput() = default;

    // Keys.
    [[nodiscard]] virtual bool hasText() = 0;
    virtual void insertText(std::string_view text) = 0;
    virtual void deleteBackward() = 0;

    // Text.
    [[nodiscard]] virtual std::optional<std::string> textInRange(const TextRange& range) = 0;
    virtual void replace(const TextRange& range, std::string_view text) = 0;

    // Selection and marked text. The selected range of marked text is in code units of the text.
    [[nodiscard]] virtual std::shared_ptr<TextRange> selectedTextRange() = 0;
    virtual void setSelectedTextRange(const std::shared_ptr<TextRange>& range) = 0;
    [[nodiscard]] virtual std::shared_ptr<TextRange> markedTextRange() = 0;
    // None removes the marked text.
    virtual void setMarkedText(std::optional<std::string_view> text, Utf16Range selectedRange) = 0;
    virtual void unmarkText() = 0;

    // Positions and ranges.
    [[nodiscard]] virtual std::shared_ptr<TextPosition> beginningOfDocument() = 0;
    [[nodiscard]] virtual std::shared_ptr<TextPosition> endOfDocument() = 0;
    [[nodiscard]] virtual std::shared_ptr<TextRange> textRange(const TextPosition& from, const TextPosition& to) = 0;
    [[nodiscard]] virtual std::shared_ptr<TextPosition> position(const TextPosition& from, int64_t offset) = 0;
    [[nodiscard]] virtual std::shared_ptr<TextPosition> position(const TextPosition& from, TextLayoutDirection direction,
                                                                 int64_t offset) = 0;
    // Ascending (less), same or descending (greater).
    [[nodiscard]] virtual std::strong_ordering compare(const TextPosition& a, const TextPosition& b) = 0;
    [[nodiscard]] virtual int64_t offset(const TextPosition& from, const TextPosition& to) = 0;
    [[nodiscard]] virtual std::shared_ptr<TextPosition> positionWithin(const TextRange& range,
                                                                       TextLayoutDirection farthestIn) = 0;
    [[nodiscard]] virtual std::shared_ptr<TextRange> characterRangeByExtending(const TextPosition& position,
                                                                               TextLayoutDirection direction) = 0;
    [[nodiscard]] virtual WritingDirection baseWritingDirection(const TextPosition& position,
                                                                TextStorageDirection direction) = 0;
    virtual void setBaseWritingDirection(WritingDirection direction, const TextRange& range) = 0;

    // Geometry, in the text input view's coordinates.
    [[nodiscard]] virtual graphics::Rect firstRect(const TextRange& range) = 0;
    [[nodiscard]] virtual graphics::Rect caretRect(const TextPosition& position) = 0;
    [[nodiscard]] virtual std::vector<TextSelectionRect> selectionRects(const TextRange& range) = 0;
    [[nodiscard]] virtual std::shared_ptr<TextPosition> closestPosition(graphics::Point point) = 0;
    [[nodiscard]] virtual std::shared_ptr<TextPosition> closestPosition(graphics::Point point, const TextRange& within) = 0;
    [[nodiscard]] virtual std::shared_ptr<TextRange> characterRange(graphics::Point point) = 0;

    // The keyboard used as a trackpad; no device here drives it.
    virtual void beginFloatingCursor(graphics::Point point) { (void)point; }
    virtual void updateFloatingCursor(graphics::Point point) { (void)point; }
    virtual void endFloatingCursor() {}

    // The view the geometry is in.
    [[nodiscard]] virtual View* textInputView() = 0;
    [[nodiscard]] virtual TextInputTokenizer& tokenizer() = 0;
    // The line of the layout that a caret at the position shows on, from its first to its last
    // caret position: the line separator that ends a line, or the character where it wraps,
    // leads to the next. None leaves the lines to the tokenizer.
    [[nodiscard]] virtual std::shared_ptr<TextRange> layoutLineRange(const TextPosition& position) {
        (void)position;
        return nullptr;
    }
    // The end of the selection that the keys keep when they extend it, the other end moving;
    // none: its start.
    [[nodiscard]] virtual std::shared_ptr<TextPosition> selectionAnchor() { return nullptr; }
    [[nodiscard]] std::shared_ptr<TextInputDelegate> inputDelegate() const { return mInputDelegate.lock(); }
    void setInputDelegate(std::weak_ptr<TextInputDelegate> delegate) { mInputDelegate = std::move(delegate); }

    // A hint for keyboards; nothing shows one here.
    [[nodiscard]] virtual KeyboardType keyboardType() const { return KeyboardType::default_; }

    // The caret's rectangle in window points: the input method's window goes there. The default
    // maps the caret of the selection's end from the text input view.
    [[nodiscard]] virtual std::optional<graphics::Rect> caretRectInWindow();

private:
    std::weak_ptr<TextInputDelegate> mInputDelegate;
};

// The code-unit range of the code points [start, start + length) of the text (the windowing
// system counts composition cursors in code points), clamped to the text.
[[nodiscard]] Utf16Range utf16RangeOfCodePoints(std::string_view utf8, int64_t start, int64_t length);

}  // namespace pemlark::ui
