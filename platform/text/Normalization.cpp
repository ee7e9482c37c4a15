/*
 * Puts UTF-8 text into NFC by way of ICU's UTF-16 strings, and returns the input bytes unchanged
 * when getting the normalizer, converting or composing fails.
 */
#include "platform/text/Normalization.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace pemlark::text {

std::string canonicallyComposed(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance; it must not be deleted.
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !nfc) return std::string(utf8);
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
    if (source.isBogus()) return std::string(utf8);
    const icu::UnicodeString composed = nfc->normalize(source, status);
    if (U_FAILURE(status)) return std::string(utf8);
    std::string out;
    composed.toUTF8String(out);
    return out;
}

}  // namespace pemlark::text
