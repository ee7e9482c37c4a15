/*
 * Checks the references that a layer hands out for its keyframe channels: one reference reads and
 * writes a property both on the stored layer and in the render data that a RenderDataSet keeps
 * under the layer's id. The tests start with the limits and value types of single references, go
 * on to looking up keyframed values through them, and end with modifications made inside
 * withLayerPropertyModificationContext. There a channel is first broken down into its leaf
 * channels, then the operation is applied to the render data of each leaf and a listener is told
 * about it. The layer itself must come out of a modification unchanged, so several tests read both
 * sides.
 */
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/LayerKinds.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace pemlark::keyframe_property_ref_test {
namespace {

using KC = KeyframeChannel;
using V = KeyframeSingleValue;

// The layers are shared by the whole table, which works because each case writes its property
// before reading it.
TEST(KeyframePropertyRef, LimitsOfFloatReferences) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PixelLayer pixel(GUID("p"));
    GroupLayer group(GUID("g"));
    PathLayer path(GUID("pa"));
    struct Case {
        const char* name;
        BaseLayer* layer;
        KC channel;
        V written;
        float stored;
    };
    // Limits belong to the layer kind and the channel, not to floats in general: a pixel layer's
    // "op" is held to 0 to 1, while a group's "op" keeps 1.5. A limit can also be one-sided in
    // effect, as "sw" turns -3 into 0 but lets 1000 through.
    const Case cases[] = {
        {"pixel opacity above", &pixel, KC::channel("op"), {1.5f}, 1},
        {"pixel opacity below", &pixel, KC::channel("op"), {-0.2f}, 0},
        {"pixel opacity NaN", &pixel, KC::channel("op"), {nan}, 0},
        {"pixel opacity inside", &pixel, KC::channel("op"), {0.4f}, 0.4f},
        {"group opacity unclamped", &group, KC::channel("op"), {1.5f}, 1.5f},
        {"path stroke width below", &path, KC::channel("sw"), {-3.0f}, 0},
        {"path stroke width large", &path, KC::channel("sw"), {1000.0f}, 1000},
        {"path end trim", &path, KC::channel("et"), {2.0f}, 1},
        {"path rotation unclamped", &path, KC::channel("rot"), {-70.0f}, -70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ref = c.layer->getKeyframePropertyRef(c.channel);
        // A channel the layer does not have gives an empty reference, so this must stop the test
        // before the dereferences below.
        ASSERT_TRUE(ref);
        EXPECT_EQ(ref->getValueType(), KeyframeValueType::float_);
        ref->setValue(*c.layer, c.written);
        EXPECT_EQ(ref->getValue(*c.layer), V{c.stored});
        // Writing through a reference converts nothing, so the 7 must not show up in the read that
        // follows. The modification context is more lenient and does turn an int into a float, as
        // "float replace by int" shows further down.
        ref->setValue(*c.layer, {int64_t{7}});  // another case: ignored
        EXPECT_EQ(ref->getValue(*c.layer), V{c.stored});
    }
    // NaN fails every comparison, so an ordinary clamp could let it through. It becomes the lower
    // limit if there is one, otherwise the upper one; with both, as for pixel opacity, the lower
    // wins and gives 0.
    EXPECT_EQ(clampPropertyValue(nan, std::nullopt, 5.0f), 5.0f);
    EXPECT_EQ(clampPropertyValue(nan, -1.0f, std::nullopt), -1.0f);
    // With no limit to fall back on NaN stays NaN, and as NaN is unequal even to itself, only
    // isnan can confirm it.
    EXPECT_TRUE(std::isnan(clampPropertyValue(nan, std::nullopt, std::nullopt)));
}

TEST(KeyframePropertyRef, VectorSymbolAndCameraLayers) {
    VectorLayer vector(GUID("v"));
    const auto op = vector.getKeyframePropertyRef(KC::channel("op"));
    for (auto [in, out] : {std::pair{1.5f, 1.0f}, std::pair{-0.2f, 0.0f}}) {
        op->setValue(vector, {in});
        EXPECT_EQ(op->getValue(vector), V{out});
    }
    op->setValue(vector, {std::numeric_limits<float>::quiet_NaN()});
    EXPECT_EQ(vector.opacity, 0);
    SymbolLayer symbol(AnimationClipHandle{GUID("c")}, GUID("s"));
    const auto time = symbol.getKeyframePropertyRef(KC::channel("ti"));
    ASSERT_TRUE(time);
    EXPECT_EQ(time->getValueType(), KeyframeValueType::int_);
    // Symbol time is an integer whose lowest value is 1: 0 and -5 both become 1, and 12 is kept.
    for (auto [in, out] : {std::pair{int64_t{0}, int64_t{1}}, std::pair{int64_t{-5}, int64_t{1}}, std::pair{int64_t{12}, int64_t{12}}}) {
        time->setValue(symbol, {in});
        EXPECT_EQ(symbol.time, out);
    }
    RenderDataSet set(GUID("clip"), 1, false, std::nullopt, true);
    // The limit also holds when the reference writes to render data instead of the layer: -3 reads
    // back as 1.
    time->setRenderDataValue(set, symbol.id(), {int64_t{-3}});
    EXPECT_EQ(time->getRenderDataValue(set, symbol.id()), V{int64_t{1}});
    CameraLayer camera(GUID("c"));
    EXPECT_TRUE(camera.getKeyframePropertyRef(KC::channel("rot")));
    EXPECT_FALSE(camera.getKeyframePropertyRef(KC::channel("op")));
}

TEST(KeyframePropertyRef, KindsAndChannels) {
    PathLayer path(GUID("pa"));
    // A single subpath with a single control point, so 0, 0 is the one index pair in range and the
    // pairs 5, 0 and 0, 4 used below fall outside.
    path.path.subpaths = {{{{{1, 2}, {}, {}}}, true}};
    const auto cp = path.getKeyframePropertyRef(KC::indexChannel2("cp", 0, 0));
    ASSERT_TRUE(cp);
    EXPECT_EQ(cp->getValueType(), KeyframeValueType::position);
    EXPECT_EQ(cp->getValue(path), (V{PathControlPoint{{1, 2}, {}, {}}}));
    // An index out of range still yields a usable reference. Reading it gives a default control
    // point and writing it is dropped, without growing the path.
    const auto outside = path.getKeyframePropertyRef(KC::indexChannel2("cp", 5, 0));
    EXPECT_EQ(outside->getValue(path), (V{PathControlPoint{}}));
    outside->setValue(path, {PathControlPoint{{9, 9}, {}, {}}});
    EXPECT_EQ(path.path.subpaths.size(), 1u);
    // Radii are stored sparsely, by index pair: a point without an entry reads as 0, and the first
    // write creates the entry.
    const auto radius = path.getKeyframePropertyRef(KC::indexChannel2("cr", 0, 0));
    EXPECT_EQ(radius->getValue(path), V{0.0f});
    radius->setValue(path, {3.0f});
    EXPECT_EQ(path.path.cornerRadius.at({0, 0}), 3.0f);
    // No entry is made for a point that does not exist, so the map keeps its one radius.
    path.getKeyframePropertyRef(KC::indexChannel2("cr", 0, 4))->setValue(path, {3.0f});
    EXPECT_EQ(path.path.cornerRadius.size(), 1u);
    EXPECT_EQ(path.getKeyframePropertyRef(KC::channel("fc"))->getValueType(), KeyframeValueType::fill);
    EXPECT_EQ(path.getKeyframePropertyRef(KC::channel("lcp"))->getValueType(), KeyframeValueType::legacyPath);
    EXPECT_EQ(path.getKeyframePropertyRef(KC::channel("pos"))->getValueType(), KeyframeValueType::position);
    // "s" is a group of "sX" and "sY", and only such leaves have a reference. The next line shows
    // that the index is part of a channel's identity: "op" with index 0 is not found.
    EXPECT_FALSE(path.getKeyframePropertyRef(KC::channel("s")));
    EXPECT_FALSE(path.getKeyframePropertyRef(KC::indexChannel("op", 0)));
    EXPECT_FALSE(path.getKeyframePropertyRef(KC::channel("zz")));
    EXPECT_FALSE(TransformLayer(GUID("t")).getKeyframePropertyRef(KC::channel("op")));
    EXPECT_FALSE(StandardAnimationLayer(GUID("a")).getKeyframePropertyRef(KC::channel("op")));
    // The group answers the transform channels first.
    GroupLayer group(GUID("g"));
    group.transform.position = {4, 5};
    const auto pos = group.getKeyframePropertyRef(KC::channel("pos"));
    ASSERT_TRUE(pos);
    // Position channels carry a PathControlPoint even where the property is a plain Float2.
    // Reading fills in zero controls, and the write below keeps 7, 8 and drops both controls.
    EXPECT_EQ(pos->getValue(group), (V{PathControlPoint{{4, 5}, {}, {}}}));
    pos->setValue(group, {PathControlPoint{{7, 8}, {1, 1}, {2, 2}}});
    EXPECT_EQ(group.transform.position, (Float2{7, 8}));
}

TEST(KeyframePropertyRef, ValueLookup) {
    PixelLayer layer(GUID("p"));
    layer.opacity = 0.5f;
    const auto op = layer.getKeyframePropertyRef(KC::channel("op"));
    // Without keyframes the lookup falls back to the value stored on the layer.
    EXPECT_EQ(findKeyframeValue(layer, *op, 3), V{0.5f});
    layer.keyframes = KeyframeData{};
    KeyframeChannelData ints{{0, 3}, {EasingCurve::linear(), EasingCurve::linear()}, KeyframeValues{std::vector<int64_t>{0, 10}}};
    layer.keyframes->set(KC::channel("op"), ints);
    // At frame 3 this track holds the integer 10, but its type does not match the property, so the
    // track is passed over and the stored 0.5 is returned.
    EXPECT_EQ(findKeyframeValue(layer, *op, 3), V{0.5f});  // integer keyframes on a float property
    KeyframeChannelData floats{{0, 10}, {EasingCurve::linear(), EasingCurve::linear()}, KeyframeValues{std::vector<float>{0, 1}}};
    layer.keyframes->set(KC::channel("op"), floats);
    EXPECT_EQ(findKeyframeValue(layer, *op, 5), V{0.5f});
    // Past the last keyframe, at frame 10, its value is held.
    EXPECT_EQ(findKeyframeValue(layer, *op, 20), V{1.0f});
    EXPECT_EQ(tryFindKeyframeValue(nullptr, *op, 3), std::nullopt);
    // Without a frame the result is 0, what the track holds at frame 0, and not the stored opacity
    // of 0.5. Without a layer, as above, there is no value at all.
    EXPECT_EQ(tryFindKeyframeValue(&layer, *op, std::nullopt), V{0.0f});
    // Positions mix in a straight line, controls included.
    KeyframeChannelData pos{{0, 10},
                            {EasingCurve::linear(), EasingCurve::linear()},
                            KeyframeValues{std::vector<PathControlPoint>{{{0, 0}, {0, 0}, {0, 50}}, {{10, 0}, {0, 50}, {0, 0}}}}};
    layer.keyframes->set(KC::channel("pos"), pos);
    const auto p = layer.getKeyframePropertyRef(KC::channel("pos"));
    // Frame 5 is halfway, so each component is the mean of its two keys: x is 5 and both controls
    // get 25 from 0 and 50. The position's y stays 0 although the controls point away from the
    // line.
    EXPECT_EQ(findKeyframeValue(layer, *p, 5), (V{PathControlPoint{{5, 0}, {0, 25}, {0, 25}}}));
}

TEST(KeyframePropertyRef, ModificationContext) {
    RenderDataSet set(GUID("clip"), 1, false, std::nullopt, true);
    PixelLayer layer(GUID("p"));
    // Differs from the render data's initial 1 so that the source of the product shows: 0.5 times
    // this would be 0.45.
    layer.opacity = 0.9f;
    std::vector<KC> heard;
    withLayerPropertyModificationContext(
        layer, set,
        [](const PropertyModifier& modify) {
            // A group is modified through its leaves, so both scale axes go from 1 to 11.
            modify(KC::channel("s"), {10.0f}, PropertyModificationOperation::add);
            modify(KC::channel("op"), {0.5f}, PropertyModificationOperation::multiply);
            // No property answers to this channel, so the call changes nothing and the listener
            // must not hear of it.
            modify(KC::channel("nothing"), {1.0f}, PropertyModificationOperation::replace);
            modify(KC::channel("rot"), {int64_t{2}}, PropertyModificationOperation::replace);
        },
        [&heard](const KC& c) { heard.push_back(c); });
    // The listener hears leaves in the order they were modified, with "sX" and "sY" in place of
    // "s".
    EXPECT_EQ(heard, (std::vector<KC>{KC::channel("sX"), KC::channel("sY"), KC::channel("op"), KC::channel("rot")}));
    set.withRenderData<PixelLayer::RenderData>(layer.id(), [](PixelLayer::RenderData& d) {
        EXPECT_EQ(d.transform.scale, (Float2{11, 11}));
        EXPECT_EQ(d.opacity, 0.5f);  // the render data's own opacity, 1, times 0.5
        EXPECT_EQ(d.transform.rotation, 2);
    });
    EXPECT_EQ(layer.opacity, 0.9f);  // the layer itself is untouched
    EXPECT_EQ(layer.transform.scale, (Float2{1, 1}));

    PathLayer path(GUID("pa"));
    heard.clear();
    withLayerPropertyModificationContext(
        path, set, [](const PropertyModifier& m) { m(KC::channel("lcp"), {Path{}}, PropertyModificationOperation::replace); },
        [&heard](const KC& c) { heard.push_back(c); });
    EXPECT_EQ(heard, (std::vector<KC>{KC::channel("lcp")}));
    EXPECT_TRUE(set.hasEntry(path.id()));  // the context makes the layer's render data
}

// The modification of one channel's evaluated value, read back from the render data.
template <class L>
std::optional<V> modifiedRenderDataValue(const L& layer, RenderDataSet& set, const KC& channel, const V& value,
                                         PropertyModificationOperation op) {
    withLayerPropertyModificationContext(layer, set, [&](const PropertyModifier& modify) { modify(channel, value, op); });
    // The reference is dereferenced unchecked, so the channel must be a leaf that the layer has; a
    // group such as "s" would give an empty one.
    return layer.getKeyframePropertyRef(channel)->getRenderDataValue(set, layer.id());
}

TEST(PropertyModificationOfKinds, EveryValueTypeByEveryOperation) {
    using Op = PropertyModificationOperation;
    const float inf = std::numeric_limits<float>::infinity();
    TransformLayer transform(GUID("t"));
    SymbolLayer symbol(AnimationClipHandle{GUID("clip")}, GUID("s"));
    PathLayer path(GUID("p"));
    BackgroundLayer background(GUID("b"));
    TextLayer text(GUID("x"));
    const PathControlPoint moved{{3, 4}, {1, 0}, {0, 1}};
    const Fill red = Fill::color(RGBAColor{1, 0, 0, 1});
    const RGBColor blue{0, 0, 1};
    const RGBAColor green{0, 1, 0, 0.5f};
    struct Case {
        const char* label;
        std::function<std::optional<V>(RenderDataSet&)> run;
        V expected;
    };
    // The returned closure holds the layer by reference and copies the rest, so the layers must
    // outlive the table. It is generic because the layers are of different types.
    const auto on = [](const auto& layer, const char* channel, V value, Op op) {
        return [&layer, channel, value, op](RenderDataSet& set) {
            return modifiedRenderDataValue(layer, set, KC::channel(channel), value, op);
        };
    };
    const auto symbolAt = [&symbol](double clipFrame, V value, Op op) {
        return [&symbol, clipFrame, value, op](RenderDataSet& set) {
            // Seeds the frame in the render data, which is where "ti" reads and writes on that
            // side, so that add and multiply start from a known 10.
            set.withRenderData<SymbolLayer::RenderData>(symbol.id(), [&](auto& d) { d.clipFrame = clipFrame; });
            return modifiedRenderDataValue(symbol, set, KC::channel("ti"), value, op);
        };
    };
    // Floats and ints replace each other, with rounding to an int: 2.6 gives 3, and 10 + 2.5 =
    // 12.5 gives 13. A float property adds and multiplies by either type, an int property only by
    // a finite float, since infinity has no integer to round to. Positions, fills and colours can
    // only be replaced, and only by their own type. A combination that does not apply leaves the
    // value as it was, so its expected value is the initial one.
    const Case cases[] = {
        {"float replace", on(transform, "rot", {2.0f}, Op::replace), {2.0f}},
        {"float replace by int", on(transform, "rot", {int64_t{3}}, Op::replace), {3.0f}},
        {"float add", on(transform, "sX", {0.5f}, Op::add), {1.5f}},
        {"float add int", on(transform, "sX", {int64_t{2}}, Op::add), {3.0f}},
        {"float multiply", on(transform, "sY", {2.5f}, Op::multiply), {2.5f}},
        {"float multiply by int", on(transform, "sY", {int64_t{4}}, Op::multiply), {4.0f}},
        {"float add a position leaves it", on(transform, "sX", {moved}, Op::add), {1.0f}},
        {"float replace by a colour leaves it", on(transform, "sX", {blue}, Op::replace), {1.0f}},
        {"int replace", symbolAt(10, {int64_t{5}}, Op::replace), {int64_t{5}}},
        {"int replace by 2.6", symbolAt(10, {2.6f}, Op::replace), {int64_t{3}}},
        {"int add 2.5", symbolAt(10, {2.5f}, Op::add), {int64_t{13}}},
        {"int add int leaves it", symbolAt(10, {int64_t{2}}, Op::add), {int64_t{10}}},
        {"int add infinity leaves it", symbolAt(10, {inf}, Op::add), {int64_t{10}}},
        {"int multiply 0.5", symbolAt(10, {0.5f}, Op::multiply), {int64_t{5}}},
        {"int multiply by int leaves it", symbolAt(10, {int64_t{3}}, Op::multiply), {int64_t{10}}},
        {"int multiply by infinity leaves it", symbolAt(10, {inf}, Op::multiply), {int64_t{10}}},
        {"position replace", on(transform, "pos", {moved}, Op::replace), {PathControlPoint{{3, 4}, {}, {}}}},
        {"position add leaves it", on(transform, "pos", {moved}, Op::add), {PathControlPoint{}}},
        {"position replace by a float leaves it", on(transform, "pos", {1.0f}, Op::replace), {PathControlPoint{}}},
        {"fill replace", on(path, "fc", {red}, Op::replace), {red}},
        {"fill multiply leaves it", on(path, "fc", {red}, Op::multiply), {PathLayer::RenderData{}.fill}},
        {"fill replace by a colour leaves it", on(path, "fc", {green}, Op::replace), {PathLayer::RenderData{}.fill}},
        {"rgb replace", on(background, "co", {blue}, Op::replace), {blue}},
        {"rgb add leaves it", on(background, "co", {blue}, Op::add), {RGBColor::white}},
        {"rgb replace by rgba leaves it", on(background, "co", {green}, Op::replace), {RGBColor::white}},
        {"rgba replace", on(text, "co", {green}, Op::replace), {green}},
        {"rgba multiply leaves it", on(text, "co", {2.0f}, Op::multiply), {RGBAColor::black}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new set for each case, as results would otherwise pile up: a second add on "sX" would
        // start from 1.5 instead of 1.
        RenderDataSet set(GUID("clip"), 1, false, std::nullopt, true);
        EXPECT_EQ(c.run(set), c.expected);
    }
    // The stored layers never change.
    EXPECT_EQ(transform.transform.rotation, 0);
    EXPECT_EQ(symbol.time, 1);
    EXPECT_EQ(background.color, RGBColor::white);
}

// A kind whose timeline groups nest: "all" is "op" and the group "t", which is "x" and "s".
class NestedChannelGroupsLayer final : public KindLayer<LayerType::pixel> {
public:
    explicit NestedChannelGroupsLayer(GUID id) : KindLayer(std::move(id)) {}
    // Gives one level of the nesting; a channel that comes back as itself is a leaf as far as this
    // layer knows. "s" is returned whole here, and nonGroupChannels still splits it into its axes.
    [[nodiscard]] std::vector<KC> getChannelsOrGroupsIn(const KC& channel) const override {
        if (channel == KC::channel("all")) return {KC::channel("op"), KC::channel("t")};
        if (channel == KC::channel("t")) return {KC::channel("x"), KC::channel("s")};
        // "loop" contains itself and also "loop2", which leads back to it, so the expansion meets
        // both a direct and an indirect cycle.
        if (channel == KC::channel("loop")) return {KC::channel("loop"), KC::channel("loop2")};
        if (channel == KC::channel("loop2")) return {KC::channel("loop")};
        return {channel};
    }
    // The two accessors give one reference its two sides, the field on the layer and the one in
    // the render data, with 0 and 1 as limits. Everything but "op" is left to the transform
    // channels.
    [[nodiscard]] KeyframePropertyRefPtr getKeyframePropertyRef(const KC& channel) const override {
        if (channel == KC::channel("op"))
            return KeyframePropertyFloatRef<NestedChannelGroupsLayer>::make(
                channel, [](NestedChannelGroupsLayer& l) -> float& { return l.opacity; },
                [](RenderData& d) -> float& { return d.opacity; }, 0.0f, 1.0f);
        return transformPropertyRef<NestedChannelGroupsLayer>(channel);
    }
    float opacity = 1;
    Transform transform;
};

TEST(PropertyModificationOfKinds, GroupsAreModifiedLeafByLeaf) {
    const NestedChannelGroupsLayer layer(GUID("n"));
    // Expansion goes depth first and keeps the listed order: "op", then "t" as "x" and "s", the
    // latter as "sX" and "sY".
    EXPECT_EQ(KeyframeUIState::nonGroupChannels(KC::channel("all"), layer, false),
              (std::vector<KC>{KC::channel("op"), KC::channel("x"), KC::channel("sX"), KC::channel("sY")}));
    // The last argument decides whether a position counts as a leaf: false keeps "pos" whole, true
    // splits it into "x" and "y".
    EXPECT_EQ(KeyframeUIState::nonGroupChannels(KC::channel("pos"), layer, false), (std::vector<KC>{KC::channel("pos")}));
    EXPECT_EQ(KeyframeUIState::nonGroupChannels(KC::channel("pos"), layer, true),
              (std::vector<KC>{KC::channel("x"), KC::channel("y")}));
    // Groups that name each other end instead of recursing for ever.
    EXPECT_FALSE(KeyframeUIState::nonGroupChannels(KC::channel("loop"), layer, false).empty());

    RenderDataSet set(GUID("clip"), 1, false, std::nullopt, true);
    std::vector<KC> heard;
    withLayerPropertyModificationContext(
        layer, set,
        [](const PropertyModifier& modify) {
            // The same 1 is added to each of the four leaves: opacity 1 + 1 = 2, x 0 + 1 = 1 and
            // each scale axis 1 + 1 = 2. Position y is in none of the groups and stays 0.
            modify(KC::channel("all"), {1.0f}, PropertyModificationOperation::add);
            modify(KC::channel("none"), {1.0f}, PropertyModificationOperation::add);
        },
        [&heard](const KC& c) { heard.push_back(c); });
    EXPECT_EQ(heard, (std::vector<KC>{KC::channel("op"), KC::channel("x"), KC::channel("sX"), KC::channel("sY")}));
    set.withRenderData<NestedChannelGroupsLayer::RenderData>(layer.id(), [](auto& d) {
        // Unlike a write through setValue or setRenderDataValue, a modification does not apply the
        // reference's limits, so code reading render data can meet an opacity above 1.
        EXPECT_EQ(d.opacity, 2);  // stored past its limits
        EXPECT_EQ(d.transform.position, (Float2{1, 0}));
        EXPECT_EQ(d.transform.scale, (Float2{2, 2}));
    });
}

}  // namespace
}  // namespace pemlark::keyframe_property_ref_test
