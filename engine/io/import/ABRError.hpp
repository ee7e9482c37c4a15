#pragma once
// Why a brush pack could not be read: an Error whose code is invalid (structure or sizes do not
// fit), unsupportedVersion (a header, sub-, pattern or pattern data version we do not read),
// unsupportedCompression (a tip or pattern channel neither raw nor run-length), imageFailed (an
// image could not be made, scaled or encoded), unsupportedColorMode (a pattern neither grayscale
// nor RGB) or writeFailed (a texture file could not be written; its entry was taken out).
#include "platform/foundation/Result.hpp"

namespace pemlark::abr {

// The error of that code, its message naming the case.
[[nodiscard]] Error packError(ErrorCode code);

}  // namespace pemlark::abr
