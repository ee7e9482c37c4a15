// The refresh reasons: set algebra, the difference between every named flag and all, and the
// text form.
#include "engine/editor/toolhost/RefreshFlags.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>

namespace pemlark {
namespace {

using F = RefreshFlags;

// The 32 flags with a name of their own. The second test relies on there being no duplicates, and
// its bit count has to move along with this list.
const F REFRESH_NAMED[] = {F::changeFrame, F::undoOrRedo, F::modifyAnimation, F::modifyLayerProperty, F::changeUILayout,
                           F::addOrRemoveUndoableAction, F::changeToolState, F::changeTool, F::changeSelection,
                           F::changeSelectionArea, F::fontImported, F::endContinuousInteraction, F::changedPlaybackState,
                           F::changeDrawingGuideState, F::changeAnimationLayer, F::changeDrawingLayer, F::changeEffect,
                           F::changeSecondarySelection, F::changeProperty, F::replaceLayer, F::addLayer,
                           F::changedLayerLock, F::changeTimelineLayout, F::changeToolbarExpansion,
                           F::groupCollapseChanged, F::onionSkinChanged, F::changeTransformHierarchy,
                           F::changeTimelineZoom, F::changedLayerVisibility, F::changedSelectedBrush,
                           F::changedAutoShapeState, F::changeKeyframingMode};

TEST(RefreshFlags, DidDidOnlyAndNeedsRefresh) {
    struct Case {
        const char* name;
        F set;
        F argument;
        bool did, didOnly;
    };
    // did() asks whether the argument is a subset of the set, so the empty argument passes on both
    // sets here. didOnly() asks for equality: {changeFrame, changeTool} against changeFrame alone
    // gives did true and didOnly false.
    const Case cases[] = {
        {"the empty argument on an empty set", {}, {}, true, true},
        {"the empty argument on a set", F::changeFrame, {}, true, false},
        {"all of several must be set", F::changeFrame, F::changeFrame | F::changeTool, false, false},
        {"exactly the argument", F::changeFrame | F::changeTool, F::changeFrame | F::changeTool, true, true},
        {"one flag more than the argument", F::changeFrame | F::changeTool, F::changeFrame, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.set.did(c.argument), c.did);
        EXPECT_EQ(c.set.didOnly(c.argument), c.didOnly);
        EXPECT_EQ(c.set.needsRefresh(), !c.set.isEmpty());
    }
}

TEST(RefreshFlags, EveryNamedFlagIsNotAllButSetAllIs) {
    F flags;
    for (F f : REFRESH_NAMED) {
        // A flag that shared its bit with an earlier one would already read as set here.
        EXPECT_FALSE(flags.did(f));
        flags.set(f);
    }
    EXPECT_FALSE(flags.needsRefreshAll());
    // Each of the 32 flags added something new, so a total of 32 means that each brought exactly
    // one bit. Half of the 64-bit value stays clear, which is why needsRefreshAll() is still
    // false.
    EXPECT_EQ(std::popcount(flags.rawValue), 32);
    flags.setAll();
    EXPECT_TRUE(flags.needsRefreshAll());
    for (F f : REFRESH_NAMED) EXPECT_TRUE(flags.did(f));
    EXPECT_TRUE(flags.did(F::bit(15)));
    // Passing all to set() must have the same effect as setAll().
    F viaSet;
    viaSet.set(F::all);
    EXPECT_TRUE(viaSet.needsRefreshAll());
    viaSet.reset();
    EXPECT_FALSE(viaSet.needsRefresh());
}

TEST(RefreshFlags, DescriptionListsTheSetBitsInOrder) {
    EXPECT_EQ(F{}.description(), "");
    EXPECT_EQ((F::changeFrame | F::modifyLayerProperty).description(), "0, 3");
    // The order follows the bit numbers and not the operands: addLayer is bit 26 and stands first,
    // yet 3 is printed first.
    EXPECT_EQ((F::addLayer | F::modifyLayerProperty).description(), "3, 26");
    std::string every;
    // Builds "0, 1, 2" and so on up to 63, with the separator in front of each number but the
    // first.
    for (int n = 0; n < 64; ++n) every += (n ? ", " : "") + std::to_string(n);
    EXPECT_EQ(F::all.description(), every);
}

}  // namespace
}  // namespace pemlark
