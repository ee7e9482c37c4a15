#include "platform/ui/input/TextInput.hpp"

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
    if (at + length > text.size()) length = 1;
    for (size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
            length = 1;
            break;
        }
    }
    return {length, length == 4 ? 2 : 1};
}

}  // namespace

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
