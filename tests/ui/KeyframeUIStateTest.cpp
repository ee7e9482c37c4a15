// The keyframe display state of the timeline's keyframe mode: which property rows each row shows
// (position split or not, scale groups matching or not, expanded groups, effects and their group
// rows, hidden rows, only the selected rows, inconsistent clips), at which clip frames their
// keyframes sit, and a seeded comparison with a brute-force reference over random clips.
#include "engine/ui/timeline/KeyframeUIStateBuilder.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/model/layers/effects/GaussianBlurEffect.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/tools/bone/BoneToolForPanels.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"

#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace pemlark {

void PrintTo(const KeyframeTrack& t, std::ostream* os) { *os << t.layerId.text() << ":" << t.channel.stringValue(); }

namespace {

using Info = KeyframeUIState::KeyframeInfo;

KeyframeChannel ch(const std::string& name) { return KeyframeChannel::channel(name); }
KeyframeTrack track(const std::string& layer, const std::string& channel) { return {GUID(layer), ch(channel)}; }

void setFrames(BaseLayer& layer, const std::string& channel, std::vector<int64_t> frames) {
    if (!layer.keyframes) layer.keyframes = KeyframeData{};
    std::vector<EasingCurve> easings(frames.size(), EasingCurve::linear());
    std::vector<float> values(frames.size(), 1.0f);
    layer.keyframes->set(ch(channel), KeyframeChannelData{std::move(frames), std::move(easings), KeyframeValues{std::move(values)}});
}

std::vector<int64_t> framesOf(const std::vector<Info>& infos) {
    std::vector<int64_t> out;
    for (const Info& i : infos) out.push_back(i.frame);
    return out;
}

class KeyframeUIStateTest : public test::AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
    }
    std::shared_ptr<GaussianBlurEffect> addBlur(BaseLayer& on, const std::string& id) {
        auto blur = std::make_shared<GaussianBlurEffect>(GUID(id));
        blur->effectTargetId = on.id();
        clip().layers.add(blur);
        if (!on.effects) on.effects = std::vector<GUID>{};
        on.effects->push_back(blur->id());
        return blur;
    }
    KeyframeUIState build(std::vector<GUID> rows, bool allLayers = true, bool onlySelectedEffect = false) {
        return buildKeyframeUIState(clip(), editor().editState(), rows, {allLayers, onlySelectedEffect}, nullptr);
    }
    const KeyframeUIState::KeyframesInLayer& rowOf(const KeyframeUIState& s, const std::string& id) {
        static const KeyframeUIState::KeyframesInLayer none;
        const auto it = s.keyframes.find(GUID(id));
        EXPECT_NE(it, s.keyframes.end()) << id;
        return it == s.keyframes.end() ? none : it->second;
    }
};

TEST_F(KeyframeUIStateTest, PositionSplitsIntoXAndYOnlyWhenTheyHoldKeyframes) {
    auto a = addGroup("A");
    setFrames(*a, "pos", {0, 4});
    setFrames(*a, "op", {2});
    auto b = addGroup("B");
    setFrames(*b, "x", {3, 9});
    const auto s = build({GUID("A"), GUID("B")});
    const auto& ra = rowOf(s, "A");
    EXPECT_EQ(ra.visiblePropertiesOrGroups,
              (std::vector<KeyframeTrack>{track("A", "pos"), track("A", "rot"), track("A", "s"), track("A", "op")}));
    EXPECT_EQ(framesOf(ra.keyframes.at(track("A", "pos"))), (std::vector<int64_t>{1, 5})) << "local 0 is clip frame 1";
    EXPECT_EQ(ra.keyframes.at(track("A", "pos"))[1], (Info{GUID("A"), 4, 5}));
    EXPECT_EQ(ra.channelNames.at(track("A", "op")), localized("property.opacity"));
    const auto& rb = rowOf(s, "B");
    EXPECT_EQ(rb.visiblePropertiesOrGroups.front(), track("B", "x"));
    EXPECT_EQ(rb.visiblePropertiesOrGroups[1], track("B", "y"));
    EXPECT_FALSE(std::count(rb.visiblePropertiesOrGroups.begin(), rb.visiblePropertiesOrGroups.end(), track("B", "pos")));
    EXPECT_EQ(framesOf(rb.keyframes.at(track("B", "x"))), (std::vector<int64_t>{4, 10}));
    EXPECT_TRUE(rb.keyframes.at(track("B", "y")).empty());
    EXPECT_EQ(rb.layers, std::vector<GUID>{GUID("B")});
}

TEST_F(KeyframeUIStateTest, ScaleGroupsMergeMatchingChildrenAndUniteDifferingOnes) {
    auto a = addGroup("A");
    setFrames(*a, "sX", {0, 10});
    setFrames(*a, "sY", {0, 10});
    auto b = addGroup("B");
    setFrames(*b, "sX", {0, 10});
    setFrames(*b, "sY", {10, 20});
    auto s = build({GUID("A"), GUID("B")});
    const auto& ra = rowOf(s, "A");
    EXPECT_EQ(framesOf(ra.keyframes.at(track("A", "s"))), (std::vector<int64_t>{1, 11}));
    EXPECT_FALSE(ra.groupsWithNonMatchingChildKeyframes.contains(track("A", "s")));
    EXPECT_TRUE(ra.propertyGroupsThatCanBeExpanded.contains(track("A", "s")));
    const auto& rb = rowOf(s, "B");
    const auto& united = rb.keyframes.at(track("B", "s"));
    EXPECT_EQ(framesOf(united), (std::vector<int64_t>{1, 11, 21}));
    EXPECT_EQ(united[1].localFrame, 10);
    EXPECT_TRUE(rb.groupsWithNonMatchingChildKeyframes.contains(track("B", "s")));

    // Expanded: sX and sY in place of the group, each mapped to it.
    editor().mutableEditState().expandedChannelGroupsPerAnimationLayer[GUID("B")] = {track("B", "s")};
    s = build({GUID("B")});
    const auto& expanded = rowOf(s, "B");
    EXPECT_EQ(std::vector<KeyframeTrack>(expanded.visiblePropertiesOrGroups.begin() + 2, expanded.visiblePropertiesOrGroups.begin() + 4),
              (std::vector<KeyframeTrack>{track("B", "sX"), track("B", "sY")}));
    EXPECT_FALSE(std::count(expanded.visiblePropertiesOrGroups.begin(), expanded.visiblePropertiesOrGroups.end(), track("B", "s")));
    EXPECT_TRUE(expanded.propertiesThatCanBeCollapsed.contains(track("B", "sX")));
    EXPECT_EQ(expanded.groupsOfExpandedChannels.at(track("B", "sY")), track("B", "s"));

    // Both children hidden: no scale row at all; one hidden: the group stands for the other.
    editor().mutableEditState().expandedChannelGroupsPerAnimationLayer.clear();
    editor().mutableEditState().hiddenChannelsOrGroupsPerAnimationLayer[GUID("B")] = {track("B", "sX"), track("B", "sY")};
    s = build({GUID("B")});
    EXPECT_FALSE(std::count(rowOf(s, "B").visiblePropertiesOrGroups.begin(), rowOf(s, "B").visiblePropertiesOrGroups.end(),
                            track("B", "s")));
    EXPECT_FALSE(rowOf(s, "B").keyframes.contains(track("B", "sX")));
}

TEST_F(KeyframeUIStateTest, KeyframesSitAtClipFramesOfTheirDrawingAndRowsSpanTheirDrawings) {
    auto layer = addTimelineLayer(clip(), "walk", {{25, 40}});
    auto drawing = clip().drawings[GUID("walk.25")];
    auto square = addSquare(clip(), *drawing, "square");
    setFrames(*square, "rot", {3});
    auto s = build({GUID("walk")});
    const auto& row = rowOf(s, "walk");
    EXPECT_EQ(row.keyframes.at(track("square", "rot")), (std::vector<Info>{{GUID("square"), 3, 28}}));
    EXPECT_EQ(row.continuitySegmentRange, (KeyframeUIState::FrameRange{25, 40}));
    EXPECT_EQ(row.layers, std::vector<GUID>{GUID("square")}) << "an unselected row shows its first drawing's first layer";

    // A row that collects nothing spans 1...1; a row whose drawing is missing gets no entry; an
    // inverted drawing counts as one frame.
    addTimelineLayer(clip(), "empty", {});
    s = build({GUID("empty")});
    EXPECT_FALSE(s.keyframes.contains(GUID("empty"))) << "no drawing with layers";
    layer->drawings.insert(layer->drawings.begin(), GUID("gone"));
    s = build({GUID("walk")});
    EXPECT_FALSE(s.keyframes.contains(GUID("walk")));
    layer->drawings.erase(layer->drawings.begin());
    drawing->end = 20;
    s = build({GUID("walk")});
    EXPECT_EQ(rowOf(s, "walk").continuitySegmentRange, (KeyframeUIState::FrameRange{25, 25}));
    auto bare = addGroup("bare");
    s = build({GUID("bare")});
    EXPECT_EQ(rowOf(s, "bare").continuitySegmentRange.first, 1);
}

TEST_F(KeyframeUIStateTest, EffectsShowAsGroupRowsAboveTheirLayer) {
    auto a = addGroup("A");
    setFrames(*a, "op", {1});
    auto blur = addBlur(*a, "blur");
    auto hiddenBlur = addBlur(*a, "blur2");
    const auto blurChannel = blur->getChannelsForTimeline().front();
    editor().mutableEditState().hiddenChannelsOrGroupsPerAnimationLayer[GUID("A")] = {{GUID("blur2"), blurChannel}};
    auto s = build({GUID("A")});
    const auto& row = rowOf(s, "A");
    ASSERT_GE(row.visiblePropertiesOrGroups.size(), 3u);
    EXPECT_EQ(row.visiblePropertiesOrGroups[0], track("blur", "property_group"));
    EXPECT_EQ(row.visiblePropertiesOrGroups[1], (KeyframeTrack{GUID("blur"), blurChannel}));
    EXPECT_EQ(row.visiblePropertiesOrGroups[2], track("A", "property_group"));
    EXPECT_EQ(row.layers, (std::vector<GUID>{GUID("blur"), GUID("A")})) << "an effect without a shown row is left out";
    EXPECT_TRUE(row.keyframes.at(track("A", "property_group")).empty());
    EXPECT_EQ(row.channelNames.at(track("blur", "property_group")), localized("layer.gaussian"));

    // The content's group row hidden: none of its rows, its id still last in layers.
    editor().mutableEditState().hiddenChannelsOrGroupsPerAnimationLayer[GUID("A")].insert(track("A", "property_group"));
    s = build({GUID("A")});
    EXPECT_EQ(rowOf(s, "A").visiblePropertiesOrGroups.size(), 2u);
    EXPECT_EQ(rowOf(s, "A").layers.back(), GUID("A"));

    // Only the selected effect's channels.
    editor().mutableEditState().hiddenChannelsOrGroupsPerAnimationLayer.clear();
    editor().mutableEditState().selectedEffect = GUID("blur2");
    s = build({GUID("A")}, true, true);
    EXPECT_EQ(rowOf(s, "A").visiblePropertiesOrGroups, (std::vector<KeyframeTrack>{{GUID("blur2"), blurChannel}}));
    EXPECT_EQ(rowOf(s, "A").layers, std::vector<GUID>{GUID("blur2")});
    (void)hiddenBlur;
}

// A bones effect shows the rows of the bone the bone tool has selected, named after it, while the
// bone tool is the editor's tool; otherwise its rows stand for every bone at once. The rows always
// stood for every bone: B2 selected, its rotation row showed B1's key too, under a name without
// a bone.
TEST_F(KeyframeUIStateTest, ABonesEffectShowsTheRowsOfTheBoneTheBoneToolHasSelected) {
    auto a = addGroup("A");
    auto rig = std::make_shared<BoneEffect>(GUID("rig"));
    rig->effectTargetId = a->id();
    Bone b1, b2;
    b1.name = "B1";
    b2.name = "B2";
    b2.parentIndex = 0;
    rig->bones = {b1, b2};
    clip().layers.add(rig);
    a->effects = std::vector<GUID>{rig->id()};
    rig->keyframes = KeyframeData{};
    for (const auto& [bone, frame] : {std::pair{int64_t(0), int64_t(0)}, {int64_t(1), int64_t(4)}})
        rig->keyframes->set(BoneEffect::Channels::ROT(bone),
                            KeyframeChannelData{{frame}, {EasingCurve::linear()}, KeyframeValues{std::vector<float>{0.5f}}});
    const KeyframeTrack rotation2{rig->id(), BoneEffect::Channels::ROT(1)};
    const KeyframeTrack rotationOfAll{rig->id(), BoneEffect::Channels::ROT(-1)};
    const auto shows = [](const KeyframeUIState::KeyframesInLayer& row, const KeyframeTrack& t) {
        return std::count(row.visiblePropertiesOrGroups.begin(), row.visiblePropertiesOrGroups.end(), t) == 1;
    };

    KeyframeUIStateOptions options{true, false};
    options.selectedBoneIndex = 1;
    auto s = buildKeyframeUIState(clip(), editor().editState(), std::vector<GUID>{GUID("A")}, options, nullptr);
    const auto& chosen = rowOf(s, "A");
    EXPECT_TRUE(shows(chosen, {rig->id(), BoneEffect::Channels::POS_GROUP(1)}));
    EXPECT_TRUE(shows(chosen, rotation2));
    EXPECT_TRUE(shows(chosen, {rig->id(), BoneEffect::Channels::SCALE(1)}));
    EXPECT_FALSE(shows(chosen, rotationOfAll));
    EXPECT_EQ(framesOf(chosen.keyframes.at(rotation2)), std::vector<int64_t>{5}) << "B2's key alone";
    EXPECT_EQ(chosen.channelNames.at(rotation2), formatted(localized("channel.bone.rotation"), "B2"));

    const auto all = build({GUID("A")});
    EXPECT_TRUE(shows(rowOf(all, "A"), rotationOfAll)) << "no bone selected";
    EXPECT_EQ(framesOf(rowOf(all, "A").keyframes.at(rotationOfAll)), (std::vector<int64_t>{1, 5}));

    // From the editor: the bone tool's selection, only while it is the selected tool.
    const FlattenedHierarchy hierarchy(std::make_shared<AnimationLayerVisualHierarchyResolver>(editor().weak_from_this()),
                                       std::make_shared<FlattenedHierarchyState>(), FlattenedHierarchy::Order::bottomToTop,
                                       false);
    editor().mutableEditState().selectedAnimationLayer = a->id();
    Editor& host = *editor().editor();
    const std::shared_ptr<BoneToolForPanels> tool = boneToolOf(host);
    ASSERT_TRUE(tool);
    tool->setSelectedBoneIndex(1);
    host.setSelectedTool(ToolType::bone);
    EXPECT_TRUE(shows(makeKeyframeUIState(editor(), hierarchy)->keyframes.at(a->id()), rotation2));
    host.setSelectedTool(ToolType::brush);
    EXPECT_TRUE(shows(makeKeyframeUIState(editor(), hierarchy)->keyframes.at(a->id()), rotationOfAll));
}

TEST_F(KeyframeUIStateTest, OnlyTheSelectedRowsShowPropertiesUnlessAllLayersDo) {
    addGroup("A");
    addGroup("B");
    addGroup("C");
    ProjectEditState& state = editor().mutableEditState();
    state.selectedAnimationLayer.reset();
    state.secondarySelectedAnimationLayers.clear();
    EXPECT_TRUE(build({GUID("A"), GUID("B"), GUID("C")}, false).keyframes.empty());
    state.selectedAnimationLayer = GUID("B");
    state.secondarySelectedAnimationLayers = {GUID("C")};
    const auto s = build({GUID("A"), GUID("B"), GUID("C")}, false);
    EXPECT_FALSE(s.keyframes.contains(GUID("A")));
    EXPECT_TRUE(s.keyframes.contains(GUID("B")));
    EXPECT_TRUE(s.keyframes.contains(GUID("C")));
    EXPECT_EQ(build({GUID("A"), GUID("B"), GUID("C")}, true).keyframes.size(), 3u);
}

TEST(KeyframeUIStateChannels, LeavesAndNamesOfChannels) {
    GroupLayer layer(GUID("L"));
    EXPECT_EQ(KeyframeUIState::nonGroupChannels(ch("pos"), layer, true), (std::vector<KeyframeChannel>{ch("x"), ch("y")}));
    EXPECT_EQ(KeyframeUIState::nonGroupChannels(ch("pos"), layer, false), std::vector<KeyframeChannel>{ch("pos")});
    for (const bool split : {false, true})
        EXPECT_EQ(KeyframeUIState::nonGroupChannels(ch("s"), layer, split), (std::vector<KeyframeChannel>{ch("sX"), ch("sY")}));
    EXPECT_EQ(KeyframeUIState::channelsOrGroupsInGroup(ch("rot"), layer), std::vector<KeyframeChannel>{ch("rot")});
    EXPECT_EQ(KeyframeUIState::getNameOf(ch("op"), layer), localized("property.opacity"));
    EXPECT_EQ(KeyframeUIState::getNameOf(KeyframeChannel::indexChannel("zz", 2), layer), "zz.2") << "the dotted key";
}

// Random group layers with keyframes on the transform channels, random hidden and expanded rows:
// every keyframe of every shown leaf channel appears once in the row that shows it, at its frame.
TEST_F(KeyframeUIStateTest, RandomClipsShowEachKeyframeOfEachShownLeafOnceInItsRow) {
    std::mt19937 random(4801);
    const std::vector<std::string> names = {"pos", "x", "y", "rot", "sX", "sY", "op"};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::vector<GUID> rows;
        ProjectEditState& state = editor().mutableEditState();
        state.hiddenChannelsOrGroupsPerAnimationLayer.clear();
        state.expandedChannelGroupsPerAnimationLayer.clear();
        for (int l = 0; l < 5; ++l) {
            const std::string id = "r" + std::to_string(round) + "." + std::to_string(l);
            auto layer = addGroup(id);
            rows.push_back(layer->id());
            for (const std::string& n : names) {
                if (random() % 2 == 0) continue;
                if ((n == "x" || n == "y") && random() % 2) continue;
                std::set<int64_t> frames;
                for (int k = int(random() % 5); k > 0; --k) frames.insert(int64_t(random() % 30));
                setFrames(*layer, n, {frames.begin(), frames.end()});
            }
            for (const std::string& n : {"pos", "x", "y", "rot", "s", "sX", "sY", "op"})
                if (random() % 6 == 0) state.hiddenChannelsOrGroupsPerAnimationLayer[layer->id()].insert(track(id, n));
            if (random() % 2) state.expandedChannelGroupsPerAnimationLayer[layer->id()].insert(track(id, "s"));
        }
        const KeyframeUIState s = build(rows);
        for (const GUID& r : rows) {
            const auto& layer = *clip().layers[r];
            const auto& hidden = state.hiddenChannelsOrGroupsPerAnimationLayer[r];
            const bool expanded = state.expandedChannelGroupsPerAnimationLayer[r].contains({r, ch("s")});
            const auto isHidden = [&](const std::string& n) { return hidden.contains({r, ch(n)}); };
            const auto frames = [&](const std::string& n) {
                std::vector<int64_t> out;
                if (layer.keyframes && layer.keyframes->data.contains(ch(n)))
                    for (int64_t f : layer.keyframes->data.at(ch(n)).localFrames) out.push_back(f + 1);
                return out;
            };
            // The reference rows: each with the leaves it shows.
            std::vector<std::pair<std::string, std::vector<std::string>>> expected;
            const bool split = layer.keyframes && (layer.keyframes->data.contains(ch("x")) || layer.keyframes->data.contains(ch("y")));
            for (const std::string n : split ? std::vector<std::string>{"x", "y"} : std::vector<std::string>{"pos"})
                if (!isHidden(n)) expected.push_back({n, {n}});
            if (!isHidden("rot")) expected.push_back({"rot", {"rot"}});
            std::vector<std::string> scaleLeaves;
            for (const std::string n : {"sX", "sY"})
                if (!isHidden(n)) scaleLeaves.push_back(n);
            if (!isHidden("s") && !scaleLeaves.empty()) {
                if (expanded) for (const auto& n : scaleLeaves) expected.push_back({n, {n}});
                else expected.push_back({"s", scaleLeaves});
            }
            if (!isHidden("op")) expected.push_back({"op", {"op"}});

            const auto& row = s.keyframes.at(r);
            std::vector<KeyframeTrack> expectedTracks;
            for (const auto& [n, leaves] : expected) expectedTracks.push_back({r, ch(n)});
            EXPECT_EQ(row.visiblePropertiesOrGroups, expectedTracks);
            for (const auto& [n, leaves] : expected) {
                std::vector<int64_t> want;
                for (const auto& leaf : leaves) {
                    const auto f = frames(leaf);
                    want.insert(want.end(), f.begin(), f.end());
                }
                std::sort(want.begin(), want.end());
                want.erase(std::unique(want.begin(), want.end()), want.end());
                const auto it = row.keyframes.find({r, ch(n)});
                std::vector<int64_t> got = it == row.keyframes.end() ? std::vector<int64_t>{} : framesOf(it->second);
                EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << n;
                EXPECT_EQ(got, want) << n;
                for (const int64_t f : got) EXPECT_EQ(std::count(got.begin(), got.end(), f), 1) << n << " frame " << f;
            }
        }
    }
}

}  // namespace
}  // namespace pemlark
