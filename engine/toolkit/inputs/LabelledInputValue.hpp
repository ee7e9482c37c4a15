#pragma once
// What a labelled input field shows and commits, apart from its views: the owner's value read
// through getValue (the type's default without one) and shown by the value format (the type's
// default format without one); typed text read by the format, else by the type's own reading
// (an integer field's is readTypedInteger: spaces trimmed, fractions rounded, any number clamped
// into the field's range), and handed to onValueChanged. An edit that ends with the text it
// began with commits nothing, so clicking into a field and out again never writes a rounded
// value back. Main thread only.
#include "engine/foundation/DefaultableType.hpp"
#include "engine/foundation/StringInitializable.hpp"
#include "engine/toolkit/inputs/InputRange.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

template <class T>
concept LabelledInputValueType = DefaultFormattable<T> && DefaultableType<T> && StringParseable<T>;

template <LabelledInputValueType T>
class LabelledInputValue {
public:
    std::function<T()> getValue;
    std::function<void(const T&)> onValueChanged;
    std::shared_ptr<ValueFormat<T>> valueFormat;
    // Integer fields: every value read, by the format too, is clamped into it.
    InputRange<T> range;

    [[nodiscard]] T value() const { return getValue ? getValue() : defaultValue<T>(); }
    // The text of the current value.
    [[nodiscard]] std::string shownText() const {
        return (valueFormat ? *valueFormat : *defaultStringFormat<T>()).format(value());
    }
    // The text the field holds as editing begins.
    void editingBegan(std::string text) { mTextAtBegin = std::move(text); }
    // Editing ended with text: reads it (unless it is the text editing began with) and hands an
    // accepted value to the owner. Returns the text the field shows then: the owner's value
    // again, so a rejected text reverts and an accepted one shows in its canonical form.
    std::string commit(std::string_view text) {
        const bool unchanged = mTextAtBegin && *mTextAtBegin == text;
        mTextAtBegin.reset();
        if (!unchanged) {
            std::optional<T> read = valueFormat ? valueFormat->parse(text) : std::nullopt;
            if constexpr (std::same_as<T, int64_t>) {
                read = read ? range.clamped(*read) : readTypedInteger(text, range);
            } else if (!read) {
                read = parseFromString<T>(text);
            }
            if (read && onValueChanged) onValueChanged(*read);
        }
        return shownText();
    }

private:
    std::optional<std::string> mTextAtBegin;
};

}  // namespace pemlark
