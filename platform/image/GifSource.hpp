#pragma once
// The frames of an animated GIF, one at a time: the file's records are scanned when it is opened
// (no pixel is decoded then), and frame i comes out composited on the logical screen as the
// disposals of the frames before it ask (none and 1 keep, 2 clears the frame's rectangle, 3
// restores what was under it). Only the screen being composited is held. Any thread; one source
// is used by one thread at a time.
#include "platform/foundation/Result.hpp"
#include "platform/image/Image.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pemlark::image {

class GifSource {
public:
    // The bytes are copied. Not a GIF, a first image beyond the pixel limit, a file holding no
    // image or a screen beyond the decode limits (those of decode, for the three screens a source
    // may hold at once: pastLimit) is an error; a file damaged after its first image keeps the
    // images read before the damage.
    static Result<GifSource> open(std::span<const std::byte> data);

    GifSource(GifSource&&) noexcept;
    GifSource& operator=(GifSource&&) noexcept;
    ~GifSource();

    [[nodiscard]] int64_t frameCount() const;
    // The file is damaged or cut off before its end: frameCount counts the images read before.
    [[nodiscard]] bool endsEarly() const;
    // The logical screen, the size of every frame.
    [[nodiscard]] int64_t width() const;
    [[nodiscard]] int64_t height() const;
    // The delay stored for frame i in seconds (hundredths / 100, not clamped); none for a frame
    // without a graphics control block and for an index out of range.
    [[nodiscard]] std::optional<double> delay(int64_t index) const;
    // Frame i as premultiplied BGRA pixels on the screen, which starts clear. Reading the frames in
    // order decodes each once; an earlier index starts again from frame 0. A frame whose data is
    // damaged, and every later one, is an error.
    Result<Image> frame(int64_t index);
    // Whether the frame the last frame() call gave has the very pixels of the one before it (its
    // disposal and its image changed nothing); false for frame 0 and after a failure.
    [[nodiscard]] bool lastFrameRepeats() const;

private:
    struct State;
    explicit GifSource(std::unique_ptr<State> state);
    std::unique_ptr<State> mState;
};

}  // namespace pemlark::image
