// The onion-skin slots of an animation layer: which drawing, at which frame, each copy around
// the current frame shows. Frames come from stored drawings, so gaps are measured without
// overflow whatever their values.
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"

#include <algorithm>
#include <limits>

namespace pemlark {
namespace {

// The steps from low up to high (high >= low), capped at the largest Int.
int64_t stepsBetween(int64_t low, int64_t high) {
    const uint64_t distance = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
    return static_cast<int64_t>(std::min<uint64_t>(distance, std::numeric_limits<int64_t>::max()));
}

// The number of frames strictly between a range ending at lowEnd and one starting at highStart;
// 0 when they touch or overlap.
int64_t framesBetween(int64_t lowEnd, int64_t highStart) {
    return highStart <= lowEnd ? 0 : stepsBetween(lowEnd, highStart) - 1;
}

// One collection: the slots, before + 1 + after of them (the current one filled when a drawing
// shows the frame), the search of the current frame, and lookups by index that wrap around the
// layer's drawings.
class OnionSkinWalk {
public:
    OnionSkinWalk(const std::vector<GUID>& drawings, const AnimationClip& clip, int64_t currentFrame,
                  int64_t before_, int64_t after_)
        : before(std::max<int64_t>(before_, 0)), after(std::max<int64_t>(after_, 0)),
          slots(static_cast<size_t>(before + 1 + after)), mDrawings(drawings), mClip(clip),
          mCount(static_cast<int64_t>(drawings.size())), mFound(binarySearchIndexOfFrameIn(drawings, currentFrame, clip)) {
        if (mFound.inGapBeforeFrame) return;
        mCurrent = lookUp(mFound.index);
        slots[static_cast<size_t>(before)] = DrawingIdAndFrameNumber{idAt(mFound.index), currentFrame, false};
    }

    const int64_t before;
    const int64_t after;
    StandardAnimationLayer::OnionSkinSlots slots;

    [[nodiscard]] bool noDrawings() const { return mCount == 0; }
    [[nodiscard]] int64_t count() const { return mCount; }
    [[nodiscard]] const DrawingIndex& found() const { return mFound; }
    // The drawing at the frame, when there is one.
    [[nodiscard]] const std::shared_ptr<AnimationDrawing>& current() const { return mCurrent; }
    [[nodiscard]] const GUID& idAt(int64_t index) const { return mDrawings[static_cast<size_t>(wrap(index))]; }
    [[nodiscard]] std::shared_ptr<AnimationDrawing> lookUp(int64_t index) const {
        return mClip.getDrawing(idAt(index));
    }
    // The slots, a looped one emptied where its frame also shows unlooped.
    StandardAnimationLayer::OnionSkinSlots finish(bool loop) {
        if (loop) removeLoopedOnionSkinFramesIfNonLoopedEquivalentExists(slots);
        return std::move(slots);
    }

private:
    [[nodiscard]] int64_t wrap(int64_t k) const { return ((k % mCount) + mCount) % mCount; }

    const std::vector<GUID>& mDrawings;
    const AnimationClip& mClip;
    int64_t mCount;
    DrawingIndex mFound;
    std::shared_ptr<AnimationDrawing> mCurrent;
};

DrawingIdAndFrameNumber onionSkinSlot(const AnimationDrawing& drawing, int64_t frame, bool looped) {
    return {drawing.id(), frame, looped};
}

}  // namespace

StandardAnimationLayer::OnionSkinSlots StandardAnimationLayer::collectOnionSkinDrawings(int64_t currentFrame,
                                                                                        int64_t before, int64_t after,
                                                                                        bool loop,
                                                                                        const AnimationClip& clip) const {
    OnionSkinWalk walk(drawings, clip, currentFrame, before, after);
    if (walk.noDrawings()) return walk.finish(false);
    before = walk.before;
    after = walk.after;
    OnionSkinSlots& slots = walk.slots;
    const int64_t n = walk.count();

    std::optional<int64_t> previousEnd;
    std::optional<int64_t> nextStart;
    if (walk.current()) {
        previousEnd = walk.current()->end;
        nextStart = walk.current()->start;
    }
    const int64_t nextIndex = walk.found().inGapBeforeFrame ? walk.found().index : walk.found().index + 1;

    // Later drawings: a gap between two of them costs one slot.
    int64_t freeSlots = after;
    for (int64_t i = 0; i < after; ++i) {
        const int64_t h = nextIndex + i;
        if ((h >= n && !loop) || freeSlots < 1) break;
        const std::shared_ptr<AnimationDrawing> d = walk.lookUp(h);
        if (!d) continue;
        if (previousEnd && framesBetween(*previousEnd, d->start) > 0) {
            if (freeSlots == 1) break;
            --freeSlots;
        }
        slots[static_cast<size_t>(before + 1 + after - freeSlots)] = onionSkinSlot(*d, d->start, h >= n);
        previousEnd = d->end;
        --freeSlots;
    }

    // Earlier drawings, nearest first.
    const int64_t startIndex = walk.found().index - 1;
    if (startIndex < 0 && !loop) return walk.finish(false);
    freeSlots = before;
    for (int64_t i = 0; i < before; ++i) {
        const int64_t m = startIndex - i;
        const bool looped = m < 0;
        if (looped && !loop) return walk.finish(false);
        if (freeSlots < 1) break;
        const std::shared_ptr<AnimationDrawing> d = walk.lookUp(m);
        if (!d) continue;
        if (nextStart && framesBetween(d->end, *nextStart) > 0) {
            if (freeSlots == 1) break;
            --freeSlots;
        }
        slots[static_cast<size_t>(freeSlots - 1)] = onionSkinSlot(*d, d->start, looped);
        nextStart = d->start;
        --freeSlots;
    }
    return walk.finish(loop);
}

StandardAnimationLayer::OnionSkinSlots StandardAnimationLayer::collectOnionSkinFrames(int64_t currentFrame,
                                                                                      int64_t before, int64_t after,
                                                                                      bool loop,
                                                                                      const AnimationClip& clip) const {
    OnionSkinWalk walk(drawings, clip, currentFrame, before, after);
    if (walk.noDrawings()) return walk.finish(false);
    before = walk.before;
    after = walk.after;
    OnionSkinSlots& slots = walk.slots;
    const int64_t n = walk.count();

    int64_t freeBefore = before;
    int64_t freeAfter = after;
    int64_t previousEnd = currentFrame;
    int64_t nextStart = currentFrame;
    int64_t nextIndex = walk.found().index;
    if (!walk.found().inGapBeforeFrame) {
        nextIndex = walk.found().index + 1;
        if (const std::shared_ptr<AnimationDrawing>& x = walk.current()) {
            // The current drawing's own neighbouring frames (x covers the current frame).
            const int64_t earlier = std::min(before, stepsBetween(x->start, currentFrame));
            const int64_t later = std::min(after, stepsBetween(currentFrame, x->end));
            for (int64_t k = 1; k <= earlier; ++k)
                slots[static_cast<size_t>(before - k)] = onionSkinSlot(*x, currentFrame - k, false);
            for (int64_t k = 1; k <= later; ++k)
                slots[static_cast<size_t>(before + k)] = onionSkinSlot(*x, currentFrame + k, false);
            freeBefore = before - earlier;
            freeAfter = after - later;
            previousEnd = x->end;
            nextStart = x->start;
        }
    }

    // Later frames: every empty frame between drawings takes a slot.
    int64_t freeSlots = freeAfter;
    for (int64_t i = 0; i < after; ++i) {
        const int64_t h = nextIndex + i;
        if ((h >= n && !loop) || freeSlots < 1) break;
        const std::shared_ptr<AnimationDrawing> d = walk.lookUp(h);
        if (!d) continue;
        const int64_t gap = framesBetween(previousEnd, d->start);
        int64_t remaining = gap >= freeSlots ? 0 : freeSlots - gap;
        // Only a gap shorter than the free slots places frames; a longer one may not fit an int64_t sum.
        int64_t slot = remaining > 0 ? before + 1 + (after - freeSlots) + gap : 0;
        for (int64_t f = d->start; remaining > 0 && f <= d->end; ++f, ++slot, --remaining) {
            slots[static_cast<size_t>(slot)] = onionSkinSlot(*d, f, h >= n);
            if (f == std::numeric_limits<int64_t>::max()) break;
        }
        previousEnd = d->end;
        freeSlots = remaining;
    }

    // Earlier frames, nearest first.
    const int64_t startIndex = walk.found().index - 1;
    if (startIndex < 0 && !loop) return walk.finish(false);
    freeSlots = freeBefore;
    for (int64_t i = 0; i < before; ++i) {
        const int64_t m = startIndex - i;
        const bool looped = m < 0;
        if (looped && !loop) return walk.finish(false);
        if (freeSlots < 1) break;
        const std::shared_ptr<AnimationDrawing> d = walk.lookUp(m);
        if (!d) continue;
        const int64_t gap = framesBetween(d->end, nextStart);
        freeSlots = gap >= freeSlots ? 0 : freeSlots - gap;
        for (int64_t f = d->end; freeSlots >= 1 && f >= d->start; --f, --freeSlots) {
            slots[static_cast<size_t>(freeSlots - 1)] = onionSkinSlot(*d, f, looped);
            if (f == std::numeric_limits<int64_t>::min()) break;
        }
        nextStart = d->start;
    }
    return walk.finish(loop);
}

}  // namespace pemlark
