#pragma once
// Value formats: what an input field shows for its typed value and how it reads typed text
// back. A field holds a ValueFormat of its value type and calls format and parse; formats are
// shared between fields and keep no state between calls.
//
// Reading a number takes the whole text as the C library reads a float in the C locale (sign,
// digits, "." and exponent, or the hexadecimal form): white space, grouping, a decimal comma,
// infinity, not-a-number and values beyond the float range give no value. Reading an integer
// takes an optional sign and decimal digits within the 64-bit range. Numbers are shown in the
// user's locale (currentNumberLocale) unless a format forces "en_US_POSIX", rounded half to
// even.
#include "engine/foundation/Color.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

class NumberFormatter;

template <class T>
class ValueFormat {
public:
    virtual ~ValueFormat() = default;
    // The base has no text for a value: calling it ends the program.
    [[nodiscard]] virtual std::string format(const T& value) const;
    // The base reads nothing.
    [[nodiscard]] virtual std::optional<T> parse(std::string_view) const { return std::nullopt; }
};

[[noreturn]] void valueFormatWithoutText();

template <class T>
std::string ValueFormat<T>::format(const T&) const {
    valueFormatWithoutText();
}

struct AbsoluteFloatFormatOptions {
    int decimals = 1;  // the most fraction digits shown; a negative count shows none
    int minimumDecimals = 0;
    bool hideIntegerDigits = false;  // 0.5 as ".5"
    std::string suffix;
    bool forceUSLocale = false;  // "en_US_POSIX" and "." instead of the user's locale
};

class AbsoluteFloatFormat : public ValueFormat<float> {
public:
    explicit AbsoluteFloatFormat(const AbsoluteFloatFormatOptions& options = {});
    ~AbsoluteFloatFormat() override;

    [[nodiscard]] int decimals() const { return mDecimals; }
    [[nodiscard]] const std::string& suffix() const { return mSuffix; }
    void setSuffix(std::string suffix) { mSuffix = std::move(suffix); }

    // The locale's text of value, then the suffix; without a text, value with exactly
    // `decimals` fraction digits in C style.
    [[nodiscard]] std::string format(const float& value) const override;
    // The text without a trailing suffix, read as a number.
    [[nodiscard]] std::optional<float> parse(std::string_view text) const override;

private:
    int mDecimals;
    std::string mSuffix;
    std::unique_ptr<NumberFormatter> mFormatter;
};

// Percentages of a normalised value (1 shows as 100%) unless valueIsNormalized is cleared.
class PercentageFloatFormat : public ValueFormat<float> {
public:
    explicit PercentageFloatFormat(int decimals);

    [[nodiscard]] bool valueIsNormalized() const { return mValueIsNormalized; }
    void setValueIsNormalized(bool normalized) { mValueIsNormalized = normalized; }
    [[nodiscard]] int decimals() const { return mFormatter.decimals(); }

    [[nodiscard]] std::string format(const float& value) const override;
    // A trailing "%" is dropped.
    [[nodiscard]] std::optional<float> parse(std::string_view text) const override;

private:
    bool mValueIsNormalized = true;
    AbsoluteFloatFormat mFormatter;
};

// Angles kept in radians, shown in the unit. Degrees convert with the float constant
// 3.1415925, multiplying first.
class AngleFloatFormat : public ValueFormat<float> {
public:
    enum class Unit { radians, degrees };
    AngleFloatFormat(Unit unit, int decimals);

    [[nodiscard]] Unit unit() const { return mUnit; }
    [[nodiscard]] int decimals() const { return mFormatter.decimals(); }

    [[nodiscard]] std::string format(const float& value) const override;
    // In degrees a trailing "°" is dropped; radians read the whole text.
    [[nodiscard]] std::optional<float> parse(std::string_view text) const override;

    static constexpr float pi = 3.1415925f;

private:
    Unit mUnit;
    AbsoluteFloatFormat mFormatter;
};

// Floats shown as whole numbers (halves away from zero) and read keeping their fraction.
// Not-a-number shows as "0"; values beyond the 64-bit range show the nearest end of it.
class IntFloatFormat : public ValueFormat<float> {
public:
    [[nodiscard]] std::string format(const float& value) const override;
    [[nodiscard]] std::optional<float> parse(std::string_view text) const override;
};

// Volumes in decibels: the integer part and "dB"; at or below muteVolume the muted text.
// Not-a-number and values beyond the 64-bit range show as IntFloatFormat shows them.
class DecibelFloatFormat : public ValueFormat<float> {
public:
    explicit DecibelFloatFormat(float muteVolume);

    [[nodiscard]] float muteVolume() const { return mMuteVolume; }

    [[nodiscard]] std::string format(const float& value) const override;
    // The muted text reads as muteVolume; otherwise a trailing "dB" is dropped.
    [[nodiscard]] std::optional<float> parse(std::string_view text) const override;

    // The localised "property.muted", looked up once per process.
    [[nodiscard]] static const std::string& mutedText();

private:
    float mMuteVolume;
};

class IntFormat : public ValueFormat<int64_t> {
public:
    [[nodiscard]] std::string format(const int64_t& value) const override;
    [[nodiscard]] std::optional<int64_t> parse(std::string_view text) const override;
};

// Byte counts: "512 bytes", "1.5 KB", "2 MB", "1.25 GB" (two fraction digits at most, in the
// user's locale); reads as IntFormat does.
class MemoryFormat : public IntFormat {
public:
    MemoryFormat();
    ~MemoryFormat() override;

    [[nodiscard]] std::string format(const int64_t& value) const override;

    // One format for the process, made on first use.
    [[nodiscard]] static const std::shared_ptr<MemoryFormat>& shared();

private:
    std::unique_ptr<AbsoluteFloatFormat> mFloatFormat;
};

class StringFormat : public ValueFormat<std::string> {
public:
    [[nodiscard]] std::string format(const std::string& value) const override { return value; }
    [[nodiscard]] std::optional<std::string> parse(std::string_view text) const override {
        return std::string(text);
    }
};

// "#RRGGBB"; reads three- and six-digit hexadecimal colours.
class HexColorFormat : public ValueFormat<RGBColor> {
public:
    [[nodiscard]] std::string format(const RGBColor& value) const override { return value.hexString(); }
    [[nodiscard]] std::optional<RGBColor> parse(std::string_view text) const override {
        return RGBColor::fromHex(text);
    }
};

// The default format of a value type, made once on first use and shared for the process:
// floats with one decimal at most in the user's locale, integers, texts and hexadecimal colours.
template <class T>
struct DefaultFormat;

template <>
struct DefaultFormat<float> {
    static const std::shared_ptr<ValueFormat<float>>& defaultStringFormat();
};
template <>
struct DefaultFormat<int64_t> {
    static const std::shared_ptr<ValueFormat<int64_t>>& defaultStringFormat();
};
template <>
struct DefaultFormat<std::string> {
    static const std::shared_ptr<ValueFormat<std::string>>& defaultStringFormat();
};
template <>
struct DefaultFormat<RGBColor> {
    static const std::shared_ptr<ValueFormat<RGBColor>>& defaultStringFormat();
};

template <class T>
concept DefaultFormattable = requires {
    { DefaultFormat<T>::defaultStringFormat() } -> std::same_as<const std::shared_ptr<ValueFormat<T>>&>;
};

template <DefaultFormattable T>
const std::shared_ptr<ValueFormat<T>>& defaultStringFormat() {
    return DefaultFormat<T>::defaultStringFormat();
}

}  // namespace pemlark
