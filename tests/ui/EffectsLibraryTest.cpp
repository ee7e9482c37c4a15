// The effects library over a real animation editor: the icons of the effect kinds, a picked
// effect added to every selected layer in one undo step (nothing without a selection or for a
// kind that is no effect), and the presenter that does nothing for a parent that is no client.
#include "engine/ui/library/EffectsLibrary.hpp"

#include "engine/editor/LibraryPresenter.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"

namespace pemlark {
namespace {

class EffectsLibraryTest : public test::AnimationEditorFixture {};

LibraryResourceHandle effectHandle(LayerType type) {
    LibraryResourceHandle handle = LibraryResourceHandle::resource(LibraryItemType::effect, GUID(std::string(localizationKey(type))));
    handle.effectType = type;
    return handle;
}

TEST_F(EffectsLibraryTest, EveryCatalogueKindHasItsIconAndOtherKindsNone) {
    for (const EffectsGroup& group : effectsCatalogue())
        for (const LayerType type : group.effectTypes) EXPECT_TRUE(EffectsLibrary::icon(type)) << localizationKey(type);
    for (const LayerType type : {LayerType::parallaxEffect, LayerType::propertyNoiseEffect})
        EXPECT_TRUE(EffectsLibrary::icon(type)) << localizationKey(type);
    for (const LayerType type : {LayerType::placeholder, LayerType::video}) EXPECT_FALSE(EffectsLibrary::icon(type));
}

TEST_F(EffectsLibraryTest, APickedEffectGoesOnEverySelectedLayerInOneStep) {
    open();
    // The screen's layers panel shows its inspector's first tab: drawing layers are the targets.
    const std::optional<GUID> added =
        addLayer(editor(), AddLayerInDrawingAction{LayerType::pixel, {}, std::nullopt, 0, true});
    ASSERT_TRUE(added);
    const GUID target = *added;
    auto effects = std::make_shared<EffectsLibrary>();
    effects->editor = screen->editor;
    auto library = std::make_shared<LibraryViewController>();
    const auto attached = [&](const GUID& id) {
        const auto layer = clip().getLayer(id);
        return layer && layer->effects ? layer->effects->size() : size_t(0);
    };

    state().selectedDrawingLayer.reset();
    state().secondarySelectedDrawingLayers.clear();
    const size_t steps = history().undoStack().size();
    effects->didSelect(*library, effectHandle(LayerType::gaussianBlurEffect));
    EXPECT_EQ(history().undoStack().size(), steps) << "no selection: nothing";

    state().selectedDrawingLayer = target;
    effects->didSelect(*library, effectHandle(LayerType::video));
    EXPECT_EQ(history().undoStack().size(), steps) << "not an effect kind";

    const size_t before = attached(target);
    effects->didSelect(*library, effectHandle(LayerType::gaussianBlurEffect));
    EXPECT_EQ(attached(target), before + 1);
    EXPECT_EQ(history().undoStack().size(), steps + 1) << "one step";
    history().undo();
    EXPECT_EQ(attached(target), before);

    EXPECT_EQ(effects->getResourceTypeForSelection(*library), LibraryItemType::effect);
    EXPECT_FALSE(effects->allowsEditing(*library));
}

TEST_F(EffectsLibraryTest, ThePresenterNeedsAParentThatIsALibraryClient) {
    open();
    auto presenter = std::make_shared<EditorLibraryPresenter>(engine);
    LibraryPresenter::install(presenter);
    presentLibrary(editor(), LibraryPresentation{.effects = true});
    EXPECT_FALSE(presenter->presented()) << "the fixture's host is no client of the library";
    EXPECT_FALSE(screen->host->presentedViewController());
    LibraryPresenter::install(nullptr);
    presentLibrary(editor(), LibraryPresentation{});  // nothing installed: nothing happens
}

}  // namespace
}  // namespace pemlark
