// Which children of a group the animation editor can merge into one vector layer, judged in the
// clip it edits.
#include "tests/editor/AnimationEditorTestSupport.hpp"

#include "engine/editor/commands/Conversion.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace pemlark {
namespace {

// Asks canConvertToVectorShapes about lists of child ids and checks its yes or no answer. A path
// layer is first altered one property at a time, then whole child lists vary by the kind of layer
// they name. The editor is opened before the first layer is added, and layers added for one row
// stay in the clip, so the second table reuses ids made for the first.
class AnimationEditorVectorGroupsTest : public test::AnimationEditorFixture {};

TEST_F(AnimationEditorVectorGroupsTest, ChildrenQualifyOnlyWhenNothingOfThemWouldBeLost) {
    using Spoil = std::function<void(PathLayer&)>;
    // Two keyframes on the "op" channel, value 0 at 0 and 1 at 10, with one easing curve per
    // keyframe.
    KeyframeData animatedOpacity;
    animatedOpacity.set(KeyframeChannel::channel("op"),
                        KeyframeChannelData{{0, 10}, {EasingCurve::linear(), EasingCurve::linear()},
                                            KeyframeValues{std::vector<float>{0, 1}}});
    // The channel is present but holds no keyframes, so the check must look at the keyframes and
    // not at the presence of a channel.
    KeyframeData emptyChannel;
    emptyChannel.set(KeyframeChannel::channel("op"), KeyframeChannelData{});
    struct PathCase {
        const char* label;
        Spoil spoil;
        bool qualifies;
    };
    // Neutral and telling values stand side by side: a corner entry of 0 qualifies while 0.5 does
    // not, so an entry in the map is not enough to refuse. Opacity 0.99 shows that even a
    // hundredth below full counts as a loss.
    const PathCase pathCases[] = {
        {"a plain path layer", [](PathLayer&) {}, true},
        {"keyframe data without keyframes", [&](PathLayer& l) { l.keyframes = emptyChannel; }, true},
        {"animated opacity", [&](PathLayer& l) { l.keyframes = animatedOpacity; }, false},
        {"opacity 0.99", [](PathLayer& l) { l.opacity = 0.99f; }, false},
        {"blend mode passthrough", [](PathLayer& l) { l.blendMode = BlendMode::passthrough; }, true},
        {"blend mode multiply", [](PathLayer& l) { l.blendMode = BlendMode::multiply; }, false},
        {"an empty effects list", [](PathLayer& l) { l.effects = std::vector<GUID>{}; }, true},
        {"an effect", [](PathLayer& l) { l.effects = std::vector<GUID>{GUID()}; }, false},
        {"a corner radius of 0", [](PathLayer& l) { l.path.cornerRadius[{0, 0}] = 0; }, true},
        {"a rounded corner", [](PathLayer& l) { l.path.cornerRadius[{0, 0}] = 0.5f; }, false},
        {"clipping", [](PathLayer& l) { l.maskingData.clipping = true; }, false},
        {"a start trim", [](PathLayer& l) { l.startTrim = 0.1f; }, false},
        {"an end trim", [](PathLayer& l) { l.endTrim = 0.9f; }, false},
    };
    AnimationEditor& animationEditor = open();
    const auto add = [&](std::shared_ptr<BaseLayer> layer) {
        clip().layers.add(layer);
        return layer->id();
    };
    const GUID vector = add(std::make_shared<VectorLayer>(GUID()));
    const GUID placeholder = add(std::make_shared<PlaceholderLayer>(GUID()));
    for (const PathCase& c : pathCases) {
        SCOPED_TRACE(c.label);
        // A fresh layer per row keeps one row's change from reaching the next.
        auto path = std::make_shared<PathLayer>(GUID());
        c.spoil(*path);
        const GUID id = add(path);
        // The path sits between two children that qualify by themselves, as the second table
        // shows, so the answer depends on the path alone.
        EXPECT_EQ(canConvertToVectorShapes(animationEditor, {vector, id, placeholder}), c.qualifies);
    }

    struct KindCase {
        const char* label;
        std::vector<GUID> children;
        bool qualifies;
    };
    // The add calls run while the table is built, so these layers are all in the clip before the
    // first check. The second row names the vector layer twice, and a repeated id does not refuse
    // the group.
    const KindCase kindCases[] = {
        {"no children", {}, true},
        {"vector layers and placeholders", {vector, placeholder, vector}, true},
        {"a text layer", {vector, add(std::make_shared<TextLayer>(GUID()))}, false},
        {"a pixel layer", {add(std::make_shared<PixelLayer>(GUID()))}, false},
        {"a child not in the clip", {vector, GUID()}, false},
        {"a group", {add(std::make_shared<GroupLayer>(GUID()))}, false},
    };
    for (const KindCase& c : kindCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(canConvertToVectorShapes(animationEditor, c.children), c.qualifies);
    }
}

}  // namespace
}  // namespace pemlark
