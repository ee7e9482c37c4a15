/*
 * Checks the keyframe store from its channel names up to whole records: text forms of a channel,
 * edits of one channel's parallel arrays of frames, easings and values, renumbering of indexed
 * channels, and the JSON form. The helpers give each keyframe or channel a float equal to its
 * place in the list, so after an edit the value tells which one survived and where it went.
 * Reading goes through parseData, which joins the JSON parser and the record reader into one
 * result. The last tests feed randomly built channels through writing and reading, then damage the
 * text and look values up in whatever still reads.
 */
#include "engine/model/keyframes/KeyframeData.hpp"
#include "tests/testkit/RecordCheck.hpp"

#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <random>

namespace pemlark::keyframe_data_test {
namespace {

using KC = KeyframeChannel;

// Both texts join the same parts, the stored one with commas and the other with dots. Only the
// stored one is read back, so only its separator has to be told apart from the name.
TEST(KeyframeChannel, StoredText) {
    struct Case {
        KC channel;
        const char* stored;
        const char* stringValue;
    };
    const Case cases[] = {
        {KC::channel("pos"), "pos", "pos"},
        {KC::indexChannel("brot", 2), "brot,2", "brot.2"},
        {KC::indexChannel("brot", -1), "brot,-1", "brot.-1"},
        {KC::indexChannel2("cp", 0, 3), "cp,0,3", "cp.0.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(c.channel.storedForm(), c.stored);
        EXPECT_EQ(c.channel.stringValue(), c.stringValue);
        EXPECT_EQ(*KC::fromStoredForm(c.stored), c.channel);
    }
}

TEST(KeyframeChannel, Reading) {
    struct Case {
        const char* text;
        std::optional<KC> expected;
    };
    // The text is split at commas and empty pieces are dropped, which is why "brot,,1" is index 1
    // and ",brot" is a plain name. One to three pieces must remain. An index piece has to be an
    // integer from end to end: a plus sign is fine, but a space, a trailing letter or a lone sign
    // is not. The lowest int64 reads, and one past the highest is refused instead of wrapping.
    const Case cases[] = {
        {"cp,0,3", KC::indexChannel2("cp", 0, 3)},
        {"brot,+5", KC::indexChannel("brot", 5)},
        {"brot,,1", KC::indexChannel("brot", 1)},
        {",brot", KC::channel("brot")},
        {"brot,", KC::channel("brot")},
        {"brot,-9223372036854775808", KC::indexChannel("brot", INT64_MIN)},
        {"brot,x", std::nullopt},
        {"cp,1,2,3", std::nullopt},
        {"", std::nullopt},
        {",,", std::nullopt},
        {"brot, 1", std::nullopt},
        {"brot,+", std::nullopt},
        {"brot,1x", std::nullopt},
        {"brot,9223372036854775808", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = KC::fromStoredForm(c.text);
        if (!c.expected) {
            ASSERT_FALSE(r);
            // Each refusal looks the same, a general error with an empty message, whichever rule
            // the text broke.
            EXPECT_EQ(r.error().code, ErrorCode::general);
            EXPECT_EQ(r.error().message, "");
        } else {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(*r, *c.expected);
        }
    }
    // A plain name with a comma cannot be read back as itself.
    EXPECT_FALSE(KC::fromStoredForm(KC::channel("a,b").storedForm()));
    // The comma inside the name turns into a separator, so the channel changes its kind without an
    // error.
    EXPECT_EQ(*KC::fromStoredForm(KC::channel("a,1").storedForm()), KC::indexChannel("a", 1));
    EXPECT_FALSE(KC::fromStoredForm(KC::channel("").storedForm()));
    // Having no index differs from having index 0, in equality and in the hash alike.
    EXPECT_NE(KC::channel("a"), KC::indexChannel("a", 0));
    EXPECT_NE(KC::channel("a").hash(), KC::indexChannel("a", 0).hash());
}

// The float parameter fixes the value type, so fv(3) is a float keyframe and not an integer one.
KeyframeSingleValue fv(float v) { return {v}; }

// Builds a channel whose values are the starting indices: frames 0, 10, 20 carry 0, 1, 2. Each
// insert index equals the current count, so keyframes are appended in the order given, and the
// frames should be passed in ascending order.
KeyframeChannelData floats(std::vector<int64_t> frames) {
    KeyframeChannelData d;
    for (size_t i = 0; i < frames.size(); ++i)
        d.insertKeyframe(frames[i], EasingCurve::linear(), fv(static_cast<float>(i)), static_cast<int64_t>(i));
    return d;
}

TEST(KeyframeChannelData, InsertRemoveAndSet) {
    KeyframeChannelData d;
    // The first keyframe put into an empty channel decides its value type; later inserts and sets
    // must match it.
    d.insertKeyframe(0, EasingCurve::hold(), {RGBColor{1, 0, 0}}, 0);
    EXPECT_EQ(d.valueType(), KeyframeValueType::rgbColor);
    EXPECT_EQ(d.count(), 1);
    d.insertKeyframe(10, EasingCurve::linear(), {RGBColor{0, 1, 0}}, 2);  // count + 1: nothing
    EXPECT_EQ(d.count(), 1);
    d.insertKeyframe(10, EasingCurve::linear(), {RGBColor{0, 1, 0}}, 1);  // count: appends
    EXPECT_EQ(d.localFrames, (std::vector<int64_t>{0, 10}));
    d.insertKeyframe(5, EasingCurve::linear(), fv(3), 1);  // another type: refused
    // A negative index is ignored just like one past the count, so the count below is still 2.
    d.insertKeyframe(5, EasingCurve::linear(), {RGBColor{0, 0, 1}}, -1);
    EXPECT_EQ(d.count(), 2);
    // An integer offered to a colour channel changes nothing, and the call reports nothing either.
    d.setValue(0, {int64_t{4}});
    EXPECT_EQ(d.getValue(0), (KeyframeSingleValue{RGBColor{1, 0, 0}}));
    d.setValue(1, {RGBColor{0, 0, 1}});
    EXPECT_EQ(d.getValue(1), (KeyframeSingleValue{RGBColor{0, 0, 1}}));
    EXPECT_EQ(d.getValue(2), std::nullopt);
    EXPECT_EQ(d.getValue(-1), std::nullopt);
    // The typed accessor returns null when the channel holds another type, so callers have to test
    // it before use.
    EXPECT_EQ(d.floatValues(), nullptr);
    // Indices outside the channel, 2 of a count of 2 and -1, leave it as it was.
    d.removeKeyframe(2);
    d.removeKeyframe(-1);
    EXPECT_EQ(d.count(), 2);
    d.removeKeyframe(0);
    EXPECT_EQ(d.localFrames, (std::vector<int64_t>{10}));
    // The easing goes with its keyframe: the hold curve belonged to frame 0, and only the linear
    // curve of frame 10 is left.
    EXPECT_EQ(d.easingCurves, (std::vector<EasingCurve>{EasingCurve::linear()}));

    KeyframeChannelData e = floats({0, 10, 20});
    for (int64_t n : {0, -2}) {
        e.removeFirstKeyframes(n);
        EXPECT_EQ(e.count(), 3);
    }
    e.removeFirstKeyframes(2);
    EXPECT_EQ(e.localFrames, (std::vector<int64_t>{20}));
    EXPECT_EQ(*e.floatValues(), (std::vector<float>{2}));
    // Asking for more keyframes than remain, 9 of 1, empties the channel.
    e.removeFirstKeyframes(9);
    EXPECT_EQ(e.count(), 0);
}

TEST(KeyframeChannelData, MoveKeyframe) {
    struct Case {
        const char* name;
        // The first number is a keyframe index, the second a frame, so {0, 15} moves the keyframe
        // at frame 0 to frame 15.
        int64_t from, to;
        std::vector<int64_t> frames;
        std::vector<float> values;
    };
    // After a move the frames are ascending again and hold no duplicates. Moving index 0 to frame
    // 20 replaces the keyframe there, leaving frames 10 and 20 with values 1 and 0; the moved one
    // wins in both directions. A bad index changes nothing.
    const Case cases[] = {
        {"between", 0, 15, {10, 15, 20}, {1, 0, 2}},
        {"onto another", 0, 20, {10, 20}, {1, 0}},
        {"backwards onto another", 2, 0, {0, 10}, {2, 1}},
        {"to the end", 0, 30, {10, 20, 30}, {1, 2, 0}},
        {"to the front", 2, -5, {-5, 0, 10}, {2, 0, 1}},
        {"own frame", 0, 0, {0, 10, 20}, {0, 1, 2}},
        {"index out of range", 3, 5, {0, 10, 20}, {0, 1, 2}},
        {"negative index", -1, 5, {0, 10, 20}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyframeChannelData d = floats({0, 10, 20});
        // Marks the keyframe to be moved with the only hold curve in the channel. The clamp keeps
        // the subscript valid for the rows with index 3 and -1, where it marks 2 and 0 instead.
        d.easingCurves[static_cast<size_t>(std::clamp<int64_t>(c.from, 0, 2))] = EasingCurve::hold();
        d.moveKeyframe(c.from, c.to);
        EXPECT_EQ(d.localFrames, c.frames);
        EXPECT_EQ(*d.floatValues(), c.values);
        EXPECT_EQ(d.easingCurves.size(), c.frames.size());
        // For a bad index nothing moved, so there is no easing to follow.
        if (c.from >= 0 && c.from < 3) {
            // The moved keyframe's easing went with its value.
            const auto at = std::find(d.floatValues()->begin(), d.floatValues()->end(), static_cast<float>(c.from));
            // The value equals the starting index and is unique, so searching for it gives the new
            // place of the keyframe. It is always found, since a move never drops the moved
            // keyframe.
            EXPECT_EQ(d.easingCurves[static_cast<size_t>(at - d.floatValues()->begin())], EasingCurve::hold());
        }
    }
}

// Gives each channel a single keyframe at frame 0 whose value is the channel's place in the list,
// so the value identifies a channel after its index has changed.
KeyframeData channelsNamed(std::initializer_list<KC> channels) {
    KeyframeData data;
    float v = 0;
    for (const KC& c : channels) {
        KeyframeChannelData d;
        d.insertKeyframe(0, EasingCurve::linear(), fv(v++), 0);
        data.set(c, d);
    }
    return data;
}

// Needs a channel that exists and holds floats, because neither pointer is tested; an empty one
// makes at() throw.
float firstValue(const KeyframeData& data, const KC& c) { return data.get(c)->floatValues()->at(0); }

TEST(KeyframeData, RenumberingIndexChannels) {
    {
        KeyframeData d = channelsNamed({KC::indexChannel("brot", 0), KC::indexChannel("brot", 1),
                                        KC::indexChannel("brot", 2), KC::indexChannel("bx", 1)});
        // Index 1 goes and index 2 moves down into its place, so brot,1 now carries value 2. The
        // channel bx,1 has another name and keeps its index.
        EXPECT_TRUE(d.removeIndexChannels1DAndShiftOthers({"brot"}, 1));
        EXPECT_EQ(d.data.size(), 3u);
        EXPECT_EQ(firstValue(d, KC::indexChannel("brot", 0)), 0);
        EXPECT_EQ(firstValue(d, KC::indexChannel("brot", 1)), 2);
        EXPECT_EQ(firstValue(d, KC::indexChannel("bx", 1)), 3);
    }
    {
        KeyframeData d = channelsNamed({KC::indexChannel("brot", 0), KC::indexChannel("brot", 1),
                                        KC::indexChannel("brot", 2)});
        const KeyframeData before = d;
        // No channel has index 5, so the call returns false and the data stays equal to the copy.
        EXPECT_FALSE(d.removeIndexChannels1DAndShiftOthers({"brot"}, 5));
        EXPECT_EQ(d, before);
        EXPECT_TRUE(d.removeIndexChannels1DAndShiftOthers({"brot"}, 2));
        EXPECT_EQ(d.get(KC::indexChannel("brot", 2)), nullptr);
        EXPECT_EQ(d.data.size(), 2u);
    }
    {
        KeyframeData d = channelsNamed({KC::indexChannel("brot", 0), KC::indexChannel("brot", 1)});
        // The map goes from old index to new and is applied as a whole. Renaming one entry after
        // the other would let 0 overwrite 1 before 1 had moved, and a swap would lose a channel.
        EXPECT_TRUE(d.reorderIndexChannel1Ds({"brot"}, {{0, 1}, {1, 0}}));
        EXPECT_EQ(firstValue(d, KC::indexChannel("brot", 0)), 1);
        EXPECT_EQ(firstValue(d, KC::indexChannel("brot", 1)), 0);
        // False means that nothing was renumbered.
        EXPECT_FALSE(d.reorderIndexChannel1Ds({"brot"}, {}));
    }
    {
        KeyframeData d = channelsNamed({KC::indexChannel2("cp", 0, 0), KC::indexChannel2("cp", 0, 1),
                                        KC::indexChannel2("cp", 0, 2), KC::indexChannel2("cp", 1, 2)});
        // With both indices given, only the second one closes up, and only under the same first
        // index: cp,0,2 becomes cp,0,1 while cp,1,2 stays.
        EXPECT_TRUE(d.removeIndexChannels2DAndShiftOthers({"cp"}, 0, 1));
        EXPECT_EQ(d.data.size(), 3u);
        EXPECT_EQ(firstValue(d, KC::indexChannel2("cp", 0, 0)), 0);
        EXPECT_EQ(firstValue(d, KC::indexChannel2("cp", 0, 1)), 2);
        EXPECT_EQ(firstValue(d, KC::indexChannel2("cp", 1, 2)), 3);
        // With the first index alone, the whole group cp,0 is removed and the groups after it move
        // down: cp,1,2 becomes cp,0,2 and keeps its second index.
        EXPECT_TRUE(d.removeIndexChannels2DAndShiftOthers({"cp"}, 0));
        EXPECT_EQ(d.data.size(), 1u);
        EXPECT_EQ(firstValue(d, KC::indexChannel2("cp", 0, 2)), 3);
        // The target pair need not exist beforehand, nor follow on from the indices in use.
        EXPECT_TRUE(d.reorderIndexChannel2Ds({"cp"}, {{{0, 2}, {4, 4}}}));
        EXPECT_EQ(firstValue(d, KC::indexChannel2("cp", 4, 4)), 3);
    }
}

TEST(KeyframeData, SubscriptAndEmptiness) {
    KeyframeData d;
    EXPECT_FALSE(d.hasNonEmptyKeyframes());
    d.set(KC::channel("a"), KeyframeChannelData{});
    d.set(KC::channel("b"), KeyframeChannelData{});
    // Channels that are present but hold no keyframes count as empty, one by one and together.
    EXPECT_FALSE(d.hasNonEmptyKeyframes());
    EXPECT_FALSE(d.hasNonEmptyKeyframes(KC::channel("a")));
    // get returns a pointer into the stored data, so the insert changes the channel in place; the
    // next two checks depend on that.
    d.get(KC::channel("a"))->insertKeyframe(3, EasingCurve::linear(), fv(1), 0);
    EXPECT_TRUE(d.hasNonEmptyKeyframes());
    EXPECT_TRUE(d.hasNonEmptyKeyframes(KC::channel("a")));
    // Setting no value removes the channel, after which get returns null.
    d.set(KC::channel("a"), std::nullopt);
    EXPECT_EQ(d.get(KC::channel("a")), nullptr);
    EXPECT_FALSE(d.hasNonEmptyKeyframes(KC::channel("zz")));
}

// Text that is not JSON and JSON that is no valid record both come out as a failed result. A row
// meant to test the record reader must therefore be well-formed JSON, or it would fail for the
// wrong reason.
Result<KeyframeData> parseData(const char* text) {
    auto v = json::parse(text);
    if (!v) return v.error();
    return KeyframeData::fromJson(*v);
}

TEST(KeyframeData, StoredForm) {
    // The form is one flat array in which channel text and channel record take turns, and the
    // comparison below fixes the key order f, e, t, v as well as the decimals.
    const char* example = R"(["rot",{"f":[0,12],"e":[{"tp":0},{"tp":0}],"t":0,"v":[0.0,90.0]}])";
    auto d = parseData(example);
    ASSERT_TRUE(d) << d.error().message;
    EXPECT_EQ(d->toJson().dump(), example);
    writeRecordForCheck("keyframe-data", d->toJson());

    struct Case {
        const char* name;
        const char* text;
        bool ok;
    };
    // An odd number of elements leaves a channel without its record. The value type t runs from 0
    // to 6, so 7 is refused, and v must hold values of the type t names. Any bad part fails the
    // whole data, while unequal array lengths and a different key order are accepted.
    const Case cases[] = {
        {"four elements", R"(["a",{"f":[],"e":[],"t":0,"v":[]},"b",{"f":[1],"e":[{"tp":11}],"t":1,"v":[4]}])", true},
        {"three elements", R"(["a",{"f":[],"e":[],"t":0,"v":[]},"b"])", false},
        {"no v", R"(["a",{"f":[],"e":[],"t":0}])", false},
        {"t 7", R"(["a",{"f":[],"e":[],"t":7,"v":[]}])", false},
        {"t wrong type", R"(["a",{"f":[],"e":[],"t":"0","v":[]}])", false},
        {"v of another type", R"(["a",{"f":[0],"e":[{"tp":0}],"t":5,"v":[1.5]}])", false},
        {"bad channel", R"(["a,b,c,d",{"f":[],"e":[],"t":0,"v":[]}])", false},
        {"channel not a string", R"([3,{"f":[],"e":[],"t":0,"v":[]}])", false},
        {"record not an object", R"(["a",[]])", false},
        {"not an array", R"({"a":1})", false},
        {"bad easing", R"(["a",{"f":[0],"e":[{"tp":14}],"t":0,"v":[1]}])", false},
        {"unequal lengths", R"(["a",{"f":[0,1,2],"e":[{"tp":0},{"tp":0},{"tp":0}],"t":0,"v":[1,2]}])", true},
        {"keys in any order", R"(["a",{"v":[1],"t":0,"e":[{"tp":0}],"f":[0]}])", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseData(c.text).ok(), c.ok);
    }
    // Unequal arrays are cut to the shortest, so every lookup stays inside them.
    auto cut = parseData(R"(["a",{"f":[0,1,2],"e":[{"tp":0},{"tp":0},{"tp":0}],"t":0,"v":[1,2]}])");
    ASSERT_TRUE(cut);
    const KeyframeChannelData* a = cut->get(KC::channel("a"));
    EXPECT_EQ(a->localFrames.size(), 2u);
    EXPECT_EQ(a->easingCurves.size(), 2u);
    // Only frames 0 and 1 remain, so frame 5 lies after the last keyframe and holds its value.
    // With the third frame kept, the lookup would ask for a third value that v does not have.
    EXPECT_EQ(cut->getTweenedKeyframe<float>(KC::channel("a"), 5), 2.0f);
    // A channel given twice keeps the later record.
    auto twice = parseData(R"(["a",{"f":[0],"e":[{"tp":0}],"t":0,"v":[1]},"a",{"f":[0],"e":[{"tp":0}],"t":0,"v":[2]}])");
    ASSERT_TRUE(twice);
    EXPECT_EQ(firstValue(*twice, KC::channel("a")), 2);
}

// Produces a valid channel of any value type with zero to four keyframes. What it returns must
// survive writing and reading unchanged, so new value types or curves belong in here too.
KeyframeChannelData randomChannel(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-100, 100);
    KeyframeChannelData d;
    // The seven value types are numbered from 0 without gaps, so the remainder is always a valid
    // one; a new type needs a larger divisor and its own case below.
    const auto type = static_cast<KeyframeValueType>(rng() % 7);
    const size_t n = rng() % 5;
    int64_t frame = static_cast<int64_t>(rng() % 10) - 5;
    const EasingCurve curves[] = {EasingCurve::linear(), EasingCurve::hold(), EasingCurve::loop(2),
                                  EasingCurve::bounce(EasingMode::easeOut, 0.5f, 0.25f),
                                  EasingCurve::custom({0.2f, -0.5f}, {0.8f, 1.5f}),
                                  EasingCurve::withIntensity(EasingCurve::Kind::back, EasingMode::easeIn, 1.5f)};
    auto point = [&] { return PathControlPoint{{u(rng), u(rng)}, {u(rng), 0}, {0, u(rng)}}; };
    auto colour = [&] { return RGBAColor{u(rng) / 100, 0.5f, 0.25f, 1}; };
    for (size_t i = 0; i < n; ++i) {
        KeyframeSingleValue v;
        switch (type) {
            case KeyframeValueType::float_: v = {u(rng)}; break;
            case KeyframeValueType::int_: v = {static_cast<int64_t>(rng())}; break;
            case KeyframeValueType::position: v = {point()}; break;
            case KeyframeValueType::fill:
                if (rng() % 2) v = {Fill::color(colour())};
                else v = {Fill::gradient(GradientFill{GradientType::radial, {{{colour(), 0.5f}}}, {u(rng), 1}, {2, u(rng)}})};
                break;
            case KeyframeValueType::legacyPath: {
                Path p;
                p.subpaths = {{{point(), point()}, rng() % 2 == 0}};
                // Each of the two corners gets a radius about half the time, which covers paths
                // with none, one and both.
                if (rng() % 2) p.cornerRadius[{0, 1}] = u(rng);
                if (rng() % 2) p.cornerRadius[{0, 0}] = u(rng);
                v = {p};
                break;
            }
            case KeyframeValueType::rgbColor: v = {RGBColor{u(rng) / 100, 0, 1}}; break;
            case KeyframeValueType::rgbaColor: v = {colour()}; break;
        }
        // Here i equals the count, so each keyframe is appended.
        d.insertKeyframe(frame, curves[rng() % 6], v, static_cast<int64_t>(i));
        // The step is at least 1, which keeps the frames strictly ascending even from a negative
        // start.
        frame += 1 + static_cast<int64_t>(rng() % 10);
    }
    // Without a keyframe no insert has settled the type, so it is set by hand. Otherwise empty
    // channels of the other types would never be written.
    if (n == 0) d.values = KeyframeValues::empty(type);
    return d;
}

TEST(KeyframeData, RandomDataRoundTrips) {
    // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
    std::mt19937 rng(4242);
    for (int round = 0; round < 200; ++round) {
        KeyframeData data;
        const size_t channels = rng() % 5;
        for (size_t c = 0; c < channels; ++c) {
            const int kind = static_cast<int>(rng() % 3);
            // Only three names are used, so the same channel is sometimes drawn twice; the later
            // one replaces the earlier and the data then has fewer channels than were drawn.
            const std::string name = std::string(1, static_cast<char>('a' + rng() % 3));
            const KC ch = kind == 0 ? KC::channel(name)
                          : kind == 1 ? KC::indexChannel(name, static_cast<int64_t>(rng() % 5) - 2)
                                      : KC::indexChannel2(name, static_cast<int64_t>(rng() % 3), static_cast<int64_t>(rng() % 3));
            data.set(ch, randomChannel(rng));
        }
        const std::string text = data.toJson().dump();
        auto parsed = json::parse(text);
        ASSERT_TRUE(parsed);
        auto back = KeyframeData::fromJson(*parsed);
        ASSERT_TRUE(back) << back.error().message << "\n" << text;
        // Equality is exact, floats included, so numbers have to be written with enough digits to
        // read back to the same bits.
        ASSERT_EQ(*back, data) << text;
        // Writing the reread data must give the same text, which also catches a channel or key
        // order that is not stable.
        ASSERT_EQ(back->toJson().dump(), text);
        if (round < 20) writeRecordForCheck("keyframe-data", data.toJson());
    }
}

// Truncated and mutated text of valid records fails cleanly or reads; it never crashes.
TEST(KeyframeData, DamagedTextNeverCrashes) {
    std::mt19937 rng(77);
    KeyframeData data;
    for (int c = 0; c < 4; ++c) data.set(KC::indexChannel("c", c), randomChannel(rng));
    const std::string text = data.toJson().dump();
    // Starts with empty text and grows by three characters. A cut array is not complete JSON, so
    // this mainly exercises the parser's refusals.
    for (size_t cut = 0; cut < text.size(); cut += 3) {
        auto v = json::parse(text.substr(0, cut));
        if (v) (void)KeyframeData::fromJson(*v);
    }
    // These characters occur in the records themselves, so a fair share of the mutated texts still
    // parses and reaches the record reader. The size less one leaves out the terminating zero.
    const char alphabet[] = "0123456789-.,:[]{}\"tfev ";
    for (int round = 0; round < 2000; ++round) {
        std::string mutated = text;
        for (int k = 0; k < 3; ++k) mutated[rng() % mutated.size()] = alphabet[rng() % (sizeof(alphabet) - 1)];
        auto v = json::parse(mutated);
        if (!v) continue;
        auto d = KeyframeData::fromJson(*v);
        if (!d) continue;
        // Data that still reads may have frames out of order, since a changed digit is enough for
        // that. Looking up frames before, within and far after them checks that such data cannot
        // lead outside the arrays.
        for (const auto& [channel, channelData] : d->data)
            for (int64_t f : {-100, 0, 7, 50, 1000}) (void)KeyframeData::getTweenedKeyframe<KeyframeSingleValue>(channelData, f);
    }
}

}  // namespace
}  // namespace pemlark::keyframe_data_test
