#pragma once
// What of a drawable texture a canvas frame must blit again. The canvas's render target changes
// only inside the regions its frames redraw, and the view's drawables take turns: a drawable that
// received the target a few frames ago is still right outside the regions redrawn since, if it was
// blitted the same way (plainly or with FXAA) and nothing was drawn over it then. Main thread.
#include "engine/foundation/IntRect.hpp"
#include "platform/gpu/Forward.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class DrawableDamage {
public:
    // Frames whose redrawn regions are kept; a drawable last blitted before them is blitted whole.
    static constexpr size_t HISTORY = 8;
    // Pixels around a redrawn region whose FXAA blit reads it: its taps reach 5 pixels away. A
    // plain blit reads the pixel it writes.
    static constexpr int64_t FXAA_REACH = 8;

    // A frame redrew this region of the target (empty: nothing).
    void frameRendered(const IntRect& redrawn);
    // The parts of the drawable's texture (the whole target: bounds) this frame must blit, by FXAA
    // or plainly: none for all of it; no rectangles when it is right already. Regions redrawn apart
    // stay apart; those whose bounding rectangle is no larger than they are together are joined.
    [[nodiscard]] std::optional<std::vector<IntRect>> blitRegions(const std::shared_ptr<gpu::Texture>& drawable,
                                                                  bool fxaa, const IntRect& bounds) const;
    // Where the picture of a frame blitted so differs from the picture of the frame blitted before
    // it (into any drawable), within bounds: none when unknown (no frame before, an invalidation
    // since, a blit of the other way, something drawn over then or now, or older than the kept
    // frames). Asked before blitted().
    [[nodiscard]] std::optional<IntRect> changeSinceLastBlit(bool fxaa, bool drawnOver, const IntRect& bounds) const;
    // The frame blitted the target into the drawable so, and drew over it or not.
    void blitted(const std::shared_ptr<gpu::Texture>& drawable, bool fxaa, bool drawnOver);
    // The target changed outside the frames (or was replaced): every drawable is blitted whole.
    void invalidate() {
        mDrawables.clear();
        mLastBlit.reset();
    }

private:
    struct Content {
        std::weak_ptr<gpu::Texture> texture;
        uint64_t frame = 0;  // the frame that last blitted it
        bool fxaa = false;
        bool drawnOver = false;
    };
    [[nodiscard]] const Content* contentOf(const std::shared_ptr<gpu::Texture>& drawable) const;
    // The regions redrawn after the frame given up to this one, widened for an FXAA blit: their
    // bounding rectangle, or the regions joined as blitRegions joins them.
    [[nodiscard]] IntRect redrawnSince(uint64_t frame, bool fxaa, const IntRect& bounds) const;
    [[nodiscard]] std::vector<IntRect> regionsRedrawnSince(uint64_t frame, bool fxaa, const IntRect& bounds) const;

    uint64_t mFrame = 0;
    std::deque<IntRect> mRedrawn;  // back(): frame mFrame
    std::vector<Content> mDrawables;
    std::optional<Content> mLastBlit;  // of any drawable
};

}  // namespace pemlark
