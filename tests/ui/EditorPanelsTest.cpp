// The editor view's side panel on a real project: the toggles sliding the list and the inspector,
// the tree the list shows, the vector-group answer and its cache, the deferred inspector, a
// symbol's panel after its clip is picked, the selection requests, the rows, the layer, mask, new-layer and effect popovers (a
// layer's menu closing with its row), and the timeline's key.
#include "tests/ui/EditorScreenTestSupport.hpp"

#include "engine/editor/commands/Drawings.hpp"
#include "engine/editor/commands/Effects.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/commands/SymbolRecords.hpp"
#include "engine/editor/commands/Symbols.hpp"
#include "engine/editor/toolhost/EditorGuides.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/ui/inspector/EffectActionsPresenter.hpp"
#include "engine/ui/layers/LayerMaskActions.hpp"
#include "engine/ui/properties/LayerPropertiesHost.hpp"
#include "engine/ui/properties/StyleAndMediaControls.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/toolkit/inspector/LibraryResourceHandle.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/NoteControlCell.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "engine/ui/panels/LayersPanelView.hpp"
#include "engine/ui/timeline/TimelineLayerColumn.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"

#include "platform/image/Image.hpp"
#include "platform/ui/controls/Label.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

using A = KeyboardShortcutEditorAction;
using Titles = std::vector<std::vector<std::string>>;

// Gives one inner list per action group, so a single comparison checks the entries, their order
// and their grouping. A group without actions still leaves an empty inner list. The titles are
// untranslated keys such as "editor.rename", unlike the inspector's group titles, which are
// compared through localized().
Titles titles(const std::shared_ptr<ActionsPopover>& menu) {
    Titles out;
    // A missing menu gives an empty outer list, so a comparison fails with a readable difference
    // instead of reading through a null pointer.
    if (!menu) return out;
    for (const auto& group : menu->actions) {
        out.emplace_back();
        for (const auto& action : group.actions) out.back().push_back(action.title);
    }
    return out;
}

// Runs the first entry with the title and leaves at once, so the loops do not go on over the menu
// after its action has changed the editor. It returns void because ASSERT_TRUE and FAIL need that;
// a failure here ends this function, not the test that called it.
void press(const std::shared_ptr<ActionsPopover>& menu, const std::string& title) {
    ASSERT_TRUE(menu);
    for (const auto& group : menu->actions)
        for (const auto& action : group.actions)
            if (action.title == title) return action.onPress();
    // Reached when no group holds the title, so a renamed or missing entry fails here by name and
    // not at some later check of its effect.
    FAIL() << "no entry " << title;
}

// The accessors look their object up at each call, so a test can ask again after an edit, an undo
// or a rebuild. They dereference without a check, so open() has to come first.
class EditorPanelsTest : public EditorScreenFixture {
protected:
    // A layer of the kind on top of the edited drawing (or into the group), selected.
    GUID add(LayerType kind, std::optional<GUID> group = std::nullopt) {
        // Stays null when no group was given or the id is not a group's; the index then comes from
        // the drawing.
        const auto* g = group ? dynamic_cast<const GroupLayer*>(clip().layers[*group].get()) : nullptr;
        const auto d = drawing();
        // Children and drawing layers are stored bottom first, so an index equal to the count
        // means on top: with two layers in the drawing the new one gets index 2. With neither a
        // group nor a drawing the index is 0.
        const int64_t index = g ? int64_t(g->children.size()) : d ? int64_t(d->layers.size()) : 0;
        const std::optional<GUID> id = addLayer(animationEditor(), AddLayerInDrawingAction{kind, {}, group, index, true});
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return an id.
        EXPECT_TRUE(id);
        settle(2);
        // After a failed add the test still gets an id, a default one, and the failure above is
        // already recorded.
        return id.value_or(GUID());
    }
    [[nodiscard]] AnimationClip& clip() const { return *animationEditor().currentClip(); }
    // May be null before anything was added, which is why add() tests it before reading the
    // layers.
    [[nodiscard]] std::shared_ptr<AnimationDrawing> drawing() const { return ed().delegate()->getDrawing(ed()); }
    [[nodiscard]] std::shared_ptr<BaseLayer> layer(const GUID& id) const { return clip().layers[id]; }
    [[nodiscard]] LayersPanelView& panel() const { return *view().panels().layersPanel(); }
    [[nodiscard]] EditorLayerList& layerList() const { return view().panels().layerList(); }
    [[nodiscard]] EditorPopovers& popovers() const { return view().panels().popovers(); }
    [[nodiscard]] LayersView& list() const { return *panel().layersView(); }
    // Reads the hierarchy behind the list, not its cells, so a match here does not show that a row
    // is on screen; cell() answers that.
    [[nodiscard]] std::vector<GUID> rows() const {
        std::vector<GUID> out;
        for (const auto& node : view().layerHierarchy()->nodes()) out.push_back(node.id);
        return out;
    }
    // Null when the list has no cell for the id or the cell is of another type. The pointer is
    // borrowed from the list, whose cells are reused: after rows change, the same pointer may show
    // another layer, so look it up again.
    [[nodiscard]] LayerCell* cell(const GUID& id) const {
        return dynamic_cast<LayerCell*>(list().collectionView()->cell(id).get());
    }
};

// Works by comparing pixels: the strips above and below the panel are copied while the list is
// open, then again after each switch of the two containers. A sliding container that was not
// clipped to the panel would change them.
TEST_F(EditorPanelsTest, ACollapsedContainerDrawsNothingOverTheChromeAboveAndBelowThePanel) {
    open();
    (void)add(LayerType::pixel);
    view().editorKeyCommands().perform(A::toggleDrawingLayers);
    settle(30);
    ASSERT_TRUE(view().panels().layersContainerExpanded());
    // The strips above and below the panel: the top toolbar, and the timeline's bar.
    const graphics::Rect frame = panel().convertToView(panel().bounds(), nullptr);
    // Copies the RGBA bytes of the window between two heights, across the panel's width. Positions
    // are in window units and are scaled to pixels: at scale 2, a strip from 0 to 40 reads pixel
    // rows 0 to 79. The upper bound is left out, so the panel's own first row does not get into
    // the strip above it.
    const auto strip = [&](double y0, double y1) {
        window->update();
        const image::Image shot = window->snapshot();
        // Image pixels per window unit, taken from the widths and used for both axes: an image
        // 2048 wide of a window 1024 wide gives 2.
        const double scale = double(shot.width) / window->bounds().width();
        std::vector<uint8_t> pixels;
        for (int64_t y = std::lround(y0 * scale); y < std::lround(y1 * scale); ++y)
            for (int64_t x = std::lround(frame.minX() * scale); x < std::lround(frame.maxX() * scale); ++x)
                for (int c = 0; c < 4; ++c)
                    pixels.push_back(uint8_t(shot.pixels[size_t((y * shot.width + x) * 4 + c)]));
        return pixels;
    };
    // Both references have to be taken here, before the first toggle, since the later strips are
    // judged against them.
    const std::vector<uint8_t> above = strip(0, frame.minY()), below = strip(frame.maxY(), window->bounds().height());

    // The inspector alone: the layer list slides out past the panel's top edge.
    view().panels().togglePanels(true, true, false);
    // The comparison is about the end position, so the slide gets time to finish before the next
    // picture is taken.
    settle(30);
    ASSERT_FALSE(view().panels().layersContainerExpanded());
    ASSERT_TRUE(view().panels().propertiesContainerExpanded());
    // The vectors are compared inside EXPECT_TRUE because EXPECT_EQ would try to print their bytes
    // when they differ.
    EXPECT_TRUE(strip(0, frame.minY()) == above) << "the collapsed list shows nothing above the panel";
    // The list alone again: the inspector slides out past its bottom edge.
    view().panels().togglePanels(true, true, false);
    settle(30);
    ASSERT_TRUE(view().panels().layersContainerExpanded());
    EXPECT_TRUE(strip(frame.maxY(), window->bounds().height()) == below) << "nor the collapsed inspector below it";
    EXPECT_TRUE(strip(0, frame.minY()) == above);
}

TEST_F(EditorPanelsTest, TheTogglesSlideTheListAndTheInspectorAndNarrowTheCanvas) {
    open();
    (void)add(LayerType::pixel);
    ASSERT_TRUE(view().panels().layersPanel());
    EXPECT_TRUE(find("editor.layersPanel"));
    EXPECT_FALSE(view().panels().layersContainerExpanded());
    // Measured with both containers closed; the later widths are compared with this one, so it has
    // to be read before the first toggle.
    const double width = view().visibleCanvasRect(true, false).size.x;

    view().editorKeyCommands().perform(A::toggleDrawingLayers);
    settle(30);
    EXPECT_TRUE(view().panels().layersContainerExpanded());
    EXPECT_FALSE(view().panels().propertiesContainerExpanded());
    // Opening the list costs the canvas exactly the panel's width, give or take one unit for
    // rounding.
    EXPECT_NEAR(view().visibleCanvasRect(true, false).size.x, width - EditorLayout::LAYERS_PANEL_WIDTH, 1);
    EXPECT_EQ(panel().slidingState(), SlidingState::expanded);
    // The drawing stores its layers bottom first and the list shows the top one first, so a copy
    // is reversed for the comparison: stored {a, b} is expected as {b, a}.
    std::vector<GUID> topFirst = drawing()->layers;
    std::reverse(topFirst.begin(), topFirst.end());
    EXPECT_EQ(rows(), topFirst);
    for (const GUID& id : topFirst) EXPECT_TRUE(cell(id)) << "the list shows the row, not only its tree";

    view().editorKeyCommands().perform(A::toggleProperties);
    settle(30);
    EXPECT_TRUE(view().panels().propertiesContainerExpanded());
    // Both keys come before one settle, so the two containers close together and the panel is
    // checked after the pair, not after the first.
    view().editorKeyCommands().perform(A::toggleDrawingLayers);
    view().editorKeyCommands().perform(A::toggleProperties);
    settle(30);
    EXPECT_FALSE(view().panels().layersContainerExpanded());
    EXPECT_FALSE(view().panels().propertiesContainerExpanded());
    EXPECT_EQ(panel().slidingState(), SlidingState::collapsed) << "both closed: the panel slides away";
    // With the panel gone the canvas has its starting width back, so the narrowing leaves nothing
    // behind.
    EXPECT_NEAR(view().visibleCanvasRect(true, false).size.x, width, 1);
}

// Builds a stack with a group in the middle: the group's child is listed directly under the group
// and above the layer below it. Closing the group removes just the child's row.
TEST_F(EditorPanelsTest, TheListShowsTheDrawingTopFirstWithGroupsOpenOrClosed) {
    open();
    const GUID bottom = add(LayerType::pixel);
    const GUID group = add(LayerType::group);
    const GUID inner = add(LayerType::pixel, group);
    const GUID top = add(LayerType::pixel);
    view().panels().togglePanels(true, false, false);
    settle(10);
    EXPECT_EQ(rows(), (std::vector<GUID>{top, group, inner, bottom}));
    // Counted after the four adds, which are edits themselves, so that the later comparison
    // concerns the collapse alone.
    const size_t steps = ed().history()->undoStack().size();
    list().actions()->setCollapsed(group, true);
    settle(3);
    EXPECT_TRUE(std::static_pointer_cast<GroupLayer>(layer(group))->collapsed);
    EXPECT_EQ(rows(), (std::vector<GUID>{top, group, bottom})) << "rebuilt at the refresh";
    EXPECT_EQ(ed().history()->undoStack().size(), steps) << "collapsing is no edit";
}

// Compares groups holding two paths, nothing, and a path with a pixel layer. A group counts as a
// vector group when it has children and they are vector content; one pixel child is enough to lose
// that.
TEST_F(EditorPanelsTest, AGroupOfPathsIsAVectorGroupThatTakesNoDropsWhileCollapsed) {
    open();
    const GUID plain = add(LayerType::pixel);
    const GUID vectorGroup = add(LayerType::group);
    (void)add(LayerType::path, vectorGroup);
    (void)add(LayerType::path, vectorGroup);
    const GUID emptyGroup = add(LayerType::group);
    const GUID mixedGroup = add(LayerType::group);
    (void)add(LayerType::path, mixedGroup);
    (void)add(LayerType::pixel, mixedGroup);
    // The groups were empty when they were added, and an answer cached at that moment would
    // outlive the children added since. The reset makes the checks below start from the present
    // children.
    layerList().resetCachesAfterEdit();
    auto& group = static_cast<GroupLayer&>(*layer(vectorGroup));
    EXPECT_EQ(layerList().layerKindIcon(group), Icon::layers_vector_group.image());
    EXPECT_EQ(layerList().layerKindIcon(*layer(emptyGroup)), Icon::layer_controls_folder.image()) << "no children";
    EXPECT_EQ(layerList().layerKindIcon(*layer(mixedGroup)), Icon::layer_controls_folder.image()) << "a pixel child";
    EXPECT_TRUE(layerList().canLayerBeParent(vectorGroup));
    // The flag is set on the model directly and no cache is reset before the next check. The
    // collapsed state is therefore read at the time of the question and is not part of the cached
    // answer.
    group.collapsed = true;
    EXPECT_FALSE(layerList().canLayerBeParent(vectorGroup)) << "a collapsed vector group";
    EXPECT_TRUE(layerList().canLayerBeParent(mixedGroup));
    group.collapsed = false;
    EXPECT_TRUE(layerList().canLayerBeParent(vectorGroup)) << "expanded again";
    EXPECT_FALSE(layerList().canLayerBeParent(plain)) << "not a group";
}

// A stale answer serves as the probe. The group is asked while empty, which caches false, and then
// gets a path as its child without a reset. From there on false means the answer came from the
// cache, and true means it was computed again.
TEST_F(EditorPanelsTest, TheVectorGroupCacheEvictsTheLeastRecentlyUsedAnswer) {
    open();
    const GUID path = add(LayerType::path);
    // Starts the count from an empty cache, since adding the path may already have caused
    // questions.
    layerList().resetCachesAfterEdit();
    // Groups outside the clip's storage: their answers come from their children as listed.
    GroupLayer watched{GUID()};
    EXPECT_FALSE(layerList().groupLayerIsVectorGroupForUI(watched)) << "no children yet";
    // Deliberately not followed by a reset: the cached false is now out of date, which is what
    // makes it recognisable.
    watched.children = {path};
    std::vector<std::unique_ptr<GroupLayer>> others;
    for (size_t i = 0; i < EditorLayerList::GROUP_LAYER_IS_VECTOR_GROUP_CACHE_CAPACITY; ++i) {
        // The new groups need ids that differ, or they would share an entry and the cache would
        // not fill up.
        others.push_back(std::make_unique<GroupLayer>(GUID()));
        // This lookup moves the watched group ahead of the 500 others asked so far. Without it the
        // watched group would be the oldest entry and would be dropped when the last of the others
        // goes in.
        if (i == 500) EXPECT_FALSE(layerList().groupLayerIsVectorGroupForUI(watched)) << "cached, and used again";
        (void)layerList().groupLayerIsVectorGroupForUI(*others.back());
    }
    // The loop plus the watched group asked for one more group than the capacity, and the size
    // stops at the capacity.
    EXPECT_EQ(layerList().groupLayerIsVectorGroupCacheSize(), EditorLayerList::GROUP_LAYER_IS_VECTOR_GROUP_CACHE_CAPACITY);
    EXPECT_FALSE(layerList().groupLayerIsVectorGroupForUI(watched)) << "the 1001st evicted the oldest other, not this one";
    // The check above made the watched group the most recent entry, so it takes a full capacity of
    // new groups to push it out; it leaves with the last of them.
    for (size_t i = 0; i < EditorLayerList::GROUP_LAYER_IS_VECTOR_GROUP_CACHE_CAPACITY; ++i)
        (void)layerList().groupLayerIsVectorGroupForUI(GroupLayer(GUID()));
    EXPECT_TRUE(layerList().groupLayerIsVectorGroupForUI(watched)) << "evicted, so computed again";
    layerList().resetCachesAfterEdit();
    EXPECT_EQ(layerList().groupLayerIsVectorGroupCacheSize(), 0u);
}

// While the properties are closed a refresh just notes that the inspector is out of date; opening
// them fills it from the editor's state at that moment. The count of refreshes shows that the
// closed inspector did no work.
TEST_F(EditorPanelsTest, TheInspectorIsFilledOnceWhenThePropertiesOpenAfterDeferredRefreshes) {
    open();
    const auto inspector = panel().inspector();
    ASSERT_TRUE(inspector);
    const int64_t before = inspector->refreshCount();
    // The same flag is used again at the end with the properties open, so the two cases differ in
    // the container's state and not in the request.
    for (int i = 0; i < 3; ++i) view().refresh(RefreshFlags::changeDrawingLayer);
    EXPECT_TRUE(view().panels().didDeferInspectorRefresh());
    EXPECT_EQ(inspector->refreshCount(), before) << "closed: nothing filled";
    EXPECT_FALSE(panel().currentLayerId);
    // Added while the properties are still closed and after the deferred refreshes, so a selection
    // remembered from those refreshes would show up as the wrong layer.
    const GUID selected = add(LayerType::pixel);
    view().panels().togglePanels(false, true, false);
    EXPECT_FALSE(view().panels().didDeferInspectorRefresh());
    EXPECT_EQ(panel().currentLayerId, selected) << "the state at opening time";
    view().refresh(RefreshFlags::changeDrawingLayer);
    EXPECT_FALSE(view().panels().didDeferInspectorRefresh()) << "open: filled at once";
}

TEST_F(EditorPanelsTest, TheInspectorShowsTheLayersGroupsBesideTheAnimationLayersAndTheGuideSettingsWhileEdited) {
    open();
    const GUID pixel = add(LayerType::pixel);
    view().panels().togglePanels(false, true, false);
    settle(10);
    // The inspector object stays the same across refreshes and gets new groups, so the lists are
    // read again through it after the guide settings open.
    const auto root = panel().inspector()->inspector();
    ASSERT_TRUE(root);
    // Leaves out groups without a title, so the optional is not dereferenced when empty.
    const auto titled = [](const std::vector<InspectorControlGroup>& groups) {
        std::vector<std::string> out;
        for (const auto& g : groups)
            if (g.title) out.push_back(*g.title);
        return out;
    };
    // The groups carry translated titles, so the key is translated before the search.
    const auto has = [](const std::vector<std::string>& titles, const char* key) {
        return std::find(titles.begin(), titles.end(), localized(key)) != titles.end();
    };
    EXPECT_EQ(panel().currentLayerId, pixel);
    const std::vector<std::string> primary = titled(root->primaryControlGroups);
    EXPECT_TRUE(has(primary, "property_group.blending")) << "the pixel layer's own groups";
    // ASSERT, because the next line dereferences the optional groups.
    ASSERT_TRUE(root->secondaryControlGroups) << "the frame-by-frame layer holding it";
    EXPECT_TRUE(has(titled(*root->secondaryControlGroups), "property_group.playback"));
    EXPECT_FALSE(has(primary, "property_group.playback"));

    editDrawingGuideSettings(ed());
    // Entering the guide settings is followed by an explicit refresh, so the checks do not depend
    // on a frame having passed.
    view().panels().refreshInspector(true);
    EXPECT_FALSE(panel().currentLayerId) << "no layer while the guides are edited";
    EXPECT_FALSE(root->primaryControlGroups.empty()) << "the guide's settings";
    EXPECT_FALSE(has(titled(root->primaryControlGroups), "property_group.blending"));
}

// A clip with frame markers picked for a symbol in its panel: the panel follows at once with the
// row that picks a marker, under the time.
TEST_F(EditorPanelsTest, AClipWithMarkersPickedForASymbolBringsTheMarkerRowAtOnce) {
    open();
    add(LayerType::pixel);
    ASSERT_TRUE(drawing());
    // The symbol's clip is made from the drawing just filled. That clip has no markers, which
    // gives the starting state with a single control under the time.
    createSymbolFromDrawing(animationEditor(), std::make_shared<CreateSymbolFromDrawingAction>(drawing()->id()));
    settle(2);
    // The new layer is found by its type in the current clip; there is one symbol layer, so it
    // does not matter that the loop runs on after the match.
    std::shared_ptr<SymbolLayer> symbol;
    for (const auto& [id, any] : clip().layers)
        if (auto s = std::dynamic_pointer_cast<SymbolLayer>(any)) symbol = s;
    ASSERT_TRUE(symbol);
    view().panels().togglePanels(false, true, false);
    settle(10);
    ASSERT_EQ(panel().currentLayerId, symbol->id()) << "the new symbol is selected";
    const auto root = panel().inspector()->inspector();
    ASSERT_TRUE(root);
    // Counts the controls of the time group. A missing group gives 0, so the expected 1 also
    // proves that the group is there. A group without a title does not match, as an empty optional
    // differs from a string.
    const auto timeControls = [&] {
        for (const auto& g : root->primaryControlGroups)
            if (g.title == localized("property.time")) return g.controls.size();
        return size_t(0);
    };
    ASSERT_EQ(timeControls(), 1u) << "the time alone: the symbol's clip has no marker";

    const auto marked = engine->animationClips()->createAnimationClip(GUID("marked"), "Marked", 24, {64, 48}, false, true);
    // The marker has to be in the clip before the clip is picked, since the panel decides on the
    // marker row when it is rebuilt after the pick.
    marked->data.markers.push_back(FrameMarker{1, 4, "walk", std::nullopt, false});
    // Points into the inspector's present groups. Picking a clip rebuilds them, so the pointer is
    // not used after onChange.
    const LibraryControl* picker = nullptr;
    for (const auto& g : root->primaryControlGroups)
        for (const auto& c : g.controls)
            if (c.id().text() == "clip_selection_" + symbol->id().text()) picker = c.as<LibraryControl>();
    ASSERT_TRUE(picker);
    // Calls the control's own callback, which is the path a choice in the panel takes, so the edit
    // and the refresh after it are both tested.
    picker->onChange(LibraryResourceHandle::animation(marked->id()));
    settle(2);
    EXPECT_EQ(symbol->clip.id, marked->id());
    EXPECT_EQ(timeControls(), 2u) << "the marker row under the time";
}

// The gradient tool fills nothing, so the layer a new drawing holds until something is drawn
// keeps an empty panel under it: there, and with no layer at all, the panel says where gradients
// are made. A layer with controls of its own shows them, a path layer its fill among them.
TEST_F(EditorPanelsTest, TheGradientToolSaysWhereGradientsAreMadeWhereThePanelHasNothingElse) {
    open();
    view().panels().togglePanels(false, true, false);
    settle(10);
    const auto root = panel().inspector()->inspector();
    ASSERT_TRUE(root);
    // Looks in the groups the inspector was given, whether or not a row was built for them; the
    // helper below checks the row itself.
    const auto note = [&]() -> const NoteControl* {
        for (const auto& g : root->primaryControlGroups)
            for (const auto& c : g.controls)
                if (const auto* n = c.as<NoteControl>()) return n;
        return nullptr;
    };
    // The note's text as its row shows it in the window; empty when no row shows it.
    const auto shown = [&] {
        const auto cell = std::dynamic_pointer_cast<NoteControlCell>(root->collectionView()->cell(GUID("gradient_tool_note")));
        // The cell must exist, be the view that the window's search finds under its identifier,
        // and have a height. A cell left in the collection but not on screen, or one squeezed to
        // nothing, therefore counts as not shown.
        if (!cell || find("inspector.gradient_tool_note") != cell.get() || cell->bounds().size.height <= 0) return std::string();
        return cell->label()->text();
    };
    const auto choose = [&](ToolType tool) {
        ed().setSelectedTool(tool);
        settle(4);
    };

    // The new project's first frame: no layer.
    ASSERT_FALSE(ed().selectedLayer());
    // The brush comes first each time to show the panel empty, so the note that follows is due to
    // the gradient tool.
    choose(ToolType::brush);
    EXPECT_TRUE(root->primaryControlGroups.empty());
    choose(ToolType::gradient);
    ASSERT_TRUE(note());
    EXPECT_EQ(shown(), localized("tool.gradient.no_gradient"));

    // A new drawing: its layer holds nothing until the first stroke.
    addDrawing(animationEditor());
    settle(4);
    ASSERT_TRUE(ed().selectedLayer());
    // A drawing made by addDrawing starts with a placeholder layer, so there is a selected layer
    // here although nothing can be set on it.
    ASSERT_EQ(layer(*ed().selectedLayer())->type(), LayerType::placeholder);
    choose(ToolType::brush);
    EXPECT_TRUE(root->primaryControlGroups.empty()) << "the brush fills the layer with its first stroke";
    choose(ToolType::gradient);
    // Exactly one group: the note stands alone in the primary tab and is not added to other
    // controls.
    ASSERT_EQ(root->primaryControlGroups.size(), 1u);
    EXPECT_EQ(root->primaryControlGroups[0].title, localized("tool.gradient"));
    ASSERT_TRUE(note());
    EXPECT_EQ(shown(), localized("tool.gradient.no_gradient")) << "on screen in the Layer tab";
    EXPECT_EQ(root->tabTitles().primary, localized("layer"));
    EXPECT_EQ(root->tabTitles().secondary, localized("layer.animation"));
    ASSERT_TRUE(root->secondaryControlGroups) << "the animation layer's tab keeps its groups";
    EXPECT_FALSE(root->secondaryControlGroups->empty());

    // Layers with controls of their own show them and no note.
    for (const LayerType kind : {LayerType::path, LayerType::pixel}) {
        SCOPED_TRACE(localized(localizationKey(kind)));
        const GUID id = add(kind);
        // The gradient tool is still the last one chosen, so a missing note below comes from the
        // layer having controls and not from a change of tool.
        settle(4);
        ASSERT_EQ(panel().currentLayerId, id);
        EXPECT_FALSE(note());
        EXPECT_EQ(shown(), "");
        bool transform = false;
        for (const auto& g : root->primaryControlGroups) transform = transform || g.title == localized("property_group.transform");
        EXPECT_TRUE(transform) << "the layer's own groups";
        // The remaining checks are about the fill colour, which is looked for on the path layer;
        // the pixel round ends here.
        if (kind != LayerType::path) continue;
        // Matched by type and by an id built from the layer's id, so the fill of another layer or
        // another colour of this one is not taken for it.
        const ColorControl* fill = nullptr;
        for (const auto& g : root->primaryControlGroups)
            for (const auto& c : g.controls)
                if (const auto* color = c.as<ColorControl>(); color && color->id == GUID("fill_color_" + id.text())) fill = color;
        ASSERT_TRUE(fill);
        EXPECT_TRUE(fill->canSelectGradient) << "the path's fill, where its gradient is chosen";
        EXPECT_TRUE(find("inspector.fill_color_" + id.text()));
    }
}

TEST_F(EditorPanelsTest, SecondarySelectionKeepsThePrimaryAndAPrimaryOneClearsIt) {
    open();
    const GUID a = add(LayerType::pixel);
    const GUID b = add(LayerType::pixel);
    const GUID c = add(LayerType::pixel);
    // A reference to the live state, so the checks after each action see the change without
    // fetching it again.
    ProjectEditState& state = animationEditor().mutableEditState();
    // The second argument asks for a secondary selection. The layer added last, c, stays the
    // primary one while a joins it.
    list().actions()->select(a, true);
    EXPECT_EQ(ed().selectedLayer(), c);
    EXPECT_TRUE(state.secondarySelectedDrawingLayers.contains(a));
    EXPECT_TRUE(ed().needsRefreshFlags().contains(RefreshFlags::changeSecondarySelection));
    // Lets the pending refresh be consumed. Otherwise the flag raised for a would still be set,
    // and the check after deselecting b would prove nothing.
    settle(2);
    list().actions()->deselect(b);
    EXPECT_FALSE(ed().needsRefreshFlags().contains(RefreshFlags::changeSecondarySelection)) << "b was not selected";
    // A primary selection replaces the whole selection, so a leaves the secondary set although it
    // was not named.
    list().actions()->select(b, false);
    EXPECT_EQ(ed().selectedLayer(), b);
    EXPECT_TRUE(state.secondarySelectedDrawingLayers.empty());
}

TEST_F(EditorPanelsTest, RowsShowTheNameVisibilityAndTheMarksOfTheLayer) {
    open();
    const GUID id = add(LayerType::pixel);
    auto& pixel = static_cast<PixelLayer&>(*layer(id));
    // Set on the model before the list opens, so the row has these values when it is built and no
    // refresh is needed for them.
    pixel.name = "Ink";
    pixel.locked = true;
    pixel.alphaLock = true;
    view().panels().togglePanels(true, false, false);
    settle(10);
    LayerCell* row = cell(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameLabel()->text(), "Ink");
    ASSERT_TRUE(row->quickAction().toggle());
    EXPECT_TRUE(row->quickAction().toggle()->value());
    // Calls the callback as a tap on the toggle would. The layer and the row's own toggle are then
    // checked without settling in between, so both have to change during the call.
    row->quickAction().toggle()->onValueChanged(false);
    EXPECT_FALSE(pixel.visible) << "the toggle hides the layer";
    EXPECT_FALSE(row->quickAction().toggle()->value());
    EXPECT_EQ(row->secondaryThumbnail().style(), LayerCell::Thumbnail::Style::typeIndicator);
    EXPECT_EQ(row->rowParts().quickLookColumns > 0, true) << "lock and alpha lock marks";

    list().actions()->rename(id, "Line");
    EXPECT_EQ(pixel.name, "Line");
    ed().history()->undo();
    EXPECT_EQ(pixel.name, "Ink") << "renaming is one undo step";
}

TEST_F(EditorPanelsTest, TheLayerPopoverOffersWhatTheKindAllows) {
    open();
    const GUID bottom = add(LayerType::pixel);
    const GUID pixel = add(LayerType::pixel);
    const GUID vector = add(LayerType::vector);
    view().panels().togglePanels(true, false, false);
    settle(10);
    ASSERT_TRUE(cell(pixel) && cell(vector));
    // The menus are built without being presented, so their content can be compared and the screen
    // keeps no popover from it.
    const Titles pixelMenu = titles(popovers().makeLayerActionsPopover(list(), *cell(pixel), *layer(pixel)));
    const Titles vectorMenu = titles(popovers().makeLayerActionsPopover(list(), *cell(vector), *layer(vector)));
    EXPECT_EQ(pixelMenu[0], (std::vector<std::string>{"editor.rename", "layer.action.lock", "editor.copy", "editor.duplicate"}));
    EXPECT_EQ(pixelMenu[1], (std::vector<std::string>{"layer.action.lock_alpha", "editor.set_fill_reference"}));
    EXPECT_EQ(pixelMenu[2], (std::vector<std::string>{"layer.action.clear", "editor.delete"}));
    // Read from the end, because the groups between the third and the last are not fixed by this
    // test.
    EXPECT_EQ(pixelMenu.back(), (std::vector<std::string>{"layer.action.merge_down", "layer.action.merge_all_visible"}));
    EXPECT_EQ(vectorMenu[1], (std::vector<std::string>{"editor.set_fill_reference"}));
    EXPECT_EQ(vectorMenu[2], (std::vector<std::string>{"editor.delete"})) << "no clear for a vector layer";
    const std::vector<std::string>& last = vectorMenu.back();
    // The last group of a vector layer is searched rather than compared whole, so other entries
    // may stand beside these two.
    EXPECT_NE(std::find(last.begin(), last.end(), "layer.action.convert_to_vector_group"), last.end());
    EXPECT_NE(std::find(last.begin(), last.end(), "layer.action.rasterize"), last.end());
    ASSERT_TRUE(cell(bottom));
    const Titles bottomMenu = titles(popovers().makeLayerActionsPopover(list(), *cell(bottom), *layer(bottom)));
    for (const auto& group : bottomMenu)
        EXPECT_EQ(std::find(group.begin(), group.end(), "layer.action.merge_down"), group.end()) << "the bottom-most";

    // Locking acts on every selected layer; the entry then reads unlock.
    animationEditor().mutableEditState().secondarySelectedDrawingLayers.insert(pixel);
    press(popovers().makeLayerActionsPopover(list(), *cell(vector), *layer(vector)), "layer.action.lock");
    EXPECT_TRUE(layer(vector)->locked && layer(pixel)->locked);
    // A menu's titles are set when it is built, so the changed entry has to be read from a new
    // menu.
    const auto locked = popovers().makeLayerActionsPopover(list(), *cell(vector), *layer(vector));
    EXPECT_EQ(locked->actions[0].actions[1].title, "layer.action.unlock");
    EXPECT_EQ(locked->actions[0].actions[1].icon, Icon::layer_controls_lock_closed.image());
    // Unlocking follows the same selection, so the secondary layer is released along with the one
    // whose menu was used.
    press(locked, "layer.action.unlock");
    EXPECT_FALSE(layer(vector)->locked || layer(pixel)->locked);
}

TEST_F(EditorPanelsTest, HidingShowingAndInvertingAMaskAreUndoSteps) {
    open();
    const GUID mask = add(LayerType::pixel);
    const GUID clipped = add(LayerType::pixel);
    layer(clipped)->maskingData.clipping = true;
    // The clipping flag was written straight to the layer, so the hierarchy has to be rebuilt by
    // hand for the mask actions to see the lower layer as a mask.
    view().panels().rebuildLayerHierarchy();
    // Builds the actions anew at each call, because the entries depend on the mask's flags at that
    // moment: one entry for a visible mask, two for a hidden one.
    const auto entries = [&] {
        std::vector<std::string> out;
        for (const auto& a : EditorPopovers::maskActions(*layer(mask), view().layerHierarchy().get(), ed()).actions)
            out.push_back(a.title);
        return out;
    };
    // Leaves after the first match; a title that is not offered at present is a failure.
    const auto run = [&](const std::string& title) {
        for (const auto& a : EditorPopovers::maskActions(*layer(mask), view().layerHierarchy().get(), ed()).actions)
            if (a.title == title) return a.onPress();
        FAIL() << title;
    };
    EXPECT_EQ(entries(), (std::vector<std::string>{"layer.action.hide_mask"})) << "the bottom-most clips to nothing";
    run("layer.action.hide_mask");
    EXPECT_TRUE(layer(mask)->maskingData.hideMask);
    EXPECT_EQ(entries(), (std::vector<std::string>{"layer.action.show_mask", "layer.action.invert_mask"}));
    run("layer.action.invert_mask");
    EXPECT_TRUE(layer(mask)->maskingData.invertMask);
    run("layer.action.show_mask");
    EXPECT_FALSE(layer(mask)->maskingData.hideMask);
    EXPECT_FALSE(layer(mask)->maskingData.invertMask) << "showing clears the inversion";
    // Showing the mask changed two flags. One undo brings both back, which also leaves the mask
    // hidden and inverted for the timeline's checks below.
    ed().history()->undo();
    EXPECT_TRUE(layer(mask)->maskingData.hideMask);
    EXPECT_TRUE(layer(mask)->maskingData.invertMask) << "one step";

    // The timeline's instance finds the layers in the current clip: the same entries, each one step.
    const auto timeline = std::dynamic_pointer_cast<TimelineViewController>(ed().animationEditor()->timeline());
    ASSERT_TRUE(timeline);
    const auto timelineEntries = [&] {
        std::vector<std::string> out;
        for (const auto& a : timeline->layerColumn().maskActions(*layer(mask), view().layerHierarchy().get(), ed()).actions)
            out.push_back(a.title);
        return out;
    };
    EXPECT_EQ(timelineEntries(), entries());
    // Compared with steps + 1 after the press, so a press that recorded nothing, or one step per
    // flag, fails.
    const size_t steps = ed().history()->undoStack().size();
    for (const auto& a : timeline->layerColumn().maskActions(*layer(mask), view().layerHierarchy().get(), ed()).actions)
        if (a.title == "layer.action.show_mask") a.onPress();
    EXPECT_FALSE(layer(mask)->maskingData.hideMask || layer(mask)->maskingData.invertMask);
    EXPECT_EQ(ed().history()->undoStack().size(), steps + 1);
    EXPECT_EQ(timelineEntries(), (std::vector<std::string>{"layer.action.hide_mask"}));
}

TEST_F(EditorPanelsTest, ACameraBelowOffersNoClippingUnlessOneIsClippingAlready) {
    open();
    const GUID camera = add(LayerType::camera);
    const GUID above = add(LayerType::pixel);
    view().panels().rebuildLayerHierarchy();
    // Looks at the first entry, where the clipping toggle stands when it is offered. The test for
    // an empty list has to come first, as front() needs an element.
    const auto toggles = [&] {
        const auto actions = EditorPopovers::maskActions(*layer(above), view().layerHierarchy().get(), ed()).actions;
        return !actions.empty() && actions.front().title == "layer.action.toggle_mask";
    };
    EXPECT_FALSE(toggles());
    // Either of the two layers clipping is enough to bring the toggle back, so an existing clip
    // can still be switched off. The flags are tried one at a time, each with the other cleared.
    layer(camera)->maskingData.clipping = true;
    EXPECT_TRUE(toggles());
    layer(camera)->maskingData.clipping = false;
    layer(above)->maskingData.clipping = true;
    EXPECT_TRUE(toggles());
}

TEST_F(EditorPanelsTest, ANewGroupTakesTheSelectedSiblingsAndANewLayerGoesIntoAnOpenGroup) {
    open();
    const GUID a = add(LayerType::pixel);
    const GUID b = add(LayerType::pixel);
    const GUID c = add(LayerType::pixel);
    const GUID top = add(LayerType::pixel);
    // The selection is spread out on purpose: b is primary, a and c are secondary, and top stays
    // out. The expected order a, b, c therefore has to come from the drawing and not from the
    // order of selection.
    ed().setSelectedLayer(b);
    animationEditor().mutableEditState().secondarySelectedDrawingLayers = {a, c};
    view().panels().rebuildLayerHierarchy();
    press(popovers().makeNewLayerActionsPopover(), "layer.group.short");
    settle(2);
    const auto group = std::dynamic_pointer_cast<GroupLayer>(layer(*ed().selectedLayer()));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->children, (std::vector<GUID>{a, b, c})) << "in their order";
    EXPECT_TRUE(animationEditor().editState().secondarySelectedDrawingLayers.empty());
    const std::vector<GUID>& roots = drawing()->layers;
    ASSERT_GE(roots.size(), 2u);
    // The stored order goes from {a, b, c, top} to {group, top}, so the group is the second from
    // the end.
    EXPECT_EQ(roots[roots.size() - 2], group->id()) << "where the selected layer was, under the top one";
    EXPECT_EQ(roots.back(), top);
    ed().history()->undo();
    // A single undo takes the group away and puts its three children back as layers of the
    // drawing.
    EXPECT_EQ(drawing()->layers.size(), 4u) << "one step";

    const GUID open = add(LayerType::group);
    (void)add(LayerType::pixel, open);
    // Adding the inner layer selected it, so the group has to be selected again for the new layer
    // to be placed by the group.
    ed().setSelectedLayer(open);
    view().panels().rebuildLayerHierarchy();
    press(popovers().makeNewLayerActionsPopover(), "layer");
    const auto& children = std::static_pointer_cast<GroupLayer>(layer(open))->children;
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children.back(), *ed().selectedLayer()) << "on top inside the group";
}

// Searches depth first and tests a view before its subviews, so the outermost popover on a branch
// is the one returned. Null means that the tree under the view holds none, which the tests use to
// see that a popover has closed.
std::shared_ptr<Popover> findPopover(const std::shared_ptr<ui::View>& in) {
    if (!in) return nullptr;
    if (auto popover = std::dynamic_pointer_cast<Popover>(in)) return popover;
    for (const auto& subview : in->subviews())
        if (auto found = findPopover(subview)) return found;
    return nullptr;
}

TEST_F(EditorPanelsTest, InLeftHandModeThePopoversPointLeftElseRight) {
    open();
    const GUID id = add(LayerType::pixel);
    view().panels().togglePanels(true, false, false);
    settle(10);
    for (const bool leftHanded : {false, true}) {
        SCOPED_TRACE(leftHanded ? "left-handed" : "right-handed");
        // The settings are fetched, changed and stored again as a whole, so the other appearance
        // settings keep their values.
        auto appearance = engine->preferences()->appearance();
        appearance.leftHandMode = leftHanded;
        engine->preferences()->setAppearance(appearance);
        ASSERT_TRUE(cell(id));
        list().actions()->presentActions(list(), *cell(id), id);
        settle(5);
        const auto popover = findPopover(screen->view());
        ASSERT_TRUE(popover);
        EXPECT_EQ(popover->options.permittedArrowDirections,
                  std::vector<PopoverArrowDirection>{leftHanded ? PopoverArrowDirection::left : PopoverArrowDirection::right});
        // The first popover has to be gone before the next round, or the search would find it
        // again and read the old arrow direction.
        popover->dismiss(false);
        settle(5);
    }
    auto appearance = engine->preferences()->appearance();
    // The loop ends in left-handed mode, so the setting is put back after it.
    appearance.leftHandMode = false;
    engine->preferences()->setAppearance(appearance);
}

TEST_F(EditorPanelsTest, TheEffectsSectionsPopoverWithNothingToPasteOrRasterizeIsNone) {
    open();
    const GUID pixel = add(LayerType::pixel);
    // The layer has no effects and nothing was copied, so no entry would be left; the result is
    // then no menu at all rather than an empty one.
    EXPECT_FALSE(popovers().makeEffectActionsPopover(nullptr, pixel, nullptr));
}

TEST_F(EditorPanelsTest, TheInspectorsEffectRowsAndEffectsSectionOpenTheEditorsEffectPopover) {
    open();
    const GUID pixel = add(LayerType::pixel);
    const auto blur = addEffect(animationEditor(), LayerType::gaussianBlurEffect, *layer(pixel));
    ASSERT_TRUE(blur);
    settle(2);
    ui::View* toolbar = find("editor/rightToolbar");
    ASSERT_TRUE(toolbar);
    // The search returns a raw pointer while the presenting calls take a shared one, so the view's
    // own shared pointer is obtained for use as the anchor.
    const std::shared_ptr<ui::View> from = toolbar->shared_from_this();
    // Being in the tree is not enough: the view must also have a height after settling, so a
    // popover that was created without a layout does not count.
    const auto shown = [&] {
        settle(10);
        const ui::View* popover = find("editor/effects/actions");
        return popover && popover->frame().size.height > 0;
    };

    // An effect row of the inspector finds the screen of its editor.
    auto* presenter = dynamic_cast<EffectActionsPresenter*>(ed().viewController().get());
    ASSERT_TRUE(presenter);
    presenter->presentEffectActionsPopover(blur, pixel, from, nullptr);
    ASSERT_TRUE(shown()) << "an effect row's popover";
    // Closed before the second half, since shown() looks for the same identifier and would
    // otherwise accept the first popover.
    findPopover(screen->view())->dismiss(false);
    settle(5);

    // The properties' effects section through its host: a layer with effects can rasterize them.
    struct Host final : LayerPropertiesHost {
        // Held weakly, so the host does not keep the editor alive; getEditor() gives null once the
        // editor is gone.
        std::weak_ptr<Editor> editor;
        [[nodiscard]] std::shared_ptr<Editor> getEditor() const override { return editor.lock(); }
    };
    const auto host = std::make_shared<Host>();
    host->editor = ed().shared_from_this();
    presentLayerEffectActions(host, from, pixel);
    ASSERT_TRUE(shown()) << "the effects section's popover";
    // No effect is named here, so there is nothing to rename, copy or delete, and with nothing
    // copied there is no paste; rasterizing is what remains.
    EXPECT_EQ(titles(popovers().makeEffectActionsPopover(nullptr, pixel, nullptr)),
              (Titles{{"layer.action.rasterize_effects"}}));
}

// The inspector's effect row hands its cell to the popover: Rename edits the row's name, which the
// list records as one step, and Copy puts the effect where another layer's effects section pastes it.
TEST_F(EditorPanelsTest, AnEffectRowsPopoverRenamesTheEffectInItsRowAndCopiesIt) {
    open();
    const GUID other = add(LayerType::pixel);
    const GUID pixel = add(LayerType::pixel);
    const auto blur = addEffect(animationEditor(), LayerType::gaussianBlurEffect, *layer(pixel));
    ASSERT_TRUE(blur);
    // The inspector shows the selected layer, so the layer that owns the effect is selected before
    // the properties open, whatever adding the effect selected.
    ed().setSelectedLayer(pixel);
    view().panels().togglePanels(false, true, false);
    settle(10);
    auto* row = dynamic_cast<LayerCell*>(find("layers.row." + blur->id().text()));
    ASSERT_TRUE(row) << "the effect's row in the inspector";
    // The list the row belongs to, which is the inspector's, and not the layers panel's list that
    // the fixture's list() gives. The actions have to be asked of this one for the edit to happen
    // in this row.
    const auto list = row->layersView.lock();
    ASSERT_TRUE(list && list->actions());
    // Opens the row's menu as the list would and returns the controller inside the popover; null
    // when no popover appeared or it holds something else.
    const auto menuOfTheRow = [&] {
        list->actions()->presentActions(*list, *row, blur->id());
        settle(5);
        const auto popover = findPopover(screen->view());
        return popover ? std::dynamic_pointer_cast<ActionsPopover>(popover->viewController) : nullptr;
    };

    const auto menu = menuOfTheRow();
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(menu), (Titles{{"editor.rename", "editor.copy"},
                                   {"editor.deselect", "editor.delete"},
                                   {"layer.action.rasterize_effects"}}));
    const size_t steps = ed().history()->undoStack().size();
    press(menu, "editor.rename");
    ASSERT_TRUE(row->nameField().isEditing()) << "the row's name is edited";
    row->nameField().label()->setText("Soft");
    // Giving up the focus ends the edit and commits the text, so no step is recorded until this
    // line.
    row->nameField().label()->resignFirstResponder();
    settle(5);
    EXPECT_EQ(blur->name, "Soft");
    ASSERT_EQ(ed().history()->undoStack().size(), steps + 1);
    EXPECT_EQ(ed().history()->undoStack().back().localizationKey, std::optional<std::string>("action.rename_effect"));
    // The menu may have closed itself when its entry was used, so it is dismissed just when it is
    // still there; the next menu then has to be a new one.
    if (const auto popover = findPopover(screen->view())) popover->dismiss(false);
    settle(5);

    // Establishes that nothing could be pasted before, so the same question answered with yes
    // below is due to the copy.
    ASSERT_FALSE(canPasteEffects(animationEditor(), other));
    press(menuOfTheRow(), "editor.copy");
    EXPECT_TRUE(canPasteEffects(animationEditor(), other)) << "the copy pastes onto another layer";
    // The effects section of a layer without effects has a menu here because there is now
    // something to paste.
    press(popovers().makeEffectActionsPopover(nullptr, other, nullptr), "editor.paste");
    const auto& pasted = layer(other)->effects;
    ASSERT_TRUE(pasted && pasted->size() == 1);
    EXPECT_EQ(layer((*pasted)[0])->name, "Soft");
    // The pasted effect points at its new layer and not at the one it was copied from.
    EXPECT_EQ(layer((*pasted)[0])->effectTargetId, std::optional<GUID>(other));
}

// A layer's menu left open while the list is rebuilt under it (its layer deleted by a key, a new
// layer added): the row's cell goes back to the pool and is handed to the new layer's row. The
// menu closes with its row, and its Rename, pressed after, edits no row's name.
TEST_F(EditorPanelsTest, ALayersMenuClosesWithItsRowAndItsRenameEditsNoOtherRow) {
    open();
    add(LayerType::pixel);
    const GUID gone = add(LayerType::pixel);
    view().panels().togglePanels(true, false, false);
    settle(10);
    // Kept for comparison after the rebuild, to tell whether the same cell came back for another
    // layer.
    LayerCell* const row = cell(gone);
    ASSERT_TRUE(row);
    list().actions()->presentActions(list(), *row, gone);
    settle(5);
    const auto popover = findPopover(screen->view());
    ASSERT_TRUE(popover);
    // This shared pointer keeps the menu alive after its popover has closed, which is what makes
    // the late press below possible.
    const auto menu = std::dynamic_pointer_cast<ActionsPopover>(popover->viewController);
    ASSERT_TRUE(menu);

    deleteLayer(animationEditor(), DeleteLayerAction{{gone}});
    settle(30);  // past the row's fade
    const GUID added = add(LayerType::pixel);
    // The rest depends on this reuse: if the new layer had a different cell, an unchanged name
    // field would say nothing about the old menu.
    ASSERT_EQ(cell(added), row) << "the row's cell handed to the new layer";
    EXPECT_FALSE(findPopover(screen->view())) << "the menu closed with its row";
    // The entry was built for the deleted layer's row and still refers to that time; it has to
    // notice that the row now belongs to another layer.
    press(menu, "editor.rename");
    EXPECT_FALSE(row->nameField().isEditing()) << "the new layer's name is not edited";
}

TEST_F(EditorPanelsTest, TheTimelineKeyExpandsAndCollapsesTheTimeline) {
    open();
    const auto timeline = std::dynamic_pointer_cast<TimelineViewController>(view().timeline());
    if (!timeline) GTEST_SKIP() << "no timeline in this engine";
    // The starting state is read and not assumed, so the test holds whether the timeline opens
    // expanded or collapsed; two presses have to return to it.
    const bool was = timeline->isExpanded();
    view().editorKeyCommands().perform(A::toggleTimeline);
    settle(30);
    EXPECT_NE(timeline->isExpanded(), was);
    view().editorKeyCommands().perform(A::toggleTimeline);
    settle(30);
    EXPECT_EQ(timeline->isExpanded(), was);
}

}  // namespace
}  // namespace pemlark::editorscreentest
