/*
 * Checks raw format numbers against the known enumerators and gives formats their names. Both
 * switches list the enumerators without a default, so a new one has to be added to each.
 */
#include "platform/gpu/PixelFormat.hpp"

namespace pemlark::gpu {

std::optional<PixelFormat> pixelFormatFromRaw(uint16_t raw) {
    // The enum's underlying type is uint16_t, so casting an unknown number is well defined. 81
    // matches no case and yields nullopt, while 0 yields the value invalid, not an empty optional.
    switch (PixelFormat(raw)) {
    case PixelFormat::invalid:
    case PixelFormat::r8Unorm:
    case PixelFormat::r16Float:
    case PixelFormat::r32Sint:
    case PixelFormat::rg16Float:
    case PixelFormat::rgba8Unorm:
    case PixelFormat::bgra8Unorm:
    case PixelFormat::rgba16Unorm:
    case PixelFormat::rgba16Float:
    case PixelFormat::depth32Float:
    case PixelFormat::stencil8:
    case PixelFormat::depth32Float_stencil8:
        return PixelFormat(raw);
    }
    return std::nullopt;
}

std::string_view toString(PixelFormat f) {
    switch (f) {
    case PixelFormat::invalid: return "invalid";
    case PixelFormat::r8Unorm: return "r8Unorm";
    case PixelFormat::r16Float: return "r16Float";
    case PixelFormat::r32Sint: return "r32Sint";
    case PixelFormat::rg16Float: return "rg16Float";
    case PixelFormat::rgba8Unorm: return "rgba8Unorm";
    case PixelFormat::bgra8Unorm: return "bgra8Unorm";
    case PixelFormat::rgba16Unorm: return "rgba16Unorm";
    case PixelFormat::rgba16Float: return "rgba16Float";
    case PixelFormat::depth32Float: return "depth32Float";
    case PixelFormat::stencil8: return "stencil8";
    case PixelFormat::depth32Float_stencil8: return "depth32Float_stencil8";
    }
    // Reached by values cast from unlisted numbers, such as PixelFormat(81).
    return "unknown";
}

}  // namespace pemlark::gpu
