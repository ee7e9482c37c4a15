#pragma once
// Locale-aware decimal texts of numbers, as the user interface shows them ("0.5", "0,5",
// ".5"). Rounding to the largest number of fraction digits is half to even. One formatter is
// used by one thread at a time.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

struct NumberFormatterOptions {
    int minimumFractionDigits = 0;
    int maximumFractionDigits = 3;
    // None shows every integer digit; 0 shows none (0.5 as ".5").
    std::optional<int> maximumIntegerDigits;
    bool usesGrouping = false;
    // An ICU locale identifier ("de_DE", "en_US_POSIX"); empty for currentNumberLocale().
    std::string locale;
    // Replaces the locale's decimal separator when set.
    std::optional<std::string> decimalSeparator;
};

class NumberFormatter {
public:
    explicit NumberFormatter(const NumberFormatterOptions& options = {});
    ~NumberFormatter();
    NumberFormatter(const NumberFormatter&) = delete;
    NumberFormatter& operator=(const NumberFormatter&) = delete;

    // The text of value; none when the formatter could not be made for the locale or the
    // formatting failed.
    [[nodiscard]] std::optional<std::string> format(double value) const;

    // The locale the formatter uses, as ICU names it.
    [[nodiscard]] const std::string& locale() const { return mLocale; }

private:
    struct Handle;
    std::unique_ptr<Handle> mHandle;
    std::string mLocale;
};

// The user's locale for numbers: the first set of LC_ALL, LC_NUMERIC and LANG, without its
// encoding (".UTF-8") and modifier ("@euro"); "C", "POSIX" and nothing set give "en_US_POSIX".
[[nodiscard]] std::string currentNumberLocale();

}  // namespace pemlark
