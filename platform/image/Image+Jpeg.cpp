// JPEG decoding and encoding through libjpeg(-turbo): grey, colour and CMYK files come out as
// opaque BGRA, with the orientation of the EXIF block. libjpeg reports fatal errors by longjmp back
// into decodeInto or encodeInto, whose frames hold no objects with destructors; a file that ends
// early is an error too.
#include "platform/image/Image.hpp"

#include "platform/image/Image+Private.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

namespace pemlark::image {

namespace {

struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
    bool pastLimits;  // the image's size is beyond what is decoded
};

[[noreturn]] void errorExit(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings are not printed; the one that says the data ended early marks the file truncated.
void emitMessage(j_common_ptr cinfo, int level) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        errors->truncated = true;
}

constexpr long MAX_DECODER_MEMORY = 512L << 20;
constexpr JOCTET EXIF_HEADER[] = {'E', 'x', 'i', 'f', 0, 0};

struct Decoded {
    int64_t width = 0;
    int64_t height = 0;
    bool cmyk = false;
    bool invertedCmyk = false;
    std::optional<Orientation> orientation;
};

// Fills out, sized by grow once the header is known; headerOnly: reads the headers' size alone.
// False with errors.message set on failure. Only plain values live in this frame: a longjmp back
// here skips no destructor.
bool decodeInto(std::span<const std::byte> data, ErrorManager& errors, Decoded& decoded, std::vector<std::byte>& out,
                std::vector<std::byte>& row, bool headerOnly = false) {
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = errorExit;
    errors.manager.emit_message = emitMessage;
    errors.truncated = false;
    errors.pastLimits = false;
    errors.message[0] = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    // Progressive files buffer every coefficient; beyond this the decoder fails instead.
    cinfo.mem->max_memory_to_use = MAX_DECODER_MEMORY;
    (void)jpeg_read_header(&cinfo, TRUE);

    decoded.width = cinfo.image_width;
    decoded.height = cinfo.image_height;
    if (headerOnly) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    if (decoded.width < 1 || decoded.height < 1 || decoded.width > MAX_SIDE || decoded.height > MAX_SIDE ||
        decoded.width * decoded.height > MAX_PIXEL_COUNT) {
        std::snprintf(errors.message, sizeof errors.message, "image of %lld x %lld pixels is beyond the limits",
                      static_cast<long long>(decoded.width), static_cast<long long>(decoded.height));
        errors.pastLimits = decoded.width >= 1 && decoded.height >= 1;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < sizeof EXIF_HEADER ||
            std::memcmp(m->data, EXIF_HEADER, sizeof EXIF_HEADER) != 0)
            continue;
        decoded.orientation = exifOrientation(std::span<const std::byte>(
            reinterpret_cast<const std::byte*>(m->data) + sizeof EXIF_HEADER, m->data_length - sizeof EXIF_HEADER));
        break;
    }

    decoded.cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    decoded.invertedCmyk = decoded.cmyk && cinfo.saw_Adobe_marker;
    cinfo.out_color_space = decoded.cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    (void)jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4) {
        std::snprintf(errors.message, sizeof errors.message, "unexpected output of %d components",
                      cinfo.output_components);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Rows are added as they decode, and decoding stops where the data ends, so that a short file
    // claiming a huge image costs no more memory than its data covers.
    const size_t rowBytes = size_t(decoded.width) * 4;
    row.resize(rowBytes);
    while (cinfo.output_scanline < cinfo.output_height && !errors.truncated) {
        const JDIMENSION line = cinfo.output_scanline;
        out.resize(rowBytes * (size_t(line) + 1));
        JSAMPROW target = decoded.cmyk ? reinterpret_cast<JSAMPROW>(row.data())
                                       : reinterpret_cast<JSAMPROW>(out.data() + rowBytes * line);
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1)
            break;
        if (decoded.cmyk) {
            std::byte* dst = out.data() + rowBytes * line;
            for (size_t x = 0; x < rowBytes; x += 4) {
                unsigned c = unsigned(row[x]), m = unsigned(row[x + 1]), y = unsigned(row[x + 2]),
                         k = unsigned(row[x + 3]);
                if (!decoded.invertedCmyk) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                dst[x] = std::byte((y * k + 127) / 255);
                dst[x + 1] = std::byte((m * k + 127) / 255);
                dst[x + 2] = std::byte((c * k + 127) / 255);
                dst[x + 3] = std::byte{0xFF};
            }
        }
    }
    if (errors.truncated || cinfo.output_scanline < cinfo.output_height) {
        jpeg_abort_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::snprintf(errors.message, sizeof errors.message, "the data ends before the image");
        return false;
    }
    (void)jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (errors.truncated) {
        std::snprintf(errors.message, sizeof errors.message, "the data ends before the image");
        return false;
    }
    return true;
}

// Compresses rows of 4-byte pixels (B, G, R, A or R, G, B, A) into a buffer libjpeg allocates
// (*out, freed by the caller). False with errors.message set on failure.
bool encodeInto(const Image& image, int quality, ErrorManager& errors, unsigned char** out, unsigned long* size) {
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = errorExit;
    errors.manager.emit_message = emitMessage;
    errors.message[0] = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = 4;
    cinfo.in_color_space = image.pixelOrder == PixelOrder::bgra ? JCS_EXT_BGRA : JCS_EXT_RGBA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t rowBytes = size_t(image.width) * 4;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<std::byte*>(image.pixels.data()) +
                                                  rowBytes * cinfo.next_scanline);
        (void)jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

Result<ImageInfo> readJPEGInfo(std::span<const std::byte> data) {
    ErrorManager errors{};
    Decoded decoded;
    std::vector<std::byte> none;
    if (!decodeInto(data, errors, decoded, none, none, true))
        return Error::invalid(std::string("JPEG: ") + errors.message);
    if (decoded.width < 1 || decoded.height < 1)
        return Error::invalid("JPEG: the file has no frame header");
    return ImageInfo{FileFormat::jpeg, decoded.width, decoded.height};
}

Result<std::vector<std::byte>> encodeJPEG(const Image& image, double quality) {
    if (image.width <= 0 || image.height <= 0 || image.width > MAX_SIDE || image.height > MAX_SIDE)
        return Error::invalid("JPEG: cannot encode an image of " + std::to_string(image.width) + " x " +
                              std::to_string(image.height));
    if (image.pixels.size() < size_t(image.width) * size_t(image.height) * 4)
        return Error::invalid("JPEG: the image holds fewer pixels than its size");
    // libjpeg's scale: 1 (smallest) to 100.
    const double q = std::isnan(quality) ? 0.0 : std::clamp(quality, 0.0, 1.0);
    const int level = std::max(1, int(std::lround(q * 100)));
    ErrorManager errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool encoded = encodeInto(image, level, errors, &buffer, &size);
    std::vector<std::byte> out;
    if (encoded) out.assign(reinterpret_cast<const std::byte*>(buffer), reinterpret_cast<const std::byte*>(buffer) + size);
    std::free(buffer);
    if (!encoded) return Error::general(std::string("JPEG: ") + errors.message);
    return out;
}

std::optional<Orientation> exifOrientation(std::span<const std::byte> tiff) {
    // TIFF header: byte order "II" or "MM", 42, offset of the first directory.
    if (tiff.size() < 8)
        return std::nullopt;
    const auto byte = [&](size_t i) { return unsigned(tiff[i]); };
    bool littleEndian;
    if (byte(0) == 'I' && byte(1) == 'I')
        littleEndian = true;
    else if (byte(0) == 'M' && byte(1) == 'M')
        littleEndian = false;
    else
        return std::nullopt;
    const auto u16 = [&](size_t i) -> uint32_t {
        return littleEndian ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1);
    };
    const auto u32 = [&](size_t i) -> uint32_t {
        return littleEndian ? u16(i) | u16(i + 2) << 16 : u16(i) << 16 | u16(i + 2);
    };
    if (u16(2) != 42)
        return std::nullopt;
    const uint64_t directory = u32(4);
    if (directory > tiff.size() - 2)
        return std::nullopt;
    const uint64_t entries = u16(size_t(directory));
    // Each entry: tag, type, count (4 bytes), value (4 bytes).
    if (entries * 12 > tiff.size() - directory - 2)
        return std::nullopt;
    constexpr uint32_t ORIENTATION_TAG = 0x0112;
    constexpr uint32_t SHORT_TYPE = 3;
    for (uint64_t i = 0; i < entries; ++i) {
        const size_t entry = size_t(directory + 2 + i * 12);
        if (u16(entry) != ORIENTATION_TAG)
            continue;
        if (u16(entry + 2) != SHORT_TYPE || u32(entry + 4) != 1)
            return std::nullopt;
        return orientationFromExif(u16(entry + 8));
    }
    return std::nullopt;
}

Result<Image> decodeJPEG(std::span<const std::byte> data) {
    if (sniff(data) != FileFormat::jpeg)
        return Error::invalid("JPEG: the data does not begin with a JPEG marker");
    ErrorManager errors{};
    Decoded decoded;
    Image out;
    std::vector<std::byte> row;
    if (!decodeInto(data, errors, decoded, out.pixels, row))
        return errors.pastLimits ? Error::pastLimit(std::string("JPEG: ") + errors.message)
                                 : Error::invalid(std::string("JPEG: ") + errors.message);
    out.width = decoded.width;
    out.height = decoded.height;
    out.pixelOrder = PixelOrder::bgra;
    out.orientation = decoded.orientation.value_or(Orientation::up);
    return out;
}

}  // namespace pemlark::image
