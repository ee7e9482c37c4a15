/*
 * Supplies the parts of text input that need only the protocol: the caret's window rectangle, a
 * tokenizer over UTF-16 offsets, and the conversion of code-point ranges to code units. The
 * tokenizer keeps no text: a lookup reads the adopter's whole text and converts it to UTF-16, so
 * its cost grows with the text and its offsets hold only until the text changes. Lines come from
 * the adopter's layout first, characters from grapheme boundaries.
 */
#include "platform/ui/input/TextInput.hpp"

#include "platform/foundation/Graphemes.hpp"
#include "platform/ui/core/View.hpp"

#include <algorithm>

namespace pemlark::ui {

std::optional<graphics::Rect> TextInput::caretRectInWindow() {
    View* view = textInputView();
    if (view == nullptr) return std::nullopt;
    const std::shared_ptr<TextRange> selection = selectedTextRange();
    if (selection == nullptr) return std::nullopt;
    const std::shared_ptr<TextPosition> end = selection->end();
    if (end == nullptr) return std::nullopt;
    // caretRect answers in the text input view's coordinates; converting to a null view gives
    // window points.
    return view->convertToView(caretRect(*end), nullptr);
}

namespace {

// The length in bytes of the UTF-8 sequence that starts with the byte (1 for a stray byte) and
// the code units it takes in UTF-16.
struct Step {
    size_t bytes;
    int64_t units;
};

Step stepAt(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 1;
    if (lead >= 0xF0 && lead < 0xF8) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    // A sequence cut off by the end of the text, or with a wrong continuation byte, counts as one
    // stray byte, so a walk moves on by at least one byte and does not read past the end.
    if (at + length > text.size()) length = 1;
    for (size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
            length = 1;
            break;
        }
    }
    // Four bytes encode a code point above U+FFFF, which UTF-16 writes as a surrogate pair.
    return {length, length == 4 ? 2 : 1};
}

}  // namespace

namespace {

// The adopter's whole text in code units.
std::u16string wholeText(TextInput& input) {
    const std::shared_ptr<TextRange> all = input.textRange(*input.beginningOfDocument(), *input.endOfDocument());
    const std::optional<std::string> text = all ? input.textInRange(*all) : std::nullopt;
    return text ? utf16FromUtf8(*text) : std::u16string();
}

// The text between the line separators round i.
std::shared_ptr<TextRange> textLineAround(std::u16string_view text, int64_t i) {
    // The separators stay outside the range: in "ab\ncd" offset 2 gives [0, 2) and offset 3 gives
    // [3, 5).
    const auto separator = [](char16_t c) { return c == u'\n' || c == u'\r'; };
    int64_t start = i, end = i;
    while (start > 0 && !separator(text[size_t(start - 1)])) --start;
    while (end < int64_t(text.size()) && !separator(text[size_t(end)])) ++end;
    return TextOffsetRange::make(start, end);
}

}  // namespace

std::shared_ptr<TextRange> TextInputStringTokenizer::rangeEnclosingPosition(const TextPosition& position,
                                                                            TextGranularity granularity) {
    const auto* p = dynamic_cast<const TextOffsetPosition*>(&position);
    if (!p) return nullptr;
    const std::u16string text = wholeText(*mInput);
    if (p->offset < 0 || p->offset > int64_t(text.size())) return nullptr;
    if (granularity == TextGranularity::line) {
        if (std::shared_ptr<TextRange> line = mInput->layoutLineRange(position)) return line;
        return textLineAround(text, p->offset);
    }
    const std::vector<size_t> bounds = graphemeBoundaries(text);
    // The first boundary past the offset ends the character, so an offset on a boundary takes the
    // character after it. With boundaries 0, 2, 3, offsets 0 and 1 both give [0, 2), and 3 gives
    // none.
    const auto after = std::upper_bound(bounds.begin(), bounds.end(), size_t(p->offset));
    if (after == bounds.end()) return nullptr;
    return TextOffsetRange::make(int64_t(*std::prev(after)), int64_t(*after));
}

std::shared_ptr<TextPosition> TextInputStringTokenizer::positionFromPosition(const TextPosition& position,
                                                                             TextGranularity toBoundary,
                                                                             TextStorageDirection direction) {
    const auto* p = dynamic_cast<const TextOffsetPosition*>(&position);
    if (!p) return nullptr;
    const std::u16string text = wholeText(*mInput);
    const bool forward = direction == TextStorageDirection::forward;
    if (p->offset < 0 || p->offset > int64_t(text.size())) return nullptr;
    // The searches below dereference without a check: they rely on this exit, and on the
    // boundaries holding 0 and the text's length, to have a boundary left in the direction.
    if (forward ? p->offset == int64_t(text.size()) : p->offset == 0) return nullptr;
    if (toBoundary == TextGranularity::line) {
        // The far end of the position's own line.
        const std::shared_ptr<TextRange> line = rangeEnclosingPosition(position, toBoundary);
        const auto* r = line ? dynamic_cast<const TextOffsetRange*>(line.get()) : nullptr;
        const int64_t to = r ? (forward ? r->upper : r->lower) : p->offset;
        return to == p->offset ? nullptr : TextOffsetPosition::make(to);
    }
    const std::vector<size_t> bounds = graphemeBoundaries(text);
    if (forward) return TextOffsetPosition::make(int64_t(*std::upper_bound(bounds.begin(), bounds.end(), size_t(p->offset))));
    return TextOffsetPosition::make(int64_t(*std::prev(std::lower_bound(bounds.begin(), bounds.end(), size_t(p->offset)))));
}

// Walks the code points once, counting code units alongside. For "a😀b", start 1 and length 1 give
// {1, 2}, as the emoji takes two units; start 5 lies past the end and gives {4, 0}.
Utf16Range utf16RangeOfCodePoints(std::string_view utf8, int64_t start, int64_t length) {
    start = std::max<int64_t>(start, 0);
    length = std::max<int64_t>(length, 0);
    int64_t point = 0, units = 0;
    int64_t lower = -1, upper = -1;
    for (size_t at = 0; at <= utf8.size();) {
        if (point == start && lower < 0) lower = units;
        if (point == start + length) {
            upper = units;
            break;
        }
        if (at == utf8.size()) break;
        const Step step = stepAt(utf8, at);
        at += step.bytes;
        units += step.units;
        ++point;
    }
    if (lower < 0) lower = units;
    if (upper < 0) upper = units;
    return {lower, std::max<int64_t>(upper - lower, 0)};
}

}  // namespace pemlark::ui
