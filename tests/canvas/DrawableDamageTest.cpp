/*
 * Plays short sequences of frames against DrawableDamage and checks which part of a drawable must
 * be copied again. Every frame keeps one order: frameRendered records what was redrawn, then the
 * question is asked, then blitted records which drawable was brought up to date and how. Asking
 * after blitted would compare the drawable with itself. An answer of nullopt means everything or
 * unknown, which differs from an empty answer, meaning that nothing changed.
 */
#include "engine/canvas/DrawableDamage.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/Texture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace pemlark {
namespace {

// One frame: what it redrew, then which drawable it blitted and how, and the region asked of it.
struct Frame {
    IntRect redrawn;
    size_t drawable;
    std::optional<IntRect> expected;  // none: the whole drawable
    bool fxaa = false;
    bool drawnOver = false;
};

// One frame of blits: what it redrew, which drawable it blitted and how, and the regions asked of
// it (none: the whole drawable).
struct BlitFrame {
    IntRect redrawn;
    size_t drawable;
    std::optional<std::vector<IntRect>> expected;
    bool fxaa = false;
    bool drawnOver = false;
};

// Several drawables take turns, so each lags behind the target by a different number of frames and
// needs the regions of all the frames it missed.
TEST(DrawableDamage, ADrawableIsBlittedWhereTheTargetChangedSinceItLastReceivedItTheSameWay) {
    const IntRect bounds(0, 0, 200, 100);
    const IntRect a(50, 40, 10, 10), b(120, 20, 4, 4);
    // A negative inset enlarges the rectangle. FXAA reads neighbouring pixels, so a change also
    // alters pixels just outside its region.
    const auto grown = [](IntRect r) { return r.inset(-DrawableDamage::FXAA_REACH); };
    using Rects = std::vector<IntRect>;
    struct Case {
        const char* name;
        std::vector<BlitFrame> frames;
        bool invalidateBeforeLast = false;
    };
    // In the second case drawable 0 missed a, an empty frame and b, so it gets a and b; drawable 1
    // has had a already and gets b alone. Joining goes by area: two touching 10 × 10 squares cost
    // 200 apart and 200 as one 20 × 10, so they join, while a and b would need 74 × 30. In the
    // FXAA case x = 196 grows by 8 to 188, and what passes the right and top edges is cut off,
    // leaving 12 × 11.
    const Case cases[] = {
        {"a drawable never blitted is blitted whole", {{a, 0, std::nullopt}}},
        {"drawables taking turns gather the regions redrawn since their turn, apart",
         {{bounds, 0, std::nullopt}, {a, 1, std::nullopt}, {IntRect::zero, 2, std::nullopt}, {b, 0, Rects{a, b}},
          {IntRect::zero, 1, Rects{b}}, {IntRect::zero, 1, Rects{}}}},
        {"regions whose bounding rectangle costs no more than both are joined",
         {{bounds, 0, std::nullopt}, {a, 1, std::nullopt}, {IntRect(60, 40, 10, 10), 1, Rects{IntRect(60, 40, 10, 10)}},
          {IntRect(55, 42, 10, 6), 1, Rects{IntRect(55, 42, 10, 6)}}, {b, 0, Rects{IntRect(50, 40, 20, 10), b}}}},
        {"a region joining one to another joins all three",
         {{bounds, 0, std::nullopt}, {IntRect(0, 0, 10, 10), 1, std::nullopt},
          {IntRect(20, 0, 10, 10), 1, Rects{IntRect(20, 0, 10, 10)}},
          {IntRect(10, 0, 10, 10), 0, Rects{IntRect(0, 0, 30, 10)}}}},
        {"an FXAA blit reaches around the regions, within the target",
         {{bounds, 0, std::nullopt, true}, {a, 0, Rects{grown(a)}, true},
          {IntRect(196, 0, 4, 3), 0, Rects{IntRect(188, 0, 12, 11)}, true}}},
        {"a drawable blitted another way is blitted whole",
         {{bounds, 0, std::nullopt, true}, {a, 0, std::nullopt}, {b, 0, Rects{b}}}},
        {"a drawable drawn over is blitted whole",
         {{bounds, 0, std::nullopt, false, true}, {a, 0, std::nullopt}, {b, 0, Rects{b}}}},
        {"a drawable older than the kept frames is blitted whole",
         [&] {
             // Drawable 0 is blitted once and then misses HISTORY frames. With the last one it
             // needs HISTORY + 1 regions, one more than is kept, so the answer must be the whole
             // drawable.
             std::vector<BlitFrame> frames{{bounds, 0, std::nullopt}};
             for (size_t i = 0; i < DrawableDamage::HISTORY; ++i)
                 frames.push_back({a, 1, i == 0 ? std::nullopt : std::optional(Rects{a})});
             frames.push_back({a, 0, std::nullopt});
             return frames;
         }()},
        {"a drawable as old as the kept frames is not",
         [&] {
             // One frame fewer than above: the last frame makes exactly HISTORY regions, all still
             // kept, so b alone is enough. The two cases together pin down the limit from both
             // sides.
             std::vector<BlitFrame> frames{{bounds, 0, std::nullopt}};
             for (size_t i = 1; i < DrawableDamage::HISTORY; ++i)
                 frames.push_back({IntRect::zero, 1, i == 1 ? std::nullopt : std::optional(Rects{})});
             frames.push_back({b, 0, Rects{b}});
             return frames;
         }()},
        {"a change outside the frames blits everything", {{bounds, 0, std::nullopt}, {a, 0, std::nullopt}}, true},
    };
    const auto device = GraphicsDevice::shared().device().value();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The textures serve only as identities. They measure 4 × 4 while the regions are clipped
        // to the 200 × 100 passed as bounds, so their own size plays no part.
        std::vector<std::shared_ptr<gpu::Texture>> drawables;
        for (int i = 0; i < 3; ++i)
            drawables.push_back(device->makeTexture(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::bgra8Unorm, 4, 4, false)));
        DrawableDamage damage;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            SCOPED_TRACE(i);
            const BlitFrame& f = c.frames[i];
            // Comes before the last frame is recorded, so that the region of that frame alone
            // cannot pass for the whole change.
            if (c.invalidateBeforeLast && i + 1 == c.frames.size()) damage.invalidate();
            damage.frameRendered(f.redrawn);
            EXPECT_EQ(damage.blitRegions(drawables[f.drawable], f.fxaa, bounds), f.expected);
            damage.blitted(drawables[f.drawable], f.fxaa, f.drawnOver);
        }
    }
}

// Once the old texture is released, a new one may be given the same address. Comparing bare
// addresses would then take the new, empty texture for one that is up to date.
TEST(DrawableDamage, ATextureMadeWhereAnOldOneWasIsBlittedWhole) {
    const IntRect bounds(0, 0, 64, 64);
    const auto device = GraphicsDevice::shared().device().value();
    const auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::bgra8Unorm, 4, 4, false);
    DrawableDamage damage;
    auto old = device->makeTexture(descriptor);
    damage.frameRendered(bounds);
    damage.blitted(old, false, false);
    old.reset();
    const auto replacement = device->makeTexture(descriptor);
    // Nothing was redrawn, so a drawable taken for the old one would get an empty list. Only
    // nullopt shows that it was recognised as new.
    damage.frameRendered(IntRect::zero);
    EXPECT_EQ(damage.blitRegions(replacement, false, bounds), std::nullopt);
    EXPECT_EQ(damage.blitRegions(nullptr, false, bounds), std::nullopt);
}

// What a picture changed of the picture before it, whichever drawable each went to: the regions
// redrawn since the blit before, when both were blitted the same way and nothing was drawn over.
TEST(DrawableDamage, APictureChangedOfTheOneBeforeWhatWasRedrawnSince) {
    const IntRect bounds(0, 0, 200, 100);
    const IntRect a(50, 40, 10, 10), b(120, 20, 4, 4);
    struct Case {
        const char* name;
        std::vector<Frame> frames;  // expected: the change asked before each blit
        bool invalidateBeforeLast = false;
    };
    // Something drawn over a picture spoils two answers: the one for that picture and the one for
    // the next, where it disappears again. The third answer, a, is known once more. A switch
    // between FXAA and plain spoils only the answer at the switch.
    const Case cases[] = {
        {"the first picture is unknown", {{a, 0, std::nullopt}}},
        {"drawables taking turns change by each frame's region",
         {{bounds, 0, std::nullopt}, {a, 1, a}, {IntRect::zero, 2, IntRect::zero}, {b, 0, b}}},
        {"an FXAA blit changes around the region, within the target",
         {{bounds, 0, std::nullopt, true}, {a, 1, a.inset(-DrawableDamage::FXAA_REACH), true},
          {IntRect(196, 0, 4, 3), 2, IntRect(188, 0, 12, 11), true}}},
        {"a blit of the other way is unknown", {{bounds, 0, std::nullopt, true}, {a, 1, std::nullopt}, {b, 2, b}}},
        {"drawn over then or now is unknown",
         {{bounds, 0, std::nullopt}, {a, 1, std::nullopt, false, true}, {b, 2, std::nullopt}, {a, 0, a}}},
        {"a change outside the frames is unknown", {{bounds, 0, std::nullopt}, {a, 1, std::nullopt}}, true},
    };
    const auto device = GraphicsDevice::shared().device().value();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<gpu::Texture>> drawables;
        for (int i = 0; i < 3; ++i)
            drawables.push_back(device->makeTexture(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::bgra8Unorm, 4, 4, false)));
        DrawableDamage damage;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            SCOPED_TRACE(i);
            const Frame& f = c.frames[i];
            if (c.invalidateBeforeLast && i + 1 == c.frames.size()) damage.invalidate();
            damage.frameRendered(f.redrawn);
            // Asked before blitted, which makes the current picture the one that the next frame is
            // compared with.
            EXPECT_EQ(damage.changeSinceLastBlit(f.fxaa, f.drawnOver, bounds), f.expected);
            damage.blitted(drawables[f.drawable], f.fxaa, f.drawnOver);
        }
    }
}

}  // namespace
}  // namespace pemlark
