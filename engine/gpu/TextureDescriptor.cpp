/*
 * Compares and hashes texture descriptors and computes the bytes they are charged for. Equality
 * and hash cover the same fields, so equal descriptors hash equally; a field may enter the hash
 * only if equality compares it too.
 */
#include "engine/gpu/TextureDescriptor.hpp"

#include "platform/foundation/Fatal.hpp"

namespace pemlark {

namespace {

size_t combine(size_t seed, size_t value) { return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

// The builtin reports overflow, where a plain signed multiplication would be undefined.
int64_t checkedProduct(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        fatalError("TextureDescriptor: size in bytes overflows");
    return r;
}

}  // namespace

bool TextureDescriptor::operator==(const TextureDescriptor& o) const {
    return size == o.size && pixelFormat == o.pixelFormat && storageMode == o.storageMode &&
           cvImageBuffer.lock() == o.cvImageBuffer.lock() && isDrawable == o.isDrawable &&
           mipmapLevels == o.mipmapLevels && samples == o.samples;
}

size_t TextureDescriptor::hash() const {
    size_t h = size.hash();
    h = combine(h, size_t(pixelFormat));
    h = combine(h, size_t(storageMode));
    // An expired frame hashes like an absent one, in step with equality, where both lock to null.
    if (const auto image = cvImageBuffer.lock()) {
        h = combine(h, 1);
        h = combine(h, std::hash<const void*>{}(image.get()));
    } else {
        h = combine(h, 0);
    }
    h = combine(h, isDrawable ? 1 : 0);
    h = combine(h, std::hash<int64_t>{}(mipmapLevels));
    return combine(h, std::hash<int64_t>{}(samples));
}

TextureDescriptor TextureDescriptor::create(Int2 size, TexturePixelFormat pixelFormat) {
    TextureDescriptor d;
    d.size = size;
    d.pixelFormat = pixelFormat;
    return d;
}

int64_t TextureDescriptor::sizeInBytes() const {
    if (storageMode == TextureStorageMode::memoryless)
        return 0;
    const int64_t bpp = bytesPerPixel(pixelFormat);
    if (storageMode == TextureStorageMode::aliased) {
        const int64_t m = size.maxComponent();
        // The longer side picks the bucket: 1500 by 300 at 4 bytes per pixel is charged 2048 *
        // 2048 * 4 = 16777216. Above 4096 no bucket fits, and the exact product below applies.
        for (int64_t bucket : {int64_t(1024), int64_t(2048), int64_t(4096)})
            if (m <= bucket)
                return bucket * bucket * bpp;
    }
    return checkedProduct(checkedProduct(size.x, size.y), bpp);
}

}  // namespace pemlark
