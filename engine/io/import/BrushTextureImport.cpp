/*
 * Makes grey pictures that fit a side limit and stores them as library textures backed by PNG
 * files. Both public fitting functions share fitted for the scaling and differ in when they call
 * it. Storing touches the library only once the picture is encoded and a file name is found, and
 * takes its entry back if the write fails.
 */
#include "engine/io/import/BrushTextureImport.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/foundation/GeometryHelpers.hpp"

#include <algorithm>
#include <iterator>

namespace pemlark {

namespace {

// The grey of every pixel when all are opaque grey (red, green and blue alike); none otherwise.
std::optional<image::GreyImage> ownGrey(const image::Image& source) {
    const image::Image image = image::upright(source);
    const size_t count = size_t(image.width * image.height);
    if (image.pixels.size() < count * 4)
        return std::nullopt;
    image::GreyImage grey{image.width, image.height, std::vector<uint8_t>(count)};
    const auto* p = reinterpret_cast<const uint8_t*>(image.pixels.data());
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* px = p + i * 4;
        // One pixel decides for the whole picture: (80, 80, 80, 255) gives 80, but a single (80,
        // 81, 80, 255) returns none and leaves the conversion to image::greyImage.
        if (px[3] != 255 || px[0] != px[1] || px[1] != px[2])
            return std::nullopt;
        grey.pixels[i] = px[0];
    }
    return grey;
}

image::GreyImage fitted(image::GreyImage picture, int64_t limit) {
    // Truncation can bring a thin side to 0, so each is held at 1 or more: 4000 x 2 within 1024
    // gives 1024 x 0.512, stored as 1024 x 1.
    const Int2 size = MathUtils::sizeThatFits(Int2(picture.width, picture.height), Int2(limit, limit));
    return image::resized(picture, std::max<int64_t>(size.x, 1), std::max<int64_t>(size.y, 1));
}

}  // namespace

std::optional<image::GreyImage> makeBrushTextureImage(const image::Image& image, int64_t maxWidth, int64_t maxHeight) {
    if (image.width < 1 || image.height < 1 || image.pixels.size() < size_t(image.width * image.height * 4))
        return std::nullopt;
    const int64_t limit = std::min(maxWidth, maxHeight);
    if (limit < 1)
        return std::nullopt;
    auto grey = ownGrey(image);
    image::GreyImage picture = grey ? std::move(*grey) : image::greyImage(image);
    // A side equal to the limit still goes through fitted, whereas fittedBrushTextureImage returns
    // such a picture untouched.
    if (std::max(picture.width, picture.height) < limit)
        return picture;
    return fitted(std::move(picture), limit);
}

image::GreyImage fittedBrushTextureImage(image::GreyImage picture, int64_t maxSide) {
    if (picture.width <= maxSide && picture.height <= maxSide)
        return picture;
    return fitted(std::move(picture), maxSide);
}

Result<BrushTexture> storeBrushTexture(Atomic<BrushLibrary>& library, const std::filesystem::path& texturesDir,
                                       const image::GreyImage& picture, std::string name, BrushTextureType type,
                                       std::optional<GUID> id) {
    auto png = image::encodeGreyPNG(picture);
    if (!png)
        return Error(ErrorCode::encodeFailed, "the brush texture \"" + name + "\" cannot be encoded: " + png.error().message);
    BrushTexture texture{id ? std::move(*id) : GUID(), std::move(name), type, Resolution{picture.width, picture.height}};
    const auto file = FileIO::fileNameForId(texture.id.text());
    if (!file)
        return Error(ErrorCode::writeFailed, "the brush texture cannot be stored: " + file.error().message);
    library.update([&](BrushLibrary& value) { value.textures.push_back(texture); });
    const std::filesystem::path target = texturesDir / (*file + ".png");
    if (const Status written = FileIO::safeWrite(*png, target); !written) {
        // No entry without its file.
        library.update([&](BrushLibrary& value) {
            // The library is not held between the two updates, so the last entry need not be this
            // one; it is looked up by id, from the back, where it was appended.
            const auto added = std::find_if(value.textures.rbegin(), value.textures.rend(),
                                            [&](const BrushTexture& entry) { return entry.id == texture.id; });
            // The base of a reverse iterator points one past its element, hence the step: with
            // entries A, B, C and C found, added.base() is the end and next(added).base() is C.
            if (added != value.textures.rend())
                value.textures.erase(std::next(added).base());
        });
        return Error(ErrorCode::writeFailed,
                     "the brush texture " + target.string() + " cannot be written: " + written.error().message);
    }
    return texture;
}

}  // namespace pemlark
