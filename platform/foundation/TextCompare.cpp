#include "platform/foundation/TextCompare.hpp"

#include "platform/foundation/Graphemes.hpp"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <memory>
#include <mutex>
#include <string>

namespace pemlark {
namespace {

struct CollatorDeleter {
    void operator()(UCollator* c) const { ucol_close(c); }
};

// One collator for the process: ICU collators may be used from several threads for comparing.
UCollator* fileListCollator() {
    static const std::unique_ptr<UCollator, CollatorDeleter> collator = [] {
        // The C locale's collation is the code points' order: the root locale's serves instead.
        const std::string locale = uloc_getDefault();
        const bool plain = locale.empty() || locale == "c" || locale.find("POSIX") != std::string::npos;
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open(plain ? "" : locale.c_str(), &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            c = ucol_open("", &status);
        }
        if (c) {
            // Secondary strength: accents count after the letters, letter case not at all.
            ucol_setStrength(c, UCOL_SECONDARY);
            status = U_ZERO_ERROR;
            ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        }
        return std::unique_ptr<UCollator, CollatorDeleter>(c);
    }();
    return collator.get();
}

std::u16string folded(const std::u16string& text) {
    // Full folding may grow a text (ß → ss): at most three units per unit.
    std::u16string out(text.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_strFoldCase(out.data(), int32_t(out.size()), text.data(), int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return text;
    out.resize(size_t(length));
    return out;
}

}  // namespace

int localizedStandardCompare(std::string_view a, std::string_view b) {
    UCollator* collator = fileListCollator();
    if (!collator) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        ucol_strcollUTF8(collator, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &status);
    if (U_FAILURE(status)) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    return result == UCOL_LESS ? -1 : (result == UCOL_EQUAL ? 0 : 1);
}

bool localizedCaseInsensitiveContains(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    return folded(utf16FromUtf8(text)).find(folded(utf16FromUtf8(part))) != std::u16string::npos;
}

}  // namespace pemlark
