/*
 * Works out which parts of a drawable are out of date, from a short record of what each frame
 * redrew. frameRendered numbers a frame and stores its rectangle, blitted stamps a drawable with
 * the current number, and the queries gather the rectangles of the frames after that stamp. A
 * frame must pass through frameRendered before the blit that shows it, or it still counts as
 * missing there. A nullopt means the difference is unknown, an empty result that nothing changed.
 */
#include "engine/canvas/DrawableDamage.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace pemlark {

namespace {
bool isEmpty(const IntRect& r) { return r.width() <= 0 || r.height() <= 0; }
}  // namespace

void DrawableDamage::frameRendered(const IntRect& redrawn) {
    ++mFrame;
    // Empty frames are stored too: the queries find a frame by its distance from the back, and a
    // skipped one would shift those before it.
    mRedrawn.push_back(isEmpty(redrawn) ? IntRect::zero : redrawn);
    if (mRedrawn.size() > HISTORY) mRedrawn.pop_front();
}

const DrawableDamage::Content* DrawableDamage::contentOf(const std::shared_ptr<gpu::Texture>& drawable) const {
    for (const Content& c : mDrawables)
        if (c.texture.lock() == drawable) return &c;
    return nullptr;
}

IntRect DrawableDamage::redrawnSince(uint64_t since, bool fxaa, const IntRect& bounds) const {
    IntRect region = IntRect::zero;
    // With mFrame 10, since 7 and five entries, frames 8, 9 and 10 are at indices 2, 3 and 4.
    // Callers first check that the record reaches back that far, or the index would wrap.
    for (uint64_t frame = since + 1; frame <= mFrame; ++frame)
        region = region.unionWith(mRedrawn[mRedrawn.size() - 1 - size_t(mFrame - frame)]);
    if (isEmpty(region)) return IntRect::zero;
    // The negative inset widens the region, as FXAA reads neighbouring pixels and so changes
    // output beside the redrawn area.
    region = region.inset(fxaa ? -FXAA_REACH : 0).intersect(bounds);
    return isEmpty(region) ? IntRect::zero : region;
}

std::vector<IntRect> DrawableDamage::regionsRedrawnSince(uint64_t since, bool fxaa, const IntRect& bounds) const {
    std::vector<IntRect> regions;
    const auto area = [](const IntRect& r) { return r.width() * r.height(); };
    for (uint64_t frame = since + 1; frame <= mFrame; ++frame) {
        IntRect r = mRedrawn[mRedrawn.size() - 1 - size_t(mFrame - frame)];
        if (isEmpty(r)) continue;
        r = r.inset(fxaa ? -FXAA_REACH : 0).intersect(bounds);
        if (isEmpty(r)) continue;
        // Joined with any region whose bounding rectangle with it costs no more than both.
        for (size_t i = 0; i < regions.size();) {
            const IntRect joined = r.unionWith(regions[i]);
            // Two 10 by 10 squares side by side join (200 against 200); with a gap of 10 between
            // them they stay apart (300 against 200).
            if (area(joined) <= area(r) + area(regions[i])) {
                r = joined;
                regions.erase(regions.begin() + ptrdiff_t(i));
                // The grown rectangle may now join regions it was too far from before, so the
                // search starts over.
                i = 0;
            } else {
                ++i;
            }
        }
        regions.push_back(r);
    }
    return regions;
}

std::optional<std::vector<IntRect>> DrawableDamage::blitRegions(const std::shared_ptr<gpu::Texture>& drawable,
                                                                bool fxaa, const IntRect& bounds) const {
    const Content* content = drawable ? contentOf(drawable) : nullptr;
    // A null drawable is ruled out first, because an expired entry also locks to null and would
    // match it.
    if (!content || content->drawnOver || content->fxaa != fxaa || mFrame - content->frame > mRedrawn.size())
        return std::nullopt;
    return regionsRedrawnSince(content->frame, fxaa, bounds);
}

std::optional<IntRect> DrawableDamage::changeSinceLastBlit(bool fxaa, bool drawnOver, const IntRect& bounds) const {
    if (!mLastBlit || drawnOver || mLastBlit->drawnOver || mLastBlit->fxaa != fxaa ||
        mFrame - mLastBlit->frame > mRedrawn.size())
        return std::nullopt;
    return redrawnSince(mLastBlit->frame, fxaa, bounds);
}

void DrawableDamage::blitted(const std::shared_ptr<gpu::Texture>& drawable, bool fxaa, bool drawnOver) {
    // Drops the drawable's old stamp, so contentOf finds a single entry for it, and those of
    // textures that are gone.
    std::erase_if(mDrawables, [&](const Content& c) { return c.texture.expired() || c.texture.lock() == drawable; });
    mDrawables.push_back({drawable, mFrame, fxaa, drawnOver});
    mLastBlit = Content{drawable, mFrame, fxaa, drawnOver};
}

}  // namespace pemlark
