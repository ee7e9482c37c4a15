/*
 * Checks the jitter tables and the offsets read from them, without a renderer. A quality selects a
 * table of 9, 17 or 33 points whose first is zero, so step 0 draws unshifted. The static aaOffset
 * turns a table entry into a translation and has no value past the table's end or for quality
 * none. A context adds a current step, which advanceAAStep moves on and its own aaOffset looks up
 * the same way.
 */
#include "engine/render/TSSAContext.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace pemlark {
namespace {

using Q = TSSAContext::AAQuality;

TEST(TSSAContext, JitterTables) {
    struct Case { Q quality; int64_t steps; };
    for (const Case c : {Case{Q::ultra, 33}, Case{Q::high, 17}, Case{Q::low, 9}}) {
        SCOPED_TRACE(c.steps);
        EXPECT_EQ(TSSAContext::maxSteps(c.quality), c.steps);
        const auto table = TSSAContext::jitterTable(c.quality);
        ASSERT_EQ(static_cast<int64_t>(table.size()), c.steps);
        EXPECT_EQ(table[0], Float2(0, 0));
        // The other entries are the circle's evenly spaced points, each once, shuffled.
        std::set<int64_t> slots;
        for (size_t i = 1; i < table.size(); ++i) {
            EXPECT_NEAR(length(table[i]), 0.49f, 1e-5f);
            const double angle = std::atan2(table[i].y, table[i].x);
            // atan2 answers between -π and π, so a negative angle first gains a full turn. With 9
            // steps the point (0, -0.49) goes from -π/2 to 3π/2 and lands in slot 6 of 8.
            const double slot = (angle < 0 ? angle + 2 * M_PI : angle) / (2 * M_PI) * double(c.steps - 1);
            EXPECT_NEAR(slot, std::round(slot), 1e-3);
            // A point at angle zero whose y is a hair below 0 measures as almost a full turn and
            // rounds to steps - 1; the remainder folds it back to slot 0.
            slots.insert(std::llround(slot) % (c.steps - 1));
        }
        EXPECT_EQ(static_cast<int64_t>(slots.size()), c.steps - 1);
        EXPECT_NE(table[1], Float2(0.49f, 0)) << "shuffled, not in angle order";
        // The offsets of all steps average to nothing: a jittered mean stays centred.
        Float2 sum{0, 0};
        for (Float2 p : table) sum += p;
        EXPECT_NEAR(sum.x, 0, 1e-4f);
        EXPECT_NEAR(sum.y, 0, 1e-4f);
    }
    EXPECT_TRUE(TSSAContext::jitterTable(Q::none).empty());
    // Built once: the same storage every time, the same values every process.
    EXPECT_EQ(TSSAContext::jitterTable(Q::high).data(), TSSAContext::jitterTable(Q::high).data());
}

TEST(TSSAContext, OffsetsOfSteps) {
    EXPECT_FALSE(TSSAContext::aaOffset(Q::none, 0));
    EXPECT_EQ(TSSAContext::aaOffset(Q::low, 0), AffineTransform::identity);
    EXPECT_TRUE(TSSAContext::aaOffset(Q::low, 8));
    EXPECT_FALSE(TSSAContext::aaOffset(Q::low, 9));
    const auto offset = TSSAContext::aaOffset(Q::ultra, 5);
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->a, 1);
    EXPECT_EQ(offset->d, 1);
    EXPECT_EQ(offset->tx, TSSAContext::jitterTable(Q::ultra)[5].x);

    TSSAContext context(Q::high);
    EXPECT_EQ(context.maxSteps(), 17);
    context.advanceAAStep();
    context.advanceAAStep();
    EXPECT_EQ(context.currentAAStep, 2);
    EXPECT_EQ(context.aaOffset(), TSSAContext::aaOffset(Q::high, 2));
    // A step past the end gives an empty answer, but a negative one ends the process, which takes
    // a death test to observe.
    EXPECT_DEATH((void)TSSAContext::aaOffset(Q::high, -1), "negative step");
}

}  // namespace
}  // namespace pemlark
