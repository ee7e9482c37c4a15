// TIFF through libtiff, in memory. Encoding: one strip per 64 rows of 8-bit RGBA, LZW compressed,
// the alpha marked associated (premultiplied), as the pixels already are. Decoding: libtiff's RGBA
// reader in stored row order (the orientation tag travels as the image's orientation), which
// premultiplies unassociated alpha. libtiff's messages go
// to a handler that keeps the last one for the error.
#include "platform/image/Image+Private.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <tiffio.h>

namespace pemlark::image {

namespace {

// The file being written, with libtiff's position in it.
struct MemoryFile {
    std::vector<std::byte> bytes;
    uint64_t position = 0;
};

tsize_t readProc(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->position >= file->bytes.size()) return 0;
    const size_t n = std::min<size_t>(size_t(size), file->bytes.size() - size_t(file->position));
    std::memcpy(buffer, file->bytes.data() + file->position, n);
    file->position += n;
    return tsize_t(n);
}

tsize_t writeProc(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size < 0) return -1;
    const uint64_t end = file->position + uint64_t(size);
    if (end > file->bytes.size()) file->bytes.resize(size_t(end));
    std::memcpy(file->bytes.data() + file->position, buffer, size_t(size));
    file->position = end;
    return size;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = file->position;
    else if (whence == SEEK_END) base = file->bytes.size();
    file->position = base + offset;
    return file->position;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
int mapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void unmapProc(thandle_t, tdata_t, toff_t) {}

thread_local std::string lastTiffMessage;

void keepMessage(const char* module, const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    lastTiffMessage = std::string(module ? module : "libtiff") + ": " + text;
}

struct CloseTiff {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// The most bytes a byte of the compression decodes to: PackBits repeats a byte 128 times for two,
// deflate gives at most 1032, an LZW code of 9 to 12 bits at most 4096 bytes, a JPEG block of a
// few bits 64 samples of each component; a fax code of a bit may end a white row of 65535
// pixels. None for compressions without such a bound.
std::optional<uint64_t> tiffMostExpansion(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE: return 1;
        case COMPRESSION_PACKBITS: return 64;
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE: return 1032;
        case COMPRESSION_LZW: return 4096;
        case COMPRESSION_OJPEG:
        case COMPRESSION_JPEG: return 4096;
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4: return 65536;
        default: return std::nullopt;
    }
}

// Whether the strips or tiles in the file can hold the declared image: their bytes that lie within
// the file, times the greatest expansion of the compression, against the image's samples.
bool tiffDataCanHold(TIFF* tiff, uint64_t fileSize, uint32_t width, uint32_t height) {
    uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1;
    (void)TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    (void)TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    (void)TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const std::optional<uint64_t> expansion = tiffMostExpansion(compression);
    if (!expansion) return true;
    const uint32_t pieces = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    uint64_t stored = 0;
    for (uint32_t i = 0; i < pieces; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(tiff, i), count = TIFFGetStrileByteCount(tiff, i);
        if (offset < fileSize) stored += std::min(count, fileSize - offset);
    }
    const uint64_t needed = (uint64_t(width) * bits * samples + 7) / 8 * height;
    return needed <= stored * *expansion;
}

}  // namespace

Result<std::vector<std::byte>> encodeTIFF(const Image& image) {
    if (image.width <= 0 || image.height <= 0 || image.width > MAX_SIDE || image.height > MAX_SIDE)
        return Error::invalid("TIFF: cannot encode an image of " + std::to_string(image.width) + " x " +
                              std::to_string(image.height));
    const size_t rowBytes = size_t(image.width) * 4;
    if (image.pixels.size() < rowBytes * size_t(image.height))
        return Error::invalid("TIFF: the image holds fewer pixels than its size");
    (void)TIFFSetErrorHandler(keepMessage);
    (void)TIFFSetWarningHandler(nullptr);
    lastTiffMessage.clear();

    MemoryFile file;
    {
        std::unique_ptr<TIFF, CloseTiff> tiff(TIFFClientOpen("export.tiff", "w", &file, readProc, writeProc, seekProc,
                                                             closeProc, sizeProc, mapProc, unmapProc));
        if (!tiff) return Error::general("TIFF: cannot open the writer: " + lastTiffMessage);
        const uint16_t extra[] = {EXTRASAMPLE_ASSOCALPHA};
        const uint32_t rowsPerStrip = 64;
        bool ok = TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, uint32_t(image.width)) &&
                  TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, uint32_t(image.height)) &&
                  TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 8) &&
                  TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 4) &&
                  TIFFSetField(tiff.get(), TIFFTAG_EXTRASAMPLES, 1, extra) &&
                  TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
                  TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                  TIFFSetField(tiff.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
                  TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
                  TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        std::vector<std::byte> row(rowBytes);
        for (int64_t y = 0; ok && y < image.height; ++y) {
            const std::byte* source = image.pixels.data() + rowBytes * size_t(y);
            std::memcpy(row.data(), source, rowBytes);
            if (image.pixelOrder == PixelOrder::bgra) swizzleRB(row);
            ok = TIFFWriteScanline(tiff.get(), row.data(), uint32_t(y), 0) == 1;
        }
        if (!ok || !TIFFWriteDirectory(tiff.get())) return Error::general("TIFF: cannot write the image: " + lastTiffMessage);
    }
    return std::move(file.bytes);
}

Result<Image> decodeTIFF(std::span<const std::byte> data) {
    (void)TIFFSetErrorHandler(keepMessage);
    (void)TIFFSetWarningHandler(nullptr);
    lastTiffMessage.clear();
    MemoryFile file;
    file.bytes.assign(data.begin(), data.end());
    std::unique_ptr<TIFF, CloseTiff> tiff(TIFFClientOpen("import.tiff", "rm", &file, readProc, writeProc, seekProc,
                                                         closeProc, sizeProc, mapProc, unmapProc));
    if (!tiff) return Error::invalid("TIFF: cannot read the file: " + lastTiffMessage);
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
        return Error::invalid("TIFF: the file declares no size");
    PEMLARK_TRY(checkDecodable("TIFF", int64_t(width), int64_t(height)));
    if (!tiffDataCanHold(tiff.get(), data.size(), width, height))
        return Error::invalid("TIFF: the image data in the file cannot hold an image of " + std::to_string(width) + " x " +
                              std::to_string(height) + " pixels");
    char why[1024] = {};
    if (!TIFFRGBAImageOK(tiff.get(), why)) return Error::unsupported(std::string("TIFF: ") + why);
    uint16_t stored = ORIENTATION_TOPLEFT;
    if (!TIFFGetField(tiff.get(), TIFFTAG_ORIENTATION, &stored) || !orientationFromExif(stored))
        stored = ORIENTATION_TOPLEFT;
    Image out;
    out.width = width;
    out.height = height;
    out.orientation = *orientationFromExif(stored);
    out.pixels.resize(size_t(width) * size_t(height) * 4);
    // Asked in the file's own orientation, the rows come as stored; each pixel is R, G, B, A.
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, reinterpret_cast<uint32_t*>(out.pixels.data()), stored, 0))
        return Error::invalid("TIFF: cannot read the pixels: " + lastTiffMessage);
    swizzleRB(out.pixels);
    return out;
}

}  // namespace pemlark::image
