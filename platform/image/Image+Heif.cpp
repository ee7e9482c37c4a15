// HEIF pictures through libheif, from memory: the primary image, decoded to interleaved 8-bit RGBA
// with the file's rotations and mirrors applied, premultiplied here. The size is checked on the
// image handle before anything is decoded.
#include "platform/image/Image+Private.hpp"

#include <cstring>
#include <memory>
#include <string>

#include <libheif/heif.h>

namespace pemlark::image {

namespace {

// These deleters let every early return in decodeHEIF release what it holds; locals die in reverse
// order, so the picture goes first, then the handle, then the context.
struct FreeContext {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct ReleaseHandle {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ReleaseImage {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

Error heifError(std::string_view what, const heif_error& error) {
    return Error::invalid("HEIF: " + std::string(what) + ": " + (error.message ? error.message : "unknown error"));
}

}  // namespace

Result<Image> decodeHEIF(std::span<const std::byte> data) {
    std::unique_ptr<heif_context, FreeContext> context(heif_context_alloc());
    if (!context) return Error::general("HEIF: cannot make a reader");
    // libheif reads straight from the caller's bytes here, so data must stay alive as long as the
    // context, which ends with this function.
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), data.data(), data.size(), nullptr);
    if (error.code != heif_error_Ok) return heifError("cannot read the file", error);
    heif_image_handle* rawHandle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    if (error.code != heif_error_Ok) return heifError("the file has no primary image", error);
    // Owned only after the error check, so a failed call leaves nothing to release.
    std::unique_ptr<heif_image_handle, ReleaseHandle> handle(rawHandle);
    PEMLARK_TRY(checkDecodable("HEIF", heif_image_handle_get_width(handle.get()),
                               heif_image_handle_get_height(handle.get())));
    heif_image* rawImage = nullptr;
    error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    if (error.code != heif_error_Ok) return heifError("cannot decode the image", error);
    std::unique_ptr<heif_image, ReleaseImage> picture(rawImage);
    const int width = heif_image_get_width(picture.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(picture.get(), heif_channel_interleaved);
    // The buffer below is sized from the decoded picture, not from the handle, so these dimensions
    // are checked as well.
    PEMLARK_TRY(checkDecodable("HEIF", width, height));
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(picture.get(), heif_channel_interleaved, &stride);
    // The stride may be larger than a row's pixels: a picture 3 wide needs 12 bytes a row but may
    // use 16. Rows are therefore copied one by one, leaving the padding out.
    if (!plane || stride < width * 4) return Error::invalid("HEIF: the decoded image has no pixels");
    Image out;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.pixels.data() + size_t(y) * size_t(width) * 4, plane + size_t(y) * size_t(stride),
                    size_t(width) * 4);
    // Colours the file already stores premultiplied are left alone, as a second multiplication
    // would darken translucent pixels.
    if (!heif_image_handle_is_premultiplied_alpha(handle.get())) premultiplyInPlace(out.pixels);
    // Red and blue trade places because out keeps its default pixelOrder, the one decodeBMP also
    // fills as B, G, R, A.
    swizzleRB(out.pixels);
    return out;
}

}  // namespace pemlark::image
