#pragma once
// An animated GIF as a new symbol clip at 100 frames per second (a clip frame is the hundredth of a
// second a GIF counts its delays in): one animation layer with one drawing per GIF frame, each
// holding one pixel layer of the frame composited on the GIF's screen (a frame whose pixels repeat
// the one before shares that frame's texture). Frames are decoded on the export queue in batches,
// each while the main thread places the one before it, and a cancel seen between batches takes
// back everything the import registered. Main thread.
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/io/import/ImportResult.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pemlark {

class AnimationEditor;
class Progress;
namespace image {
class GifSource;
}

class GifImporter {
public:
    GifImporter() = delete;

    // The clip's id or the error, and, for a GIF damaged or cut off before its end, the note that
    // says how many of its frames came in.
    using Completion = std::function<void(std::optional<GUID>, std::optional<Error>, std::vector<ImportNote>)>;

    // The clip named name ("Unnamed" when none) of the GIF's screen size, registered in the
    // editor's project and inserted into the current clip as one undoable step when addToClip.
    // onCompletion once, on the main thread: the clip's id; before load returns unsupportedFileType
    // for bytes that are no GIF or no frame, pastLimit for a screen beyond the decode limits or
    // frames that checkFramesFitBudget refuses against the resource manager's memory limit;
    // cancelled when the progress was cancelled (frame 0 is always taken first). Frames
    // larger than 4096 x 4096 are fitted inside that size and scaled to cover the clip; a frame
    // that does not decode leaves its drawing's layer without pixels and counts as damaged.
    static void load(std::optional<std::string> name, std::span<const std::byte> gif, bool addToClip,
                     const std::shared_ptr<AnimationEditor>& editor, const std::shared_ptr<Progress>& progress,
                     Completion onCompletion);

    // The refusal (pastLimit, told to the user), from the scanned records alone, of a GIF whose
    // frames would pass budgetBytes with a texture each in the format, fitted inside 4096 x 4096
    // (repeats are known only once decoded, so each frame counts); none when they stay within it.
    [[nodiscard]] static std::optional<Error> checkFramesFitBudget(const image::GifSource& source, int64_t budgetBytes,
                                                                   TexturePixelFormat format);

    // Frame index's delay in clip frames: the stored hundredths, at least 1; 1 without a delay.
    [[nodiscard]] static int64_t getFrameDuration(int64_t index, const image::GifSource& source);
};

}  // namespace pemlark
