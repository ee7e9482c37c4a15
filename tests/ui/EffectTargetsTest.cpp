// Where a picked effect goes on the real editor screen: onto the selected drawing layers while
// the layers panel's inspector shows its first tab, onto the selected timeline layers once its
// second tab is chosen; the kinds the library offers follow the same targets.
#include "tests/ui/EditorScreenTestSupport.hpp"

#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "engine/ui/library/EffectsLibrary.hpp"
#include "engine/ui/panels/LayersPanelView.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

// Selects a pixel layer in a drawing and a timeline layer at the same time, then switches the
// inspector's tabs and picks a blur from the effects library in each state. The tab state alone
// decides which of the two selections receives the effect. Each pick must add one effect to the
// expected layer, none to the other, and one undo step.
class EffectTargetsTest : public EditorScreenFixture {};

// Builds the handle of a library effect without opening the library. The kind is set separately,
// as the id is made only from its localization key.
LibraryResourceHandle effectHandle(LayerType type) {
    LibraryResourceHandle handle =
        LibraryResourceHandle::resource(LibraryItemType::effect, GUID(std::string(localizationKey(type))));
    handle.effectType = type;
    return handle;
}

TEST_F(EffectTargetsTest, TheInspectorsTabChoosesDrawingOrTimelineLayers) {
    open();
    AnimationEditor& editor = animationEditor();
    const auto drawing = ed().delegate()->getDrawing(ed());
    // The index is the number of layers already in the drawing, which puts the new one after them,
    // or 0 when there is no drawing.
    const std::optional<GUID> pixel = addLayer(
        editor, AddLayerInDrawingAction{LayerType::pixel, {}, std::nullopt, drawing ? int64_t(drawing->layers.size()) : 0, true});
    ASSERT_TRUE(pixel);
    settle(2);
    ProjectEditState& state = project->mutableEditState();
    // Both selections must exist together. With only one of them, the tab would have nothing to
    // choose between.
    ASSERT_EQ(state.selectedDrawingLayer, pixel);
    ASSERT_TRUE(state.selectedAnimationLayer);
    const GUID timelineLayer = *state.selectedAnimationLayer;
    AnimationClip& clip = *editor.currentClip();
    // Looks the layer up anew on each call and counts a missing layer or a missing effect list as
    // 0.
    const auto effectsOf = [&](const GUID& id) {
        const auto layer = clip.getLayer(id);
        return layer && layer->effects ? layer->effects->size() : size_t(0);
    };

    const auto panel = view().panels().layersPanel();
    ASSERT_TRUE(panel && panel->inspector());
    const std::shared_ptr<InspectorViewController> inspector = panel->inspector()->inspector();
    ASSERT_TRUE(inspector && inspector->tabSelector());
    auto effects = std::make_shared<EffectsLibrary>();
    effects->editor = screen->editor();
    auto library = std::make_shared<LibraryViewController>();

    struct Case {
        const char* name;
        bool secondTab;  // a second list and its tab chosen
        int64_t tab;
        bool drawingLayers;
    };
    // The middle row has tab index 1 but no second list, so the drawing layer must still be the
    // target.
    const Case cases[] = {
        {"first tab", true, 0, true},
        {"no second list: a tab index counts for nothing", false, 1, true},
        {"second tab", true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty list is not the same as no list: it is enough to make the second tab count,
        // while reset() takes it away.
        if (c.secondTab) inspector->secondaryControlGroups = std::vector<InspectorControlGroup>{};
        else inspector->secondaryControlGroups.reset();
        inspector->tabSelector()->setSelectedIndex(c.tab, false, false);
        EXPECT_EQ(view().effectsTargetDrawingLayers(), c.drawingLayers);
        const GUID target = c.drawingLayers ? *pixel : timelineLayer;
        const GUID other = c.drawingLayers ? timelineLayer : *pixel;
        EXPECT_EQ(EffectsLibrary::targets(editor), std::vector<GUID>{target});
        // The kinds offered come from the type of the same target, so they must change along with
        // it.
        EXPECT_EQ(EffectsLibrary::targetKinds(editor),
                  (std::unordered_set<LayerType>{clip.getLayer(target)->type()}));
        // Counted anew for each case because the effects stay: the pixel layer gains one in each
        // of the first two cases, and the timeline layer gains one in the third.
        const size_t before = effectsOf(target), untouched = effectsOf(other);
        const size_t steps = editor.history()->undoStack().size();
        effects->didSelect(*library, effectHandle(LayerType::gaussianBlurEffect));
        EXPECT_EQ(effectsOf(target), before + 1);
        EXPECT_EQ(effectsOf(other), untouched);
        EXPECT_EQ(editor.history()->undoStack().size(), steps + 1);
    }
}

}  // namespace
}  // namespace pemlark::editorscreentest
