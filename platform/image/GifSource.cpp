// GIF frames through giflib, from memory. The scan skips each image's compressed blocks without
// decoding them; a frame is decoded row by row into the screen, clipped to it, so no buffer beyond
// one row and the screen (and the saved rectangle of a "restore previous" frame) is made.
#include "platform/image/GifSource.hpp"

#include "platform/image/Image+Private.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include <gif_lib.h>

namespace pemlark::image {

namespace gifsource {

// The cursor giflib reads through. It borrows the bytes, so both it and the vector must outlive
// the decoder opened on it and stay at the same address.
struct MemoryReader {
    const std::vector<std::byte>* data = nullptr;
    size_t position = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    if (length <= 0) return 0;
    // position never passes the end of the data, so the subtraction cannot wrap. Near the end the
    // count comes out short, which giflib takes as a read error; that is how a cut-off file shows
    // up.
    const size_t n = std::min<size_t>(size_t(length), reader->data->size() - reader->position);
    if (n > 0) std::memcpy(buffer, reader->data->data() + reader->position, n);
    reader->position += n;
    return int(n);
}

struct CloseGif {
    void operator()(GifFileType* gif) const {
        int error = 0;
        (void)DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, CloseGif>;

Error gifError(std::string_view what, int code) {
    // GifErrorString gives null for a code it does not know, and building a string from null is
    // undefined, hence the fallback text.
    const char* text = GifErrorString(code);
    return Error::invalid("GIF: " + std::string(what) + ": " + (text ? text : "unknown error"));
}

// What the scan keeps of each image's control block. The defaults stand for an image without one:
// no delay, nothing to dispose of and no transparent index.
struct FrameInfo {
    std::optional<double> delay;
    int disposal = DISPOSAL_UNSPECIFIED;
    int transparent = NO_TRANSPARENT_COLOR;
};

// The control block ahead of the next image, read from an extension record; the record's blocks
// are consumed.
bool readExtension(GifFileType* gif, GraphicsControlBlock& control, bool& haveControl) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    // block[0] is the length of the block and its payload starts at block + 1. haveControl is set
    // here but never cleared, so a comment or application extension between the control block and
    // its image does not lose it.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 &&
        DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
        haveControl = true;
    // The remaining blocks have to be read up to the null that ends the record, or the next record
    // type would be read from the middle of this one.
    while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

struct Rect {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // clipped to the screen; empty when x0 >= x1
};

}  // namespace gifsource

using namespace gifsource;

// Lives on the heap behind GifSource's pointer, so moving a source leaves reader and data where
// they are; the decoder holds the address of reader, which holds that of data. Frames are
// composited in order, and next, screen, pendingDisposal, pendingRect and saved have to advance
// together.
struct GifSource::State {
    std::vector<std::byte> data;
    int64_t width = 0;
    int64_t height = 0;
    std::vector<FrameInfo> frames;
    bool endsEarly = false;  // the scan stopped before the trailer

    // The decoder, positioned after frame `next - 1`, whose composited screen is `screen`.
    MemoryReader reader;
    GifHandle decoder;
    int64_t next = 0;
    bool broken = false;
    std::vector<std::byte> screen;
    // What the previous frame asks to be done before the next is drawn.
    int pendingDisposal = DISPOSAL_UNSPECIFIED;
    Rect pendingRect;
    std::vector<std::byte> saved;  // the pending rectangle's pixels for a restore
    bool changed = true;           // the last frame drawn changed the screen

    // Goes back to the state before frame 0: a fresh decoder at the first byte and a clear screen.
    // pendingRect may keep its old value because the unspecified disposal means it is not used.
    Status restart() {
        reader = MemoryReader{&data, 0};
        int error = 0;
        decoder.reset(DGifOpen(&reader, readFromMemory, &error));
        if (!decoder) return gifError("not a GIF file", error);
        next = 0;
        broken = false;
        screen.assign(size_t(width) * size_t(height) * 4, std::byte{0});
        pendingDisposal = DISPOSAL_UNSPECIFIED;
        saved.clear();
        changed = true;
        return {};
    }

    // Carries out what the previous frame asked for, before the next one is drawn. It runs at that
    // point and not right after the frame, because the frame must be handed out with its own
    // pixels still on the screen.
    void applyPendingDisposal() {
        const Rect& r = pendingRect;
        const size_t rowBytes = size_t(r.x1 - r.x0) * 4;
        if (pendingDisposal == DISPOSE_BACKGROUND) {
            for (int64_t y = r.y0; rowBytes > 0 && y < r.y1; ++y) {
                std::byte* row = screen.data() + (size_t(y) * size_t(width) + size_t(r.x0)) * 4;
                // Once a difference is found the comparison is skipped for the rest of the frame,
                // while the clearing goes on.
                if (!changed && std::any_of(row, row + rowBytes, [](std::byte b) { return b != std::byte{0}; }))
                    changed = true;
                std::memset(row, 0, rowBytes);
            }
        } else if (pendingDisposal == DISPOSE_PREVIOUS && !saved.empty()) {
            for (int64_t y = r.y0; rowBytes > 0 && y < r.y1; ++y) {
                std::byte* row = screen.data() + (size_t(y) * size_t(width) + size_t(r.x0)) * 4;
                const std::byte* kept = saved.data() + size_t(y - r.y0) * rowBytes;
                if (!changed && std::memcmp(row, kept, rowBytes) != 0) changed = true;
                std::memcpy(row, kept, rowBytes);
            }
        }
        pendingDisposal = DISPOSAL_UNSPECIFIED;
        saved.clear();
    }

    // Decodes the decoder's next image onto the screen.
    Status drawNext() {
        GifFileType* gif = decoder.get();
        for (;;) {
            GifRecordType record = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif, &record) == GIF_ERROR) return gifError("damaged record", gif->Error);
            if (record == TERMINATE_RECORD_TYPE) return Error::invalid("GIF: the image ends early");
            if (record == EXTENSION_RECORD_TYPE) {
                // The scan has already stored the control data in frames, so here extensions are
                // read just to get past them.
                GraphicsControlBlock ignored{};
                bool have = false;
                if (!readExtension(gif, ignored, have)) return gifError("damaged extension", gif->Error);
                continue;
            }
            if (record == IMAGE_DESC_RECORD_TYPE) break;
        }
        if (DGifGetImageDesc(gif) == GIF_ERROR) return gifError("damaged image descriptor", gif->Error);
        const GifImageDesc& desc = gif->Image;
        const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        // The scan and this method meet the images in the same order, so entry next belongs to the
        // image just reached. frame() keeps next below the frame count.
        const FrameInfo& info = frames[size_t(next)];

        // Frame 0 has nothing to repeat and counts as changed. For later frames the flag starts
        // false, and either the disposal or the drawing can raise it.
        changed = next == 0;
        applyPendingDisposal();
        // On a screen 10 wide, an image at Left 8 with Width 5 gives x0 = 8 and x1 = 10. One at
        // Left 12 gives 10 and 10, an empty rectangle that draws nothing.
        Rect rect{std::clamp<int64_t>(desc.Left, 0, width), std::clamp<int64_t>(desc.Top, 0, height),
                  std::clamp<int64_t>(int64_t(desc.Left) + desc.Width, 0, width),
                  std::clamp<int64_t>(int64_t(desc.Top) + desc.Height, 0, height)};
        if (rect.x1 < rect.x0) rect.x1 = rect.x0;
        if (rect.y1 < rect.y0) rect.y1 = rect.y0;
        const size_t rowBytes = size_t(rect.x1 - rect.x0) * 4;
        // The copy must come after the previous frame's disposal and before this frame's first
        // pixel, since it is the picture the next frame will start from.
        if (info.disposal == DISPOSE_PREVIOUS) {
            saved.resize(rowBytes * size_t(rect.y1 - rect.y0));
            // A frame wholly off the screen keeps nothing.
            for (int64_t y = rect.y0; rowBytes > 0 && y < rect.y1; ++y)
                std::memcpy(saved.data() + size_t(y - rect.y0) * rowBytes,
                            screen.data() + (size_t(y) * size_t(width) + size_t(rect.x0)) * 4, rowBytes);
        }
        pendingDisposal = info.disposal;
        pendingRect = rect;

        if (desc.Width < 1 || desc.Height < 1) return {};
        std::vector<GifPixelType> line(size_t(desc.Width));
        const auto drawRow = [&](int row) {
            const int64_t y = int64_t(desc.Top) + row;
            if (y < rect.y0 || y >= rect.y1 || !colours) return;
            for (int64_t x = rect.x0; x < rect.x1; ++x) {
                const int index = line[size_t(x - desc.Left)];
                // A skipped pixel keeps what the screen already shows. NO_TRANSPARENT_COLOR is -1,
                // which no index equals, and an index past the end of the colour table is left
                // undrawn instead of read.
                if (index == info.transparent || index >= colours->ColorCount) continue;
                const GifColorType& c = colours->Colors[index];
                std::byte* p = screen.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
                const std::byte bgra[4] = {std::byte(c.Blue), std::byte(c.Green), std::byte(c.Red), std::byte{0xFF}};
                if (!changed && std::memcmp(p, bgra, 4) != 0) changed = true;
                std::memcpy(p, bgra, 4);
            }
        };
        // Interlaced rows arrive in four passes. For a height of 10 the order is 0, 8, then 4,
        // then 2, 6, then 1, 3, 5, 7, 9, so each row is drawn once.
        if (desc.Interlace) {
            static constexpr int START[] = {0, 4, 2, 1}, STEP[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int row = START[pass]; row < desc.Height; row += STEP[pass]) {
                    // Rows outside the screen are decoded too: the compressed data is one
                    // sequential stream, and the decoder has to reach its end before the next
                    // record can be read.
                    if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
                        return gifError("damaged image data", gif->Error);
                    drawRow(row);
                }
        } else {
            for (int row = 0; row < desc.Height; ++row) {
                if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
                    return gifError("damaged image data", gif->Error);
                drawRow(row);
            }
        }
        if (!colours) return Error::invalid("GIF: the image has no colour table");
        return {};
    }
};

GifSource::GifSource(std::unique_ptr<State> state) : mState(std::move(state)) {}
// The moves and the destructor are defined here because the header only declares State, and
// unique_ptr needs the complete type to delete it.
GifSource::GifSource(GifSource&&) noexcept = default;
GifSource& GifSource::operator=(GifSource&&) noexcept = default;
GifSource::~GifSource() = default;

// Walks the records once with a decoder of its own, which is closed on return; frame() opens
// another one later. Damage ends the loop, and whether that is an error depends on whether an
// image was read before it.
Result<GifSource> GifSource::open(std::span<const std::byte> data) {
    auto state = std::make_unique<State>();
    state->data.assign(data.begin(), data.end());
    MemoryReader reader{&state->data, 0};
    int error = 0;
    GifHandle gif(DGifOpen(&reader, readFromMemory, &error));
    if (!gif) return gifError("not a GIF file", error);
    state->width = gif->SWidth;
    state->height = gif->SHeight;

    GraphicsControlBlock control{};
    bool haveControl = false;
    bool damaged = false, complete = false;
    while (!damaged) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) break;
        if (record == TERMINATE_RECORD_TYPE) {
            complete = true;
            break;
        }
        if (record == EXTENSION_RECORD_TYPE) {
            if (!readExtension(gif.get(), control, haveControl)) break;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;
        // An image is decoded row by row however large it claims to be, but none beyond the pixel
        // limit is taken: the file is damaged from there.
        const GifImageDesc& desc = gif->Image;
        if (int64_t(desc.Width) * int64_t(desc.Height) > MAX_PIXEL_COUNT) {
            if (state->frames.empty())
                return Error::invalid("GIF: an image of " + std::to_string(desc.Width) + " x " +
                                      std::to_string(desc.Height) + " pixels is beyond the limits");
            break;
        }
        // The image's compressed blocks, skipped.
        int codeSize = 0;
        GifByteType* block = nullptr;
        if (DGifGetCode(gif.get(), &codeSize, &block) == GIF_ERROR) break;
        while (block)
            if (DGifGetCodeNext(gif.get(), &block) == GIF_ERROR) {
                // The flag carries the failure out of the inner loop. The image is then not added,
                // so frames holds just those whose blocks were read to the end.
                damaged = true;
                break;
            }
        if (damaged) break;
        FrameInfo info;
        if (haveControl) {
            info.delay = double(control.DelayTime) / 100.0;
            info.disposal = control.DisposalMode;
            info.transparent = control.TransparentColor;
        }
        state->frames.push_back(info);
        // A control block applies to one image, so it is dropped here; otherwise the next image
        // without one would inherit its delay, disposal and transparent index.
        control = GraphicsControlBlock{};
        haveControl = false;
    }
    if (state->frames.empty()) return Error::invalid("GIF: the file holds no image");
    // A source holds the composited screen, the copy a frame is handed out in and the saved
    // rectangle of a "restore previous" frame: three screens at most, checked before any is made
    // and after the scan, so that bytes holding no image are told as such whatever screen they
    // claim.
    if (Status fits = checkDecodable("GIF", state->width, state->height, 3); !fits) return fits.error();
    // complete is set by the trailer alone, so a read error, a damaged block and a later image
    // beyond the pixel limit all count as ending early.
    state->endsEarly = !complete;
    return GifSource(std::move(state));
}

int64_t GifSource::frameCount() const { return int64_t(mState->frames.size()); }
bool GifSource::endsEarly() const { return mState->endsEarly; }
int64_t GifSource::width() const { return mState->width; }
int64_t GifSource::height() const { return mState->height; }

std::optional<double> GifSource::delay(int64_t index) const {
    if (index < 0 || index >= frameCount()) return std::nullopt;
    return mState->frames[size_t(index)].delay;
}

Result<Image> GifSource::frame(int64_t index) {
    if (index < 0 || index >= frameCount())
        return Error::invalid("GIF: no frame " + std::to_string(index) + " among " + std::to_string(frameCount()));
    State& s = *mState;
    // next is one past the frame on the screen, so asking for the same frame again also starts
    // over. After frame(2), frame(5) draws 3, 4 and 5, while a second frame(2) draws 0, 1 and 2
    // again.
    if (!s.decoder || index < s.next) {
        if (Status started = s.restart(); !started) return started.error();
    }
    while (s.next <= index) {
        if (s.broken) return Error::invalid("GIF: frame " + std::to_string(index) + " follows a damaged frame");
        if (Status drawn = s.drawNext(); !drawn) {
            // The failed image may have left some rows on the screen and the decoder in
            // mid-stream, so nothing further is drawn from this state. next has not moved, so
            // earlier frames can still be had through a restart, which clears the flag.
            s.broken = true;
            s.changed = true;
            return drawn.error();
        }
        ++s.next;
    }
    Image out;
    out.width = s.width;
    out.height = s.height;
    out.pixelOrder = PixelOrder::bgra;
    // A copy, because the screen goes on to be the base of the next frame.
    out.pixels = s.screen;
    return out;
}

// The comparison is with the frame one index lower, not with the one handed out before: after a
// jump from frame 2 to 5 it tells whether 5 repeats 4.
bool GifSource::lastFrameRepeats() const { return !mState->changed; }

}  // namespace pemlark::image
