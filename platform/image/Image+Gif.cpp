// GIF decoding through giflib, from memory: the first frame drawn on the logical screen, which
// starts clear. The screen's size and the frame's placement are checked before anything is drawn.
#include "platform/image/Image.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include <gif_lib.h>

namespace pemlark::image {

namespace {

struct MemoryReader {
    std::span<const std::byte> data;
    size_t position = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    if (length <= 0) return 0;
    const size_t n = std::min<size_t>(size_t(length), reader->data.size() - reader->position);
    std::memcpy(buffer, reader->data.data() + reader->position, n);
    reader->position += n;
    return int(n);
}

struct CloseGif {
    void operator()(GifFileType* gif) const {
        int error = 0;
        (void)DGifCloseFile(gif, &error);
    }
};

Error gifError(std::string_view what, int code) {
    const char* text = GifErrorString(code);
    return Error::invalid("GIF: " + std::string(what) + ": " + (text ? text : "unknown error"));
}

}  // namespace

Result<Image> decodeGIF(std::span<const std::byte> data) {
    MemoryReader reader{data};
    int error = 0;
    std::unique_ptr<GifFileType, CloseGif> gif(DGifOpen(&reader, readFromMemory, &error));
    if (!gif) return gifError("not a GIF file", error);
    const int64_t width = gif->SWidth, height = gif->SHeight;
    if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE || width * height > MAX_PIXEL_COUNT)
        return Error::invalid("GIF: a screen of " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels is beyond the limits");

    // Records up to the first image; its extension blocks are kept for the control block.
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return gifError("damaged record", gif->Error);
        if (record == TERMINATE_RECORD_TYPE) return Error::invalid("GIF: the file holds no image");
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return gifError("damaged extension", gif->Error);
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                (void)DGifExtensionToGCB(block[0], block + 1, &control);
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return gifError("damaged extension", gif->Error);
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return gifError("damaged image descriptor", gif->Error);
        break;
    }

    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!colours) return Error::invalid("GIF: the image has no colour table");
    if (desc.Left < 0 || desc.Top < 0 || desc.Width < 1 || desc.Height < 1 || desc.Left + desc.Width > width ||
        desc.Top + desc.Height > height)
        return Error::invalid("GIF: the image lies outside its screen");

    std::vector<GifPixelType> indices(size_t(desc.Width) * size_t(desc.Height));
    if (desc.Interlace) {
        static constexpr int START[] = {0, 4, 2, 1}, STEP[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = START[pass]; y < desc.Height; y += STEP[pass])
                if (DGifGetLine(gif.get(), indices.data() + size_t(y) * size_t(desc.Width), desc.Width) == GIF_ERROR)
                    return gifError("damaged image data", gif->Error);
    } else {
        for (int y = 0; y < desc.Height; ++y)
            if (DGifGetLine(gif.get(), indices.data() + size_t(y) * size_t(desc.Width), desc.Width) == GIF_ERROR)
                return gifError("damaged image data", gif->Error);
    }

    Image out;
    out.width = width;
    out.height = height;
    out.pixelOrder = PixelOrder::bgra;
    out.pixels.assign(size_t(width) * size_t(height) * 4, std::byte{0});
    for (int y = 0; y < desc.Height; ++y) {
        for (int x = 0; x < desc.Width; ++x) {
            const int index = indices[size_t(y) * size_t(desc.Width) + size_t(x)];
            if (index == control.TransparentColor || index >= colours->ColorCount) continue;
            const GifColorType& c = colours->Colors[index];
            std::byte* p = out.pixels.data() + (size_t(desc.Top + y) * size_t(width) + size_t(desc.Left + x)) * 4;
            p[0] = std::byte(c.Blue);
            p[1] = std::byte(c.Green);
            p[2] = std::byte(c.Red);
            p[3] = std::byte{0xFF};
        }
    }
    return out;
}

}  // namespace pemlark::image
