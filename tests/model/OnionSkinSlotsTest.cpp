/*
 * Checks the two onion-skin collectors of a standard animation layer, one stepping frame by frame
 * and one stepping drawing by drawing. Both take a current frame, a count before, a count after
 * and a loop flag, and return before + 1 + after optional entries, the current frame's at index
 * before. The layer holds drawing ids and the clip holds the drawings, so a test has to fill both.
 * Tables fix exact slots, int64 extremes check the slot count alone, and random layouts are
 * compared with a plain search over the ranges.
 */
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "tests/testkit/RecordCheck.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace pemlark::onion_skin_slots_test {
namespace {

using test::g;
using Slots = StandardAnimationLayer::OnionSkinSlots;

// A layer of drawings named by single letters over the ranges given; "missing" names a drawing
// id the clip does not hold.
struct SlotsLayer {
    AnimationClip clip{g("clip")};
    StandardAnimationLayer layer{g("S")};

    // Both ends of a range are inclusive: {"A", 1, 3} covers frames 1, 2 and 3.
    SlotsLayer(std::initializer_list<std::tuple<const char*, int64_t, int64_t>> ranges) {
        for (const auto& [id, start, end] : ranges) {
            layer.drawings.push_back(g(id));
            if (std::string(id) != "missing")
                clip.drawings.add(std::make_shared<AnimationDrawing>(g(id), layer.id(), start, end));
        }
    }
};

// Returns an optional so that it can stand beside EMPTY in an expected slot list.
std::optional<DrawingIdAndFrameNumber> at(const char* id, int64_t frame, bool looped = false) {
    return DrawingIdAndFrameNumber{g(id), frame, looped};
}
const std::optional<DrawingIdAndFrameNumber> EMPTY;

std::string describeSlots(const Slots& slots) {
    std::string out;
    for (const auto& s : slots)
        out += s ? "(" + s->drawingId.text() + "," + std::to_string(s->frameNumber) + (s->isLooped ? ",L) " : ") ")
                 : "- ";
    return out;
}

// expected runs from the earliest offset to the latest; with before = 2 the current frame's slot
// is expected[2].
struct SlotsCase {
    const char* label;
    std::vector<std::tuple<const char*, int64_t, int64_t>> drawings;
    OnionSkin::Mode mode;
    int64_t frame, before, after;
    bool loop;
    Slots expected;
};

TEST(OnionSkinSlots, BothModesWithAndWithoutLoop) {
    using M = OnionSkin::Mode;
    // Frames 7 and 8 are the gap. In drawings mode from frame 5 it takes one slot, not two, and C
    // follows at its first frame, 9. In frames mode each gap frame takes its own slot.
    const std::vector<std::tuple<const char*, int64_t, int64_t>> abc{{"A", 1, 3}, {"B", 4, 6}, {"C", 9, 10}};
    // Drawings mode with loop from frame 5: the step after B wraps to A at 1, which is already
    // shown unlooped before B, so that slot is empty. The next step is B at 4, marked looped, and
    // it stays because the current slot shows B at 5.
    const std::vector<std::tuple<const char*, int64_t, int64_t>> ab{{"A", 1, 3}, {"B", 4, 6}};
    // Frames mode with loop from frame 2: offset +2 wraps to frame 1 and offset -2 wraps to frame
    // 3. Both are already shown unlooped, so both slots are empty.
    const std::vector<std::tuple<const char*, int64_t, int64_t>> a{{"A", 1, 3}};
    const SlotsCase cases[] = {
        {"drawings: a gap costs one slot, the walk back stops at the first", abc, M::drawings, 5, 2, 2, false,
         {EMPTY, at("A", 1), at("B", 5), EMPTY, at("C", 9)}},
        {"frames: offset +2 is frame 7, which nothing covers", abc, M::frames, 5, 2, 2, false,
         {at("A", 3), at("B", 4), at("B", 5), at("B", 6), EMPTY}},
        {"drawings: in the gap no gap slot is taken on either side", abc, M::drawings, 8, 1, 1, false,
         {at("B", 4), EMPTY, at("C", 9)}},
        {"drawings: looped copies of the current drawing stay", ab, M::drawings, 5, 2, 2, true,
         {at("B", 4, true), at("A", 1), at("B", 5), EMPTY, at("B", 4, true)}},
        {"frames: every looped slot repeats an unlooped frame", a, M::frames, 2, 2, 3, true,
         {EMPTY, at("A", 1), at("A", 2), at("A", 3), EMPTY, EMPTY}},
        {"drawings: none inside A", a, M::drawings, 2, 0, 0, false, {at("A", 2)}},
        {"drawings: none outside A", a, M::drawings, 5, 0, 0, false, {EMPTY}},
        {"no drawings", {}, M::frames, 5, 1, 1, true, {EMPTY, EMPTY, EMPTY}},
        {"frames: the loop runs from the last end straight into the first start", ab, M::frames, 6, 1, 2, true,
         {at("B", 5), at("B", 6), at("A", 1, true), at("A", 2, true)}},
        {"frames: back from the first start into the last end", abc, M::frames, 1, 2, 0, true,
         {at("C", 9, true), at("C", 10, true), at("A", 1)}},
        {"frames: in a gap the empty frames take slots", abc, M::frames, 7, 2, 2, false,
         {at("B", 5), at("B", 6), EMPTY, EMPTY, at("C", 9)}},
        {"frames: before the first drawing", abc, M::frames, -1, 1, 3, false,
         {EMPTY, EMPTY, EMPTY, at("A", 1), at("A", 2)}},
        {"drawings: an id the clip lacks uses no slot", {{"A", 1, 3}, {"B", 4, 6}, {"missing", 0, 0}, {"C", 7, 8}},
         M::drawings, 5, 0, 2, false, {at("B", 5), at("C", 7), EMPTY}},
        {"drawings: the gap before the last free slot stops the walk", abc, M::drawings, 5, 0, 1, false,
         {at("B", 5), EMPTY}},
        {"drawings: looping past the end of few drawings", ab, M::drawings, 2, 0, 3, true,
         {at("A", 2), at("B", 4), at("A", 1, true), EMPTY}},
    };
    for (const SlotsCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Empty braces call the initializer_list constructor with an empty list, as the struct has
        // no default constructor.
        SlotsLayer s{};
        // The drawings come from a vector at run time, which cannot be passed as an
        // initializer_list, so the constructor's filling is repeated here.
        for (const auto& [id, start, end] : c.drawings) {
            s.layer.drawings.push_back(g(id));
            if (std::string(id) != "missing")
                s.clip.drawings.add(std::make_shared<AnimationDrawing>(g(id), s.layer.id(), start, end));
        }
        const Slots slots = c.mode == M::frames
                                ? s.layer.collectOnionSkinFrames(c.frame, c.before, c.after, c.loop, s.clip)
                                : s.layer.collectOnionSkinDrawings(c.frame, c.before, c.after, c.loop, s.clip);
        EXPECT_EQ(slots, c.expected) << describeSlots(slots);
    }
}

TEST(OnionSkinSlots, DamagedFramesNeitherOverflowNorLoop) {
    const int64_t big = std::numeric_limits<int64_t>::max();
    const int64_t small = std::numeric_limits<int64_t>::min();
    // A and B lie further apart than int64 can count, and C shares its one frame with the end of
    // B. Any plain end + 1, frame + 3 or frame - 3 at these limits would overflow.
    SlotsLayer s{{"A", small, small + 2}, {"B", 0, big}, {"C", big, big}};
    for (bool loop : {false, true})
        for (int64_t frame : {small, int64_t{0}, big}) {
            SCOPED_TRACE(std::to_string(frame) + (loop ? " loop" : ""));
            // 3 before + the current one + 3 after = 7 slots, whatever they hold.
            EXPECT_EQ(s.layer.collectOnionSkinFrames(frame, 3, 3, loop, s.clip).size(), 7u);
            EXPECT_EQ(s.layer.collectOnionSkinDrawings(frame, 3, 3, loop, s.clip).size(), 7u);
        }
}

// Without loop, frames mode: slot i shows the drawing that covers frame current + i - before,
// at that frame, on random layouts of drawings and gaps.
TEST(OnionSkinSlots, FramesModeShowsTheExposureOfEachOffset) {
    // The fixed seed repeats the same layouts on each run, so a failing round can be run again.
    std::mt19937 rng(4411);
    auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    for (int round = 0; round < 400; ++round) {
        SlotsLayer s{};
        std::vector<std::pair<int64_t, int64_t>> ranges;
        int64_t next = pick(1, 4);
        for (int64_t d = pick(0, 6); d > 0; --d) {
            const int64_t start = next;
            const int64_t end = start + pick(0, 3);
            // The number is the index this range is about to get in ranges; the search below
            // rebuilds the id from that index.
            const std::string id = "D" + std::to_string(ranges.size());
            s.layer.drawings.push_back(GUID(id));
            s.clip.drawings.add(std::make_shared<AnimationDrawing>(GUID(id), s.layer.id(), start, end));
            ranges.emplace_back(start, end);
            // Adds a gap of 0 to 3 frames: after an end of 4 the next start is 5 to 8. Ranges
            // therefore never overlap, and at most one can cover a frame.
            next = end + 1 + pick(0, 3);
        }
        // Reaches past both ends of the layout, so current frames outside every drawing are tried
        // too.
        const int64_t current = pick(-2, next + 3);
        const int64_t before = pick(0, 5), after = pick(0, 5);
        SCOPED_TRACE("round " + std::to_string(round));
        const Slots slots = s.layer.collectOnionSkinFrames(current, before, after, false, s.clip);
        ASSERT_EQ(slots.size(), static_cast<size_t>(before + 1 + after));
        for (int64_t i = 0; i < static_cast<int64_t>(slots.size()); ++i) {
            // With current 5 and before 2, slot 0 is frame 3, slot 2 is frame 5 and slot 3 is
            // frame 6.
            const int64_t frame = current + i - before;
            std::optional<DrawingIdAndFrameNumber> expected;
            for (size_t d = 0; d < ranges.size(); ++d)
                if (ranges[d].first <= frame && frame <= ranges[d].second)
                    expected = DrawingIdAndFrameNumber{GUID("D" + std::to_string(d)), frame, false};
            EXPECT_EQ(slots[static_cast<size_t>(i)], expected) << "offset " << i - before << ": " << describeSlots(slots);
        }
    }
}

}  // namespace
}  // namespace pemlark::onion_skin_slots_test
