/*
 * Checks the value types of older records one level below whole layers: JSON text to value and
 * back, and the conversion of values into current paths, control points and keyframe channels.
 * Failure cases are written as text, partly through keyframeText and propertyText, and read by
 * decodeText, while good values go through roundTrip. The conversion tests call apply, toPath,
 * fromLegacySegments or migrateControlPoints directly. Where apply runs several times in one test
 * on the same value and data, each step builds on what the steps before it left there.
 */
#include "engine/foundation/Transform.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/legacy/LegacyKeyframes.hpp"
#include "engine/model/legacy/LegacyValues.hpp"
#include "engine/model/values/Path.hpp"
#include "tests/testkit/RecordCheck.hpp"

#include "platform/json/Codec.hpp"

#include <gtest/gtest.h>

namespace pemlark::legacy_values_test {
namespace {

using KC = KeyframeChannel;

// Text that isn't JSON and JSON that doesn't decode both come back as a failed result, so a
// failure case needs valid JSON to reach the decoder at all.
template <class T>
Result<T> decodeText(std::string_view text) {
    auto v = json::parse(text);
    if (!v) return v.error();
    return T::fromJson(*v);
}

template <class T>
T roundTrip(const T& value) {
    // Goes through dumped text rather than the JSON value alone, so the writing and parsing of
    // numbers is covered too.
    auto back = T::fromJson(*json::parse(value.toJson().dump()));
    EXPECT_TRUE(back) << back.error().message;
    return back ? *back : T{};
}

const char* const LINEAR = R"({"t":0})";

// Value and easing are pasted in as raw JSON, so a string value has to bring its own quotes.
std::string keyframeText(int64_t frame, const std::string& value, const char* easing = LINEAR, int version = 1) {
    return R"({"v":)" + std::to_string(version) + R"(,"f":)" + std::to_string(frame) + R"(,"e":)" + easing +
           R"(,"vl":)" + value + "}";
}

std::string propertyText(const std::vector<std::string>& keyframes) {
    std::string s = R"({"v":1,"k":[)";
    // A comma goes before each keyframe but the first; an empty list gives an empty "k" array.
    for (size_t i = 0; i < keyframes.size(); ++i) s += (i ? "," : "") + keyframes[i];
    return s + "]}";
}

TEST(LegacyKeyframes, StoredFormKeysAndRoundTrip) {
    TweenableProperty<float> p;
    p.keyframes = {{0, EasingCurve::linear(), 1.5f}, {10, EasingCurve{}, -2.0f}};
    const json::Value stored = p.toJson();
    // The first 13 characters run up to the brace of the first keyframe, which fixes "v" before
    // "k" in the written text.
    EXPECT_EQ(stored.dump().substr(0, 13), R"({"v":1,"k":[{)");
    const json::Value& first = stored.find("k")->elements()[0];
    // A vector rather than a set, because the order of the keys is part of what is compared.
    std::vector<std::string> keys;
    for (const auto& [k, v] : first.members()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"v", "f", "e", "vl"}));
    writeRecordForCheck("legacy_tweenable_property", stored);
    EXPECT_EQ(roundTrip(p), p);

    // One handle is set and the other missing, so both stored forms are written and read back.
    TweenableProperty<LegacyPath> paths(LegacyPath{{{{1, 2}, Float2{0, 1}, std::nullopt, PathControlPointType::symmetric, 2}}, true});
    EXPECT_EQ(roundTrip(paths), paths);
    TweenableProperty<RGBAColor> colours(RGBAColor{RGBColor{0.2f, 0.4f, 0.6f}, 0.5f});
    EXPECT_EQ(roundTrip(colours), colours);
}

TEST(LegacyKeyframes, DecodingFailures) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Each text has one fault. In the case without easing the first keyframe is good, so a single
    // bad keyframe is enough to fail the whole property.
    const Case cases[] = {
        {"newer keyframe version", propertyText({keyframeText(0, "1", LINEAR, 2)})},
        {"newer property version", R"({"v":2,"k":[]})"},
        {"keyframe without easing", propertyText({keyframeText(0, "1"), R"({"v":1,"f":4,"vl":2})"})},
        {"keyframe without frame", propertyText({R"({"v":1,"e":{"t":0},"vl":2})"})},
        {"value of the wrong type", propertyText({keyframeText(0, R"("one")")})},
        {"no keyframes key", R"({"v":1})"},
        {"no version", R"({"k":[]})"},
        {"not an object", "[1]"},
    };
    for (const Case& c : cases) {
        auto p = decodeText<TweenableProperty<float>>(c.text);
        EXPECT_FALSE(p) << c.name;
        // The case is picked by its name, so this string must match the table entry; for the other
        // cases the failure alone is checked.
        if (std::string(c.name) == "newer keyframe version") {
            EXPECT_NE(p.error().message.find("Unsupported version: 2 > 1"), std::string::npos) << p.error().message;
            EXPECT_EQ(p.error().code, ErrorCode::unsupportedVersion);
        }
    }
}

TEST(LegacyKeyframes, ApplyWritesAChannelOnlyForSeveralKeyframes) {
    std::optional<KeyframeData> data;
    float value = 0;
    TweenableProperty<float> one(3.0f);
    one.apply(value, KC::channel("o"), data);
    EXPECT_EQ(value, 3.0f);
    EXPECT_FALSE(data) << "one keyframe sets the plain value only";

    TweenableProperty<float> two;
    // An easing other than linear on the first keyframe makes a swapped or defaulted easing list
    // show up below.
    const EasingCurve eased = EasingCurve::withIntensity(EasingCurve::Kind::cubic, EasingMode::easeIn, 1);
    two.keyframes = {{0, eased, 1.0f}, {10, EasingCurve::linear(), 5.0f}};
    two.apply(value, KC::channel("o"), data);
    ASSERT_TRUE(data) << "absent keyframe data is created";
    const KeyframeChannelData* channel = data->get(KC::channel("o"));
    ASSERT_NE(channel, nullptr);
    // The 3 from the step before is replaced by the first keyframe's value, not by the last one's
    // 5.
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(channel->localFrames, (std::vector<int64_t>{0, 10}));
    EXPECT_EQ(channel->easingCurves, (std::vector<EasingCurve>{eased, EasingCurve::linear()}));
    EXPECT_EQ(*channel->floatValues(), (std::vector<float>{1, 5}));

    // One keyframe later leaves the existing channel alone.
    one.apply(value, KC::channel("o"), data);
    // apply doesn't remove a channel that is already there, so a caller that wants none has to
    // pass data without it.
    EXPECT_EQ(data->get(KC::channel("o"))->count(), 2);

    int64_t integer = 0;
    TweenableProperty<int64_t> single(int64_t{7});
    // The last argument asks for a channel even for one keyframe; without it, the first step above
    // wrote none.
    single.apply(integer, KC::channel("i"), data, true);
    ASSERT_NE(data->get(KC::channel("i")), nullptr);
    EXPECT_EQ(*data->get(KC::channel("i"))->values.as<int64_t>(), (std::vector<int64_t>{7}));

    // No keyframes: the caller's value stays and nothing is written.
    std::optional<KeyframeData> none;
    // Starts from a value other than zero, so that a write of a default by apply would be noticed.
    float kept = 9;
    TweenableProperty<float>{}.apply(kept, KC::channel("e"), none);
    EXPECT_EQ(kept, 9.0f);
    EXPECT_FALSE(none);
}

TEST(LegacyControlPoints, NullAndMissingHandles) {
    // A null handle decodes to an absent one, which isn't the same as a zero offset, and the round
    // trip has to keep it absent.
    auto withNull = decodeText<LegacyPathControlPoint>(R"({"v":1,"po":[1,2],"in":null,"ou":[3,4],"pT":2,"r":0.5})");
    ASSERT_TRUE(withNull) << withNull.error().message;
    EXPECT_FALSE(withNull->inControl);
    EXPECT_EQ(withNull->outControl, (Float2{3, 4}));
    EXPECT_EQ(withNull->pointType, PathControlPointType::symmetric);
    EXPECT_EQ(roundTrip(*withNull), *withNull);

    // In order: the "in" key is missing, the point type is 3 and so one past symmetric, the
    // position has one number, the version is newer.
    for (const char* bad : {R"({"v":1,"po":[1,2],"ou":null,"pT":0,"r":0})", R"({"v":1,"po":[1,2],"in":null,"ou":null,"pT":3,"r":0})",
                            R"({"v":1,"po":[1],"in":null,"ou":null,"pT":0,"r":0})", R"({"v":2,"po":[1,2],"in":null,"ou":null,"pT":0,"r":0})"}) {
        // Drops whatever decoding prints for these expected failures. GoogleTest allows one stdout
        // capture at a time, so each pass has to end its own before the next begins.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(decodeText<LegacyPathControlPoint>(bad)) << bad;
        testing::internal::GetCapturedStdout();
    }
}

TEST(LegacyVectorStrokes, PointListsBecomeWholeCurves) {
    // A list is one start point plus three points for each curve: (8 - 1) / 3 gives two curves
    // with one point left over, and (3 - 1) / 3 gives none.
    auto stroke = decodeText<LegacyVectorStroke>(
        R"({"v":1,"sp":[[[0,0],[1,0],[2,0],[3,0],[3,1],[3,2],[3,3],[9,9]],[[0,0],[1,1],[2,2]]],"co":{"r":1,"g":0,"b":0,"a":1}})");
    ASSERT_TRUE(stroke) << stroke.error().message;
    ASSERT_EQ(stroke->subpaths.size(), 2u);
    ASSERT_EQ(stroke->subpaths[0].curves.size(), 2u) << "8 points: two whole curves, the last point ignored";
    // Starts at (3, 0), where the first curve ends: neighbouring curves share that point in the
    // list.
    EXPECT_EQ(stroke->subpaths[0].curves[1], (CubicBezier{{3, 0}, {3, 1}, {3, 2}, {3, 3}}));
    EXPECT_TRUE(stroke->subpaths[1].curves.empty());

    LegacyVectorStroke sevenPoints = *stroke;
    EXPECT_EQ(roundTrip(sevenPoints), sevenPoints);
    const json::Value stored = sevenPoints.toJson();
    // 1 + 2 * 3 = 7: the shared point is written once and the ignored eighth point is gone.
    EXPECT_EQ(stored.find("sp")->elements()[0].size(), 7u);

    const Path path = stroke->toPath();
    // The subpath without curves is kept, so the indexes still match the stored lists.
    ASSERT_EQ(path.subpaths.size(), 2u);
    EXPECT_TRUE(path.subpaths[0].closed);
    ASSERT_EQ(path.subpaths[0].controlPoints.size(), 2u) << "a closed subpath of two curves: one point per curve";
    // Closing folds the end of the last curve into the first point, so the handle at (3, 2) is
    // measured from (0, 0) and not from that curve's own end at (3, 3).
    EXPECT_EQ(path.subpaths[0].controlPoints[0].inControl, (Float2{3, 2} - Float2{0, 0}));
    // Point 1 lies at (3, 0) and the second curve's first handle at (3, 1), an offset of (0, 1).
    EXPECT_EQ(path.subpaths[0].controlPoints[1].outControl, (Float2{0, 1}));
    EXPECT_TRUE(path.cornerRadius.empty());
}

TEST(LegacySubpaths, SegmentsToControlPoints) {
    const CubicBezier c{{0, 0}, {1, 0}, {2, 1}, {2, 2}};
    const Path::Subpath open = Path::Subpath::fromLegacySegments(std::span(&c, 1), false);
    ASSERT_EQ(open.controlPoints.size(), 2u);
    // An open subpath has one point more than it has curves, and the outer handles of its two ends
    // are zero.
    EXPECT_EQ(open.controlPoints[0], (PathControlPoint{{0, 0}, {0, 0}, {1, 0}}));
    // The handle becomes an offset from the end point: (2, 1) - (2, 2) = (0, -1).
    EXPECT_EQ(open.controlPoints[1], (PathControlPoint{{2, 2}, {0, -1}, {0, 0}}));
    const Path::Subpath closedSingle = Path::Subpath::fromLegacySegments(std::span(&c, 1), true);
    // A single closed curve keeps both of its ends, whereas two closed curves give one point each;
    // folding here would leave just one point.
    EXPECT_EQ(closedSingle.controlPoints.size(), 2u);
    EXPECT_TRUE(closedSingle.closed);
    EXPECT_TRUE(Path::Subpath::fromLegacySegments({}, true).controlPoints.empty());
}

// The numbers tell the axes apart: x is the frame with handles 1 and 2, y is its negative with
// handles 3 and 4. scaleX has two keyframes, so it yields a channel whatever frames are passed in.
LegacyTransformProperty transformWithAxes(std::vector<int64_t> xs, std::vector<int64_t> ys) {
    LegacyTransformProperty t;
    for (int64_t f : xs) t.positionX.keyframes.push_back({f, EasingCurve::linear(), {float(f), 1, 2}});
    for (int64_t f : ys) t.positionY.keyframes.push_back({f, EasingCurve::linear(), {float(-f), 3, 4}});
    t.rotation = TweenableProperty<float>(0.5f);
    t.scaleX.keyframes = {{0, EasingCurve::linear(), 1.0f}, {6, EasingCurve::linear(), 2.0f}};
    t.scaleY = TweenableProperty<float>(3.0f);
    t.pivot = {4, 5};
    t.autoUpdatePivot = false;
    return t;
}

TEST(LegacyTransforms, PositionChannels) {
    {
        std::optional<KeyframeData> data;
        Transform transform;
        // Both axes are keyed at the same frames, which is what allows a single "pos" channel.
        transformWithAxes({0, 12}, {0, 12}).apply(transform, data);
        EXPECT_EQ(transform.position, (Float2{0, 0}));
        EXPECT_EQ(transform.rotation, 0.5f);
        EXPECT_EQ(transform.scale, (Float2{1, 3}));
        EXPECT_EQ(transform.pivot, (Float2{4, 5}));
        EXPECT_FALSE(transform.autoUpdatePivot);
        ASSERT_TRUE(data);
        const KeyframeChannelData* pos = data->get(KC::channel("pos"));
        ASSERT_NE(pos, nullptr);
        const auto& points = *pos->values.as<PathControlPoint>();
        // At frame 12, x brings 12 with handles 1 and 2, and y brings -12 with handles 3 and 4;
        // joined by component they make in (1, 3) and out (2, 4).
        EXPECT_EQ(points[1], (PathControlPoint{{12, -12}, {1, 3}, {2, 4}}));
        EXPECT_EQ(data->get(KC::channel("x")), nullptr);
        // Scale x has two keyframes, rotation and scale y have one: whether a channel is written
        // is decided for each property by itself.
        EXPECT_NE(data->get(KC::channel("sX")), nullptr);
        EXPECT_EQ(data->get(KC::channel("rot")), nullptr);
        EXPECT_EQ(data->get(KC::channel("sY")), nullptr);
    }
    {
        std::optional<KeyframeData> data;
        Transform transform;
        // The axes have equally many keyframes, but frames 12 and 10 differ, so they can't be
        // joined into control points. Each axis gets a float channel, which has no room for its
        // handles.
        transformWithAxes({0, 12}, {0, 10}).apply(transform, data);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->get(KC::channel("pos")), nullptr);
        EXPECT_EQ(*data->get(KC::channel("x"))->floatValues(), (std::vector<float>{0, 12}));
        EXPECT_EQ(*data->get(KC::channel("y"))->floatValues(), (std::vector<float>{0, -10}));
    }
    {
        // One keyframe each: plain position only; an axis without keyframes keeps its value.
        std::optional<KeyframeData> data;
        Transform transform;
        transform.position = {7, 8};
        LegacyTransformProperty t = transformWithAxes({3}, {});
        // Replaces the scale of two keyframes, whose channel would otherwise create the keyframe
        // data that has to stay absent here.
        t.scaleX = TweenableProperty<float>(1.0f);
        t.apply(transform, data);
        EXPECT_EQ(transform.position, (Float2{3, 8}));
        EXPECT_FALSE(data);
    }
    // The axes have different numbers of keyframes; the stored form keeps them apart, so they
    // needn't match to survive the round trip.
    const LegacyTransformProperty t = transformWithAxes({0, 5}, {0});
    writeRecordForCheck("legacy_transform", t.toJson());
    EXPECT_EQ(roundTrip(t), t);
}

TEST(LegacyPaths, MigrationElevatesOneHandleSegments) {
    using P = LegacyPathControlPoint;
    LegacyPath path;
    path.controlPoints = {P{{0, 0}, std::nullopt, Float2{3, 0}, {}, 0}, P{{6, 0}, std::nullopt, std::nullopt, {}, 0},
                          P{{6, 6}, Float2{1, 1}, Float2{1, 0}, {}, 0}, P{{0, 6}, Float2{0, 1}, std::nullopt, {}, 0}};
    path.closed = false;
    // The migration changes a path in place, so it runs on a copy and the original stays as the
    // measure of what may change.
    LegacyPath migrated = path;
    migrated.migrateControlPoints();
    // Segment 0 -> 1: only an outgoing handle to Q = (3, 0): handles at two thirds towards Q.
    EXPECT_EQ(migrated.controlPoints[0].outControl, (Float2{2, 0}));
    ASSERT_TRUE(migrated.controlPoints[1].inControl);
    // Measured from point 1 at x = 6: 2/3 * (3 - 6) = -2.
    EXPECT_FLOAT_EQ(migrated.controlPoints[1].inControl->x, -2.0f);
    EXPECT_FLOAT_EQ(migrated.controlPoints[1].inControl->y, 0.0f);
    // Segment 1 -> 2: no outgoing handle on 1, an incoming one on 2: Q = (7, 7).
    ASSERT_TRUE(migrated.controlPoints[1].outControl);
    // From point 1 at (6, 0), Q is (1, 7) away, and two thirds of that is (2/3, 14/3).
    EXPECT_NEAR(migrated.controlPoints[1].outControl->x, 2.0f / 3, 1e-6);
    EXPECT_NEAR(migrated.controlPoints[1].outControl->y, 14.0f / 3, 1e-6);
    // Segment 2 -> 3: both handles: unchanged. The last point of an open path has no segment.
    EXPECT_EQ(migrated.controlPoints[2].outControl, path.controlPoints[2].outControl);
    EXPECT_EQ(migrated.controlPoints[3], path.controlPoints[3]);

    LegacyPath rounded = path;
    rounded.controlPoints[0].radius = 2;
    rounded.controlPoints[1].radius = 1;
    rounded.migrateControlPoints();
    EXPECT_EQ(rounded.controlPoints[0].outControl, path.controlPoints[0].outControl) << "a rounded corner is left alone";
    // Segment 1 -> 2 has an incoming handle and was converted above; the radius on point 1 is what
    // prevents it here.
    EXPECT_FALSE(rounded.controlPoints[1].outControl) << "from a rounded corner";
    LegacyPath intoRounded = path;
    intoRounded.controlPoints[1].radius = 1;
    // Point 0 has no radius this time, so the rounded end alone must be enough to stop the
    // conversion of segment 0 -> 1.
    intoRounded.migrateControlPoints();
    EXPECT_EQ(intoRounded.controlPoints[0].outControl, (Float2{3, 0})) << "into a rounded point without handles";

    const Path converted = rounded.toPath();
    ASSERT_EQ(converted.subpaths.size(), 1u);
    EXPECT_FALSE(converted.subpaths[0].closed);
    // The legacy handle is absent, but a current control point has plain offsets, so it turns into
    // zero.
    EXPECT_EQ(converted.subpaths[0].controlPoints[1].inControl, (Float2{0, 0}));
    EXPECT_EQ(converted.cornerRadius.size(), 2u);
    // The key is subpath 0 and point 1, with the radius carried over unchanged.
    EXPECT_EQ(converted.cornerRadius.at({0, 1}), 1.0f);

    LegacyPath empty;
    empty.closed = true;
    // A closed path has a segment from its last point back to its first, which doesn't exist
    // without points, so the migration has to leave the list untouched.
    empty.migrateControlPoints();
    EXPECT_TRUE(empty.controlPoints.empty());
    // This is the path before migration: its missing handles must come back as missing, not as
    // zeros.
    EXPECT_EQ(roundTrip(path), path);
}

}  // namespace
}  // namespace pemlark::legacy_values_test
