/*
 * Formats doubles as decimal text in a locale's style, in UTF-8, through an ICU number format. The
 * constructor settles the locale, opens the format and applies the options once; format then uses
 * it for each value. If ICU cannot open the format, the handle stays null and format returns
 * nullopt.
 */
#include "platform/foundation/NumberFormatter.hpp"

#include <unicode/unum.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <cstdlib>

namespace pemlark {
namespace {

// Text ICU cannot convert gives an empty string, where utf8 below reports nullopt.
std::u16string utf16OrEmpty(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    std::u16string out(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return {};
    return out;
}

std::optional<std::string> utf8(const UChar* text, int32_t length) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t size = 0;
    u_strToUTF8(nullptr, 0, &size, text, length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::string out(static_cast<size_t>(size), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), size, nullptr, text, length, &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

}  // namespace

struct NumberFormatter::Handle {
    UNumberFormat* format = nullptr;
    // The null check covers a handle whose format could not be opened.
    ~Handle() {
        if (format) unum_close(format);
    }
};

std::string currentNumberLocale() {
    // The first variable that is set and not empty decides; later ones are not looked at.
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string code(value);
        // Cuts the encoding and modifier: "de_DE.UTF-8" becomes "de_DE". This has to come before
        // the comparison below, so that "C.UTF-8" is recognised as "C".
        const size_t cut = code.find_first_of(".@");
        if (cut != std::string::npos) code.resize(cut);
        if (code.empty() || code == "C" || code == "POSIX") return "en_US_POSIX";
        return code;
    }
    return "en_US_POSIX";
}

NumberFormatter::NumberFormatter(const NumberFormatterOptions& options)
    : mHandle(std::make_unique<Handle>()), mLocale(options.locale.empty() ? currentNumberLocale() : options.locale) {
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* format = unum_open(UNUM_DECIMAL, nullptr, 0, mLocale.c_str(), nullptr, &status);
    if (U_FAILURE(status)) {
        if (format) unum_close(format);
        return;
    }
    mHandle->format = format;
    unum_setAttribute(format, UNUM_MIN_FRACTION_DIGITS, options.minimumFractionDigits);
    // Set after the minimum, so the maximum wins in a conflict: ICU lowers a minimum that is above
    // it.
    unum_setAttribute(format, UNUM_MAX_FRACTION_DIGITS, options.maximumFractionDigits);
    // The limit drops leading digits: with 2, the value 1997 is written as 97.
    if (options.maximumIntegerDigits) unum_setAttribute(format, UNUM_MAX_INTEGER_DIGITS, *options.maximumIntegerDigits);
    unum_setAttribute(format, UNUM_GROUPING_USED, options.usesGrouping ? 1 : 0);
    // Ties go to the even neighbour: with no fraction digits, 2.5 gives 2 and 3.5 gives 4.
    unum_setAttribute(format, UNUM_ROUNDING_MODE, UNUM_ROUND_HALFEVEN);
    if (options.decimalSeparator) {
        const std::u16string separator = utf16OrEmpty(*options.decimalSeparator);
        status = U_ZERO_ERROR;
        unum_setSymbol(format, UNUM_DECIMAL_SEPARATOR_SYMBOL, reinterpret_cast<const UChar*>(separator.data()),
                       static_cast<int32_t>(separator.size()), &status);
    }
}

NumberFormatter::~NumberFormatter() = default;

std::optional<std::string> NumberFormatter::format(double value) const {
    if (!mHandle->format) return std::nullopt;
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = unum_formatDouble(mHandle->format, value, buffer, 128, nullptr, &status);
    // A value such as 1e200 has 201 integer digits and overflows the buffer unless they are
    // capped. ICU still returns the full length, so the second attempt can allocate exactly that.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        std::u16string big(static_cast<size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        unum_formatDouble(mHandle->format, value, reinterpret_cast<UChar*>(big.data()), length, nullptr, &status);
        if (U_FAILURE(status)) return std::nullopt;
        return utf8(reinterpret_cast<const UChar*>(big.data()), length);
    }
    if (U_FAILURE(status)) return std::nullopt;
    // The length marks the end of the text, since a result of exactly 128 units leaves no
    // terminating zero.
    return utf8(buffer, length);
}

}  // namespace pemlark
