// The actions popover of a selected property row in the timeline's layer column: which entries a
// row offers (position, x and y, scale groups, whole-path keyframes, paste once copied), what each
// does to the rows' hidden and expanded sets and to the keyframes (split and join each one undo
// step, read back from the saved file), and that a second tap on the row opens it by identifier.
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayerPropertyListView.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "engine/editor/commands/TimelineSelection.hpp"
#include "engine/ui/timeline/TimelinePropertyActions.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/ui/TimelinePanelFixture.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// Builds the key of one row. The same value serves as the argument of makePropertyActions and as
// an element of the hidden, expanded and selected sets; a group such as "s" is keyed through the
// same call as a plain channel.
KeyframeTrack rowTrack(const std::string& layer, const std::string& channel) {
    return {GUID(layer), KeyframeChannel::channel(channel)};
}

// Flattens the popover's groups into one set of titles, so order, grouping and repeats are lost; a
// check of position has to index menu->actions instead. A null menu gives an empty set, which
// matches none of the expected sets here.
std::set<std::string> rowEntries(const std::shared_ptr<ActionsPopover>& menu) {
    std::set<std::string> out;
    if (menu)
        for (const auto& g : menu->actions)
            for (const auto& a : g.actions) out.insert(a.title);
    return out;
}

// Runs the entry of that title; false when the popover has none.
bool pressEntry(const std::shared_ptr<ActionsPopover>& menu, const std::string& title) {
    if (!menu) return false;
    for (const auto& g : menu->actions)
        for (const auto& a : g.actions)
            if (a.title == title) {
                // Returning straight after the call means the loops never step on through
                // menu->actions once the action has run, and a later entry with the same title is
                // not pressed.
                a.onPress();
                return true;
            }
    return false;
}

class PropertyRowActionsTest : public test::TimelinePanelFixture {
protected:
    // Hides the fixture's own show, which is why the call below is qualified. Tests call it after
    // the layers and the layer selection are in place; later changes to the edit state are
    // followed by settle() where the refreshed rows are read.
    TimelineViewController& show() {
        TimelineViewController& t = TimelinePanelFixture::show({1280, 424});
        setTimelineState(TimelineMode::keyframes, 20);
        return t;
    }
    // "pos" as points at the local frames.
    static void setPosition(BaseLayer& layer, std::vector<int64_t> frames) {
        // Creates the keyframe data only when the layer has none, so channels set earlier survive.
        if (!layer.keyframes) layer.keyframes = KeyframeData{};
        std::vector<PathControlPoint> points;
        // Point i is (i, 10i): three frames give (0, 0), (1, 10) and (2, 20), so x and y carry
        // different values.
        for (size_t i = 0; i < frames.size(); ++i) points.push_back({{float(i), float(10 * i)}, {}, {}});
        // One easing per frame. This has to come before the next statement, which moves frames
        // away and would leave its size unreliable.
        std::vector<EasingCurve> easings(frames.size(), EasingCurve::linear());
        layer.keyframes->set(KeyframeChannel::channel("pos"),
                             KeyframeChannelData{std::move(frames), std::move(easings), KeyframeValues{std::move(points)}});
    }
    ProjectEditState& state() { return editor().mutableEditState(); }
    // Gives an empty string both for an empty history and for a last step without a localization
    // key.
    [[nodiscard]] std::string lastStep() const {
        return history().undoStack().empty() ? "" : history().undoStack().back().localizationKey.value_or("");
    }
    // Tells whether the channel is stored, not whether it holds keyframes; the delete test looks
    // at count() as well.
    [[nodiscard]] bool hasChannel(const BaseLayer& layer, const std::string& channel) const {
        return layer.keyframes && layer.keyframes->get(KeyframeChannel::channel(channel));
    }
};

// Builds one clip whose layers differ in the channels they carry, then compares the complete entry
// set for each row, so a surplus entry fails just as a missing one does.
TEST_F(PropertyRowActionsTest, EachRowOffersWhatItsChannelAllows) {
    open();
    auto a = addGroup("A");
    setPosition(*a, {0, 4});
    setKeyframes(*a, "lcp", {2});
    auto b = addGroup("B");
    setKeyframes(*b, "x", {0, 4});
    setKeyframes(*b, "y", {0, 6});  // other frames: x and y cannot be joined
    auto c = addGroup("C");
    // The same frames as y below, {0, 4} on both, which is what makes the join available here and
    // not on B.
    setKeyframes(*c, "x", {0, 4});
    setKeyframes(*c, "y", {0, 4});
    setKeyframes(*c, "sX", {0, 8});
    setKeyframes(*c, "sY", {0, 8});
    auto path = std::make_shared<PathLayer>(GUID("P"));
    clip().layers.add(path);
    setKeyframes(*path, "lcp", {2});
    // The expansion is recorded under the group "s", not under sX or sY. It makes the sX row offer
    // collapse; once the map is cleared further down, the "s" row offers expand.
    state().expandedChannelGroupsPerAnimationLayer[GUID("C")] = {rowTrack("C", "s")};
    state().selectedAnimationLayer = GUID("A");
    state().secondarySelectedAnimationLayers = {GUID("B"), GUID("C")};
    TimelineViewController& t = show();
    ASSERT_TRUE(t.keyframeState());

    struct Case {
        std::string name;
        KeyframeTrack row;
        std::string rowLayer;
        std::set<std::string> expected;
    };
    // The entries expected of every row in the table, even for "Z", a layer this test never adds.
    const std::set<std::string> always = {"layer.action.hide", "editor.copy", "editor.delete_keyframes"};
    // Takes its set by value and merges into that copy, so the shared base set stays as it is for
    // the next case.
    const auto with = [&](std::set<std::string> more) {
        more.insert(always.begin(), always.end());
        return more;
    };
    // The two whole-path cases pass the same layer A as second argument and differ in the row's
    // own layer: A is a group and gets the base entries, P is a path layer and gets the migration.
    // The choice therefore follows the layer named in the row.
    const Case cases[] = {
        {"position", rowTrack("A", "pos"), "A", with({"layer.action.expand_pos_dimensions"})},
        {"x that cannot be joined", rowTrack("B", "x"), "B", always},
        {"x that can", rowTrack("C", "x"), "C", with({"layer.action.collapse_pos_dimensions"})},
        {"y that can", rowTrack("C", "y"), "C", with({"layer.action.collapse_pos_dimensions"})},
        {"child of an expanded scale", rowTrack("C", "sX"), "C", with({"layer.action.collapse_channel_group"})},
        {"whole-path keyframes of a group", rowTrack("A", "lcp"), "A", always},
        {"whole-path keyframes of a path layer", rowTrack("P", "lcp"), "A", with({"layer.action.migrate_legacy_control_points"})},
        {"a layer without rows", rowTrack("Z", "pos"), "Z", always},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(rowEntries(t.propertyActions().makePropertyActions(k.row, GUID(k.rowLayer))), k.expected);
    }
    // A collapsed scale row offers expand.
    state().expandedChannelGroupsPerAnimationLayer.clear();
    settle();
    EXPECT_EQ(rowEntries(t.propertyActions().makePropertyActions(rowTrack("C", "s"), GUID("C"))), with({"layer.action.expand_channel_group"}));

    // Show all, once the layer hides a row; paste, once copied keyframes fit the selected rows.
    state().hiddenChannelsOrGroupsPerAnimationLayer[GUID("A")] = {rowTrack("A", "rot")};
    // "rot" is hidden above although the test gives A no rot keyframes, so the show-all entry
    // depends on the hidden set. The selection has to hold a row that the copied position
    // keyframes fit before paste is offered.
    state().selectedChannelsOrGroups = {rowTrack("A", "pos")};
    copyKeyframes(editor(), {rowTrack("A", "pos")}, std::nullopt);
    // Built after the copy and the state changes, so that its entries reflect them.
    const auto menu = t.propertyActions().makePropertyActions(rowTrack("A", "pos"), GUID("A"));
    ASSERT_TRUE(menu);
    // Order matters from here on: show-all is the second entry of the first group, and paste is
    // the second of two in the middle group.
    ASSERT_EQ(menu->actions.size(), 3u);
    EXPECT_EQ(menu->actions[0].actions[1].title, "layer.action.show_all_properties");
    ASSERT_EQ(menu->actions[1].actions.size(), 2u);
    EXPECT_EQ(menu->actions[1].actions[1].title, "editor.paste") << "paste right after copy";
    EXPECT_EQ(menu->options.accessibilityId, "timeline/layer/property/actions");
    EXPECT_EQ(menu->options.width, 250);

    setTimelineState(TimelineMode::frameByFrame, std::nullopt);
    EXPECT_FALSE(t.propertyActions().makePropertyActions(rowTrack("A", "pos"), GUID("A"))) << "no keyframe state, no popover";
}

// Runs split, join and two undos on one layer, checking channels, hidden rows and history size
// after the steps, and ends with a popover that outlives its layer.
TEST_F(PropertyRowActionsTest, SplitAndJoinArePositionStepsThatUndoRestores) {
    open();
    auto a = addGroup("A");
    setPosition(*a, {0, 4, 9});
    // "x" is hidden before the channel exists. The split must take it out of the set, turning {x,
    // rot} into {rot}, or the new row would stay invisible.
    state().hiddenChannelsOrGroupsPerAnimationLayer[GUID("A")] = {rowTrack("A", "x"), rowTrack("A", "rot")};
    state().selectedAnimationLayer = GUID("A");
    TimelineViewController& t = show();
    // Taken before the split, so that equality after both undos covers the clip's stored records
    // and not just the channels looked at by name.
    const auto before = test::storedClipRecords(clip());
    const size_t steps = history().undoStack().size();

    ASSERT_TRUE(pressEntry(t.propertyActions().makePropertyActions(rowTrack("A", "pos"), GUID("A")), "layer.action.expand_pos_dimensions"));
    EXPECT_FALSE(hasChannel(*a, "pos"));
    ASSERT_TRUE(hasChannel(*a, "x") && hasChannel(*a, "y"));
    EXPECT_EQ(a->keyframes->get(KeyframeChannel::channel("y"))->localFrames, (std::vector<int64_t>{0, 4, 9}));
    EXPECT_EQ(state().hiddenChannelsOrGroupsPerAnimationLayer[GUID("A")], ProjectEditState::TrackSet{rowTrack("A", "rot")})
        << "the split rows are shown, other hidden rows stay hidden";
    ASSERT_EQ(history().undoStack().size(), steps + 1);
    EXPECT_EQ(lastStep(), "action.layer_split_position");
    // The row list is read from the panel's keyframe state, so the panel has to catch up with the
    // split first.
    settle();
    const auto& rows = t.keyframeState()->keyframes.at(GUID("A")).visiblePropertiesOrGroups;
    // The two new rows must come first and in the order x, y; rows after them are not compared.
    EXPECT_EQ(std::vector<KeyframeTrack>(rows.begin(), rows.begin() + 2), (std::vector<KeyframeTrack>{rowTrack("A", "x"), rowTrack("A", "y")}));

    // Pressed on the y row; the saved-file test presses the same entry on x, so the join is
    // covered from either half.
    ASSERT_TRUE(pressEntry(t.propertyActions().makePropertyActions(rowTrack("A", "y"), GUID("A")), "layer.action.collapse_pos_dimensions"));
    EXPECT_TRUE(hasChannel(*a, "pos"));
    EXPECT_FALSE(hasChannel(*a, "x") || hasChannel(*a, "y"));
    EXPECT_EQ(history().undoStack().size(), steps + 2) << "the join is a step of its own";
    // The first undo takes back the join and leaves x and y; the second takes back the split.
    history().undo();
    EXPECT_TRUE(hasChannel(*a, "x"));
    history().undo();
    EXPECT_EQ(test::storedClipRecords(clip()), before);

    // Gone before it is chosen: the split does nothing.
    const auto menu = t.propertyActions().makePropertyActions(rowTrack("A", "pos"), GUID("A"));
    // The popover was built while the layer was still in the clip, and its entry runs after the
    // removal. Both earlier steps are undone by now, so the history must still count exactly the
    // starting number.
    const auto removed = clip().layers.remove(GUID("A"));
    pressEntry(menu, "layer.action.expand_pos_dimensions");
    EXPECT_EQ(history().undoStack().size(), steps);
    clip().layers.add(removed);
}

TEST_F(PropertyRowActionsTest, SplitAndJoinReachTheSavedFile) {
    if (test::runShell("command -v python3") != 0) PEMLARK_MISSING() << "needs python3";
    open();
    auto a = addGroup("A");
    setPosition(*a, {0, 4, 9});
    state().selectedAnimationLayer = GUID("A");
    TimelineViewController& t = show();
    const std::filesystem::path clipFile =
        ProjectPaths::projectFolderPath(project->id()) / "Animations" / (clip().id().text() + ".fmanim");
    // "K" is read as a flat list of alternating names and values: ["pos", P, "op", Q] becomes
    // {pos: P, op: Q}. The script prints which of pos, x and y are stored, then the frames of x,
    // or those of pos when there is no x.
    const std::string script =
        "import json, sqlite3, sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "k = json.loads(db.execute(\"SELECT data FROM layers WHERE id = 'A'\").fetchone()[0])['K']\n"
        "channels = dict(zip(k[0::2], k[1::2]))\n"
        "print(sorted(c for c in channels if c in ('pos', 'x', 'y')), channels.get('x', channels.get('pos'))['f'])\n";
    // Saves before it reads, so each call sees the edit just made. The checks inside do not stop
    // the test; on a failed script the returned text simply fails the comparison at the call.
    const auto saved = [&] {
        EXPECT_TRUE(editor().saveUnsavedChanges());
        std::string out;
        EXPECT_EQ(test::runShell("python3 -c " + test::shellQuoted(script) + " " + test::shellQuoted(clipFile.string()), &out), 0)
            << out;
        return out;
    };
    pressEntry(t.propertyActions().makePropertyActions(rowTrack("A", "pos"), GUID("A")), "layer.action.expand_pos_dimensions");
    EXPECT_EQ(saved(), "['x', 'y'] [0, 4, 9]\n");
    settle();
    pressEntry(t.propertyActions().makePropertyActions(rowTrack("A", "x"), GUID("A")), "layer.action.collapse_pos_dimensions");
    EXPECT_EQ(saved(), "['pos'] [0, 4, 9]\n");
    // The join is already on disk at this point, so the next save has to write the split channels
    // again for the file to match.
    history().undo();
    EXPECT_EQ(saved(), "['x', 'y'] [0, 4, 9]\n") << "undo of the join, saved";
}

// Follows one layer's hidden and expanded sets through hide, expand, collapse and show-all, with
// the history size compared once at the end to cover the whole sequence.
TEST_F(PropertyRowActionsTest, HideShowAndGroupEntriesChangeTheRowSets) {
    open();
    auto a = addGroup("A");
    setPosition(*a, {0, 4});
    setKeyframes(*a, "sX", {0, 8});
    setKeyframes(*a, "sY", {0, 8});
    setKeyframes(*a, "op", {2});
    state().selectedAnimationLayer = GUID("A");
    TimelineViewController& t = show();
    const GUID A("A");
    const size_t steps = history().undoStack().size();
    // References into the live edit state, so they show what an entry has just changed. Indexing
    // with a missing id inserts an empty set, which is why the final check uses contains.
    auto& hidden = state().hiddenChannelsOrGroupsPerAnimationLayer;
    auto& expanded = state().expandedChannelGroupsPerAnimationLayer;

    // Hide: out of the selection and into the hidden set.
    state().selectedChannelsOrGroups = {rowTrack("A", "op"), rowTrack("A", "pos")};
    // Two rows are selected but only the pressed one is hidden; delete, in contrast, takes the
    // whole selection.
    pressEntry(t.propertyActions().makePropertyActions(rowTrack("A", "op"), A), "layer.action.hide");
    EXPECT_EQ(state().selectedChannelsOrGroups, ProjectEditState::TrackSet{rowTrack("A", "pos")});
    EXPECT_EQ(hidden[A], ProjectEditState::TrackSet{rowTrack("A", "op")});
    settle();
    // Whether the row shows after the refresh.
    const auto shows = [&](const KeyframeTrack& row) {
        // Fetches the keyframe state anew on each call, so it follows every settle(). Counting to
        // exactly one also rejects a row listed twice.
        const auto& rows = t.keyframeState()->keyframes.at(A).visiblePropertiesOrGroups;
        return std::count(rows.begin(), rows.end(), row) == 1;
    };
    EXPECT_FALSE(shows(rowTrack("A", "op")));

    // Expand un-hides the children and records the expansion; a child's collapse removes it.
    hidden[A].insert(rowTrack("A", "sX"));
    // The hidden set is {op, sX} here. Expanding "s" removes its child sX and leaves op, which
    // belongs to no scale group.
    pressEntry(t.propertyActions().makePropertyActions(rowTrack("A", "s"), A), "layer.action.expand_channel_group");
    EXPECT_EQ(expanded[A], ProjectEditState::TrackSet{rowTrack("A", "s")});
    EXPECT_EQ(hidden[A], ProjectEditState::TrackSet{rowTrack("A", "op")});
    settle();
    EXPECT_TRUE(shows(rowTrack("A", "sX")));
    // Pressed on a child row, yet the entry removed from the expanded set is its parent group "s".
    pressEntry(t.propertyActions().makePropertyActions(rowTrack("A", "sY"), A), "layer.action.collapse_channel_group");
    EXPECT_TRUE(expanded[A].empty());
    settle();
    EXPECT_TRUE(shows(rowTrack("A", "s"))) << "the scale row is back";
    EXPECT_FALSE(shows(rowTrack("A", "sY")));

    // Show all: keyframe mode and no hidden rows for the layer; none of it is an undo step.
    PerClipEditState perClip = editor().perClipEditState();
    // Leaves keyframe mode first, so that the switch back is really the work of showAllProperties.
    // The per-clip state is changed in a copy and takes effect through the setter.
    perClip.timelineMode = TimelineMode::frameByFrame;
    editor().setPerClipEditState(perClip);
    showAllProperties(editor(), A);
    // The layer's entry must be gone from the map, not merely left with an empty set.
    EXPECT_FALSE(hidden.contains(A));
    EXPECT_EQ(editor().perClipEditState().timelineMode, TimelineMode::keyframes);
    EXPECT_EQ(history().undoStack().size(), steps);
}

TEST_F(PropertyRowActionsTest, DeleteTakesEverySelectedRowAndMigrationAsksFirst) {
    open();
    auto a = addGroup("A");
    setPosition(*a, {0, 4});
    setKeyframes(*a, "rot", {1, 30});
    setKeyframes(*a, "op", {2});
    auto path = std::make_shared<PathLayer>(GUID("P"));
    clip().layers.add(path);
    setKeyframes(*path, "lcp", {2});
    state().selectedAnimationLayer = GUID("A");
    TimelineViewController& t = show();
    const auto before = test::storedClipRecords(clip());
    const size_t steps = history().undoStack().size();

    // Both rows are selected while the popover is built for "pos" alone, so the loss of the rot
    // keyframes shows that the action works on the selection.
    state().selectedChannelsOrGroups = {rowTrack("A", "pos"), rowTrack("A", "rot")};
    pressEntry(t.propertyActions().makePropertyActions(rowTrack("A", "pos"), GUID("A")), "editor.delete_keyframes");
    // Accepts either outcome of a delete: the channel is gone, or it is still there with no
    // keyframes.
    EXPECT_FALSE(a->keyframes->get(KeyframeChannel::channel("pos")) && a->keyframes->get(KeyframeChannel::channel("pos"))->count());
    EXPECT_FALSE(a->keyframes->get(KeyframeChannel::channel("rot")) && a->keyframes->get(KeyframeChannel::channel("rot"))->count())
        << "the other selected row too, its last frame included";
    EXPECT_EQ(a->keyframes->get(KeyframeChannel::channel("op"))->count(), 1) << "not selected";
    // Two rows deleted, one step added, so the single undo below brings both back.
    EXPECT_EQ(history().undoStack().size(), steps + 1);
    history().undo();
    EXPECT_EQ(test::storedClipRecords(clip()), before);

    // Alerts off: the migration shows nothing, posts the notification and changes nothing.
    int alerts = 0;
    // Declared after the counter that its callback captures by reference, so it is destroyed
    // before the counter is.
    AutoremovedObservers observers;
    observers.add(Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] { ++alerts; }));
    pressEntry(t.propertyActions().makePropertyActions(rowTrack("P", "lcp"), GUID("A")), "layer.action.migrate_legacy_control_points");
    EXPECT_EQ(alerts, 1);
    EXPECT_TRUE(hasChannel(*path, "lcp"));
    EXPECT_EQ(history().undoStack().size(), steps);
}

// Sends real touches through the window rather than calling the popover's builder, so hit testing,
// selection and opening are covered together.
TEST_F(PropertyRowActionsTest, ASecondTapOnASelectedRowOpensItsActions) {
    open();
    auto a = addGroup("A");
    setPosition(*a, {0, 4});
    state().selectedAnimationLayer = GUID("A");
    TimelineViewController& t = show();
    const auto list = t.views().layerColumn.lock();
    ASSERT_TRUE(list);
    // Finds the row through two nested lists: the layer's cell in the column, then the property's
    // cell inside it. It is looked up again for every tap rather than kept across settle(), and
    // gives null when either level is absent.
    const auto rowCell = [&]() -> std::shared_ptr<CollectionViewProCell> {
        const auto cell = std::dynamic_pointer_cast<LayerCell>(list->collectionView()->cell(GUID("A")));
        if (!cell || !cell->propertiesList()) return nullptr;
        return cell->propertiesList()->collectionView()->cell(LayerPropertyListView::rowId(rowTrack("A", "pos")));
    };
    const auto tap = [&] {
        const auto cell = rowCell();
        // A failure here leaves only the lambda; the test goes on to its own checks.
        ASSERT_TRUE(cell);
        // Aims at the middle of the row's width, 15 down from its top, converted to the window's
        // coordinates that the touch is sent in.
        const graphics::Point p = cell->convertToView(graphics::Point{cell->bounds().size.width / 2, 15}, nullptr);
        // Began and ended share one touch id and one point, which makes the pair a tap without
        // movement.
        ui::test::sendTouch(*window, 3, ui::TouchPhase::began, p, ui::mediaTime());
        ui::test::sendTouch(*window, 3, ui::TouchPhase::ended, p, ui::mediaTime());
        settle();
    };
    tap();
    EXPECT_EQ(state().selectedChannelsOrGroups, ProjectEditState::TrackSet{rowTrack("A", "pos")});
    EXPECT_FALSE(find("timeline/layer/property/actions")) << "the first tap selects";
    tap();
    // The popover is found by the identifier set in its options, and its entry by "actions."
    // followed by the entry's title.
    EXPECT_TRUE(find("timeline/layer/property/actions"));
    EXPECT_TRUE(find("actions.layer.action.expand_pos_dimensions"));
    // The second tap must not toggle the row out of the selection, since the actions work on the
    // selected rows.
    EXPECT_EQ(state().selectedChannelsOrGroups, ProjectEditState::TrackSet{rowTrack("A", "pos")}) << "still the only one";
    // Both pictures are taken with the popover still open.
    snapshot("property-actions-light", Theme::light);
    snapshot("property-actions-dark", Theme::dark);
}

}  // namespace
}  // namespace pemlark
