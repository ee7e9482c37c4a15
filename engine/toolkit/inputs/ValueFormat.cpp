/*
 * Turns typed values into the text a field shows and reads typed text back, giving no value for
 * text that does not read. Float formats that can show a fraction hand the number to
 * AbsoluteFloatFormat, which adds the suffix; those that show whole numbers go through
 * saturatedInteger. On the way back a suffix is dropped first and readNumber takes the rest. Unit
 * conversions wrap these steps, so a change to one format's format needs the matching change in
 * its parse.
 */
#include "engine/toolkit/inputs/ValueFormat.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/foundation/StringInitializable.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/NumberFormatter.hpp"

#include <cmath>
#include <cstdio>

namespace pemlark {
namespace {

std::optional<float> readNumber(std::string_view text) { return parseFromString<float>(text); }

// Takes off one suffix at most: "5%" leaves "5", but "5%%" leaves "5%", which readNumber refuses.
// Text without the suffix passes unchanged, so typing the unit is optional.
std::string_view dropSuffix(std::string_view text, std::string_view suffix) {
    if (!suffix.empty() && text.ends_with(suffix)) text.remove_suffix(suffix.size());
    return text;
}

// The whole number of a float: not-a-number as 0, beyond the 64-bit range its nearest end.
int64_t saturatedInteger(float whole) {
    if (std::isnan(whole)) return 0;
    // 2^63 is the first float above the range; every float below it converts exactly.
    if (whole >= 9223372036854775808.0f) return INT64_MAX;
    // -2^63 itself fits the range, so this test is strict where the upper one is not.
    if (whole < -9223372036854775808.0f) return INT64_MIN;
    return static_cast<int64_t>(whole);
}

}  // namespace

void valueFormatWithoutText() { fatalError("ValueFormat: the base format has no text for a value"); }

// MARK: - AbsoluteFloatFormat

AbsoluteFloatFormat::AbsoluteFloatFormat(const AbsoluteFloatFormatOptions& options)
    : mDecimals(options.decimals), mSuffix(options.suffix) {
    NumberFormatterOptions formatter;
    formatter.minimumFractionDigits = options.minimumDecimals;
    formatter.maximumFractionDigits = options.decimals < 0 ? 0 : options.decimals;
    if (options.hideIntegerDigits) formatter.maximumIntegerDigits = 0;
    // readNumber refuses grouped digits, so 1234.5 must not be shown with a thousands separator.
    formatter.usesGrouping = false;
    if (options.forceUSLocale) {
        formatter.locale = "en_US_POSIX";
        formatter.decimalSeparator = ".";
    }
    // The suffix stays out of the formatter, which lets setSuffix work without building a new one.
    mFormatter = std::make_unique<NumberFormatter>(formatter);
}

// Defined here because the header only declares NumberFormatter, and deleting one needs the full
// type.
AbsoluteFloatFormat::~AbsoluteFloatFormat() = default;

std::string AbsoluteFloatFormat::format(const float& value) const {
    if (auto text = mFormatter->format(value)) return *text + mSuffix;
    char buffer[512];
    // printf treats a negative precision as left out and would print six fraction digits, hence
    // the raise to 0.
    std::snprintf(buffer, sizeof buffer, "%.*f", mDecimals < 0 ? 0 : mDecimals, static_cast<double>(value));
    return buffer + mSuffix;
}

std::optional<float> AbsoluteFloatFormat::parse(std::string_view text) const {
    return readNumber(dropSuffix(text, mSuffix));
}

// MARK: - PercentageFloatFormat

PercentageFloatFormat::PercentageFloatFormat(int decimals)
    : mFormatter(AbsoluteFloatFormatOptions{.decimals = decimals, .suffix = "%"}) {}

std::string PercentageFloatFormat::format(const float& value) const {
    // A normalised 0.25 becomes 25 and shows as "25%"; parse divides by 100 to return to 0.25.
    return mFormatter.format(mValueIsNormalized ? value * 100.0f : value);
}

std::optional<float> PercentageFloatFormat::parse(std::string_view text) const {
    auto value = readNumber(dropSuffix(text, "%"));
    if (value && mValueIsNormalized) *value /= 100.0f;
    return value;
}

// MARK: - AngleFloatFormat

AngleFloatFormat::AngleFloatFormat(Unit unit, int decimals)
    : mUnit(unit),
      mFormatter(AbsoluteFloatFormatOptions{.decimals = decimals, .suffix = unit == Unit::degrees ? "°" : ""}) {}

std::string AngleFloatFormat::format(const float& value) const {
    // For radians the constructor gave mFormatter an empty suffix, so the number stands alone.
    if (mUnit == Unit::radians) return mFormatter.format(value);
    const float degrees = value * 180.0f / pi;
    return mFormatter.format(degrees);
}

std::optional<float> AngleFloatFormat::parse(std::string_view text) const {
    if (mUnit == Unit::radians) return readNumber(text);
    auto value = readNumber(dropSuffix(text, "°"));
    // "90°" becomes 90 * 3.1415925 / 180, about 1.5708. Using the constant that format uses keeps
    // the two directions inverse up to float rounding.
    if (value) *value = *value * pi / 180.0f;
    return value;
}

// MARK: - IntFloatFormat

std::string IntFloatFormat::format(const float& value) const {
    // Rounding comes first because the cast in saturatedInteger cuts the fraction: 2.7 must show
    // "3", not "2".
    return std::to_string(saturatedInteger(std::round(value)));
}

std::optional<float> IntFloatFormat::parse(std::string_view text) const { return readNumber(text); }

// MARK: - DecibelFloatFormat

DecibelFloatFormat::DecibelFloatFormat(float muteVolume) : mMuteVolume(muteVolume) {}

const std::string& DecibelFloatFormat::mutedText() {
    static const std::string text = localized("property.muted");
    return text;
}

std::string DecibelFloatFormat::format(const float& value) const {
    // Not-a-number fails this comparison, so it shows as "0dB" and not as muted.
    if (value <= mMuteVolume) return mutedText();
    return std::to_string(saturatedInteger(std::trunc(value))) + "dB";
}

std::optional<float> DecibelFloatFormat::parse(std::string_view text) const {
    // Compared as a whole, before any number is read, with the same string format returns, so a
    // muted field reads back as muteVolume.
    if (text == mutedText()) return mMuteVolume;
    return readNumber(dropSuffix(text, "dB"));
}

// MARK: - IntFormat and MemoryFormat

std::string IntFormat::format(const int64_t& value) const { return std::to_string(value); }

std::optional<int64_t> IntFormat::parse(std::string_view text) const { return parseFromString<int64_t>(text); }

MemoryFormat::MemoryFormat()
    : mFloatFormat(std::make_unique<AbsoluteFloatFormat>(AbsoluteFloatFormatOptions{.decimals = 2})) {}

MemoryFormat::~MemoryFormat() = default;

// The unit is chosen on the integer, before the float can round: 1536 gives "1.5 KB" in an English
// locale, and 1048575 is still KB although its 1023.999 rounds up to 1024. Negative counts stay in
// bytes.
std::string MemoryFormat::format(const int64_t& value) const {
    if (value <= 1023) return std::to_string(value) + " bytes";
    const float count = static_cast<float>(value);
    if (value <= 1048575) return mFloatFormat->format(count * 0x1p-10f) + " KB";
    if (value <= 1073741823) return mFloatFormat->format(count * 0x1p-20f) + " MB";
    return mFloatFormat->format(count * 0x1p-30f) + " GB";
}

const std::shared_ptr<MemoryFormat>& MemoryFormat::shared() {
    static const std::shared_ptr<MemoryFormat> format = std::make_shared<MemoryFormat>();
    return format;
}

// MARK: - Default formats

const std::shared_ptr<ValueFormat<float>>& DefaultFormat<float>::defaultStringFormat() {
    // Held as a pointer to the base type because the function returns a reference to exactly that;
    // a pointer to the derived class would convert to a temporary that is gone on return.
    static const std::shared_ptr<ValueFormat<float>> format =
        std::make_shared<AbsoluteFloatFormat>(AbsoluteFloatFormatOptions{.decimals = 1});
    return format;
}

const std::shared_ptr<ValueFormat<int64_t>>& DefaultFormat<int64_t>::defaultStringFormat() {
    static const std::shared_ptr<ValueFormat<int64_t>> format = std::make_shared<IntFormat>();
    return format;
}

const std::shared_ptr<ValueFormat<std::string>>& DefaultFormat<std::string>::defaultStringFormat() {
    static const std::shared_ptr<ValueFormat<std::string>> format = std::make_shared<StringFormat>();
    return format;
}

const std::shared_ptr<ValueFormat<RGBColor>>& DefaultFormat<RGBColor>::defaultStringFormat() {
    static const std::shared_ptr<ValueFormat<RGBColor>> format = std::make_shared<HexColorFormat>();
    return format;
}

}  // namespace pemlark
