/*
 * Connects the library screen to the animation editor for picking effects, and opens that screen
 * for both effects and project resources. The presenter finds the screen's client, configures a
 * new library, then pushes it onto an inspector's navigation or presents it over the editor's
 * parent. For effects it makes a client of its own, which works out the target layers from the
 * project's edit state, once for the kinds to offer and again when an effect is picked. Editor and
 * engine are held weakly and locked for each call, so a call that comes after they are gone does
 * nothing.
 */
#include "engine/ui/library/EffectsLibrary.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Effects.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/navigation/NavigationController.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/library/LibraryClientProvider.hpp"

#include <algorithm>

namespace pemlark {

std::shared_ptr<const ui::Image> EffectsLibrary::icon(LayerType type) {
    const Icon* icon = nullptr;
    switch (type) {
        case LayerType::gaussianBlurEffect: icon = &Icon::effects_blur; break;
        case LayerType::dropShadowEffect: icon = &Icon::effects_drop_shadow; break;
        case LayerType::pixelateEffect: icon = &Icon::layers_pixel; break;
        case LayerType::chromaKeyEffect: icon = &Icon::effects_chroma_key; break;
        case LayerType::adjustmentsEffect: icon = &Icon::features_properties; break;
        case LayerType::sharpnessEffect: icon = &Icon::effects_sharpness; break;
        case LayerType::halftoneEffect: icon = &Icon::effects_halftone; break;
        case LayerType::propertyNoiseEffect: icon = &Icon::general_audio; break;
        case LayerType::perspectiveEffect: icon = &Icon::effects_perspective; break;
        case LayerType::boneEffect: icon = &Icon::tools_bone; break;
        case LayerType::meshEffect: icon = &Icon::effects_mesh; break;
        case LayerType::warpEffect: icon = &Icon::effects_warp; break;
        case LayerType::orientAlongMotionPathEffect: icon = &Icon::effects_orient_along_motion_path; break;
        case LayerType::spinEffect: icon = &Icon::effects_spin; break;
        case LayerType::parallaxEffect: icon = &Icon::layers_camera; break;
        case LayerType::strokeEffect: icon = &Icon::effects_stroke; break;
        default: break;
    }
    return icon ? icon->image() : nullptr;
}

// Lists the primary selection first, then the secondary ones not listed yet: primary B with
// secondaries A and B gives B, A. Without the check for duplicates a layer in both selections
// would get the effect twice. The ids are not looked up here, so callers must expect some that the
// current clip does not hold.
std::vector<GUID> EffectsLibrary::targets(const AnimationEditor& editor) {
    std::vector<GUID> ids;
    if (!editor.project()) return ids;
    const ProjectEditState& state = editor.project()->editState();
    const bool drawingLayers = editor.editor() && editor.editor()->viewController() &&
                               editor.editor()->viewController()->effectsTargetDrawingLayers();
    const std::optional<GUID>& primary = drawingLayers ? state.selectedDrawingLayer : state.selectedAnimationLayer;
    if (primary) ids.push_back(*primary);
    for (const GUID& id : drawingLayers ? state.secondarySelectedDrawingLayers : state.secondarySelectedAnimationLayers)
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    return ids;
}

// Ids without a layer in the current clip add nothing. The set is empty when no layer is found,
// which is still different from the nullopt that presentLibrary passes for a library without
// effects.
std::unordered_set<LayerType> EffectsLibrary::targetKinds(const AnimationEditor& editor) {
    std::unordered_set<LayerType> kinds;
    if (!editor.currentClip()) return kinds;
    for (const GUID& id : targets(editor))
        if (const std::shared_ptr<BaseLayer> layer = editor.currentClip()->getLayer(id)) kinds.insert(layer->type());
    return kinds;
}

std::optional<std::string> EffectsLibrary::getTitle(LibraryViewController&) { return localized("effects"); }

std::shared_ptr<AnimationEditor> EffectsLibrary::getEditor(LibraryViewController&) { return editor.lock(); }

std::shared_ptr<ui::ViewController> EffectsLibrary::getViewController() {
    const auto e = editor.lock();
    return e && e->editor() ? std::static_pointer_cast<ui::ViewController>(e->editor()->viewController()) : nullptr;
}

bool EffectsLibrary::allowsEditing(LibraryViewController&) { return false; }

// Together with the null project given to inject, this selects effects mode.
std::optional<int64_t> EffectsLibrary::getResourceTypeForSelection(LibraryViewController&) {
    return LibraryItemType::effect;
}

void EffectsLibrary::exportItems(LibraryViewController&, const std::vector<LibraryResourceHandle>&,
                                 const std::vector<GUID>&) {}

void EffectsLibrary::didSelect(LibraryViewController& library, const LibraryResourceHandle& resource) {
    // Depends on the order of the LayerType enumeration: a kind up to and including video is
    // turned away even if isEffect accepts it.
    if (!resource.effectType || !isEffect(*resource.effectType) || *resource.effectType <= LayerType::video) return;
    const auto e = editor.lock();
    const std::shared_ptr<HistoryManager> history = e ? e->history() : nullptr;
    if (!e || !history || !e->currentClip()) return;
    // Read again at the moment of the pick, so the effect goes to the layers selected now, not to
    // those selected when the library opened. Returning on an empty list before beginEdits avoids
    // opening a step with nothing to add.
    const std::vector<GUID> ids = targets(*e);
    if (ids.empty()) return;
    // Every return lies above this line, so beginEdits is always matched by the endEdits below,
    // and the additions to several layers undo together.
    history->beginEdits();
    for (const GUID& id : ids)
        if (const std::shared_ptr<BaseLayer> layer = e->currentClip()->getLayer(id))
            (void)addEffect(*e, *resource.effectType, *layer);
    // Only a library pushed onto a navigation controller is closed here; one presented as a sheet
    // or full screen has no such parent and stays open for another pick.
    if (const auto navigation = std::dynamic_pointer_cast<NavigationController>(library.parent()))
        navigation->popViewController(true);
    history->endEdits();
}

void EffectsLibrary::libraryDidDisappear(LibraryViewController&) {}

void EditorLibraryPresenter::presentLibrary(AnimationEditor& editor, const LibraryPresentation& presentation) {
    const std::shared_ptr<ui::ViewController> parent = editor.parentViewController();
    const auto provider = std::dynamic_pointer_cast<LibraryClientProvider>(parent);
    const std::shared_ptr<LibraryViewControllerDelegate> client = provider ? provider->libraryClient() : nullptr;
    const auto engine = mEngine.lock();
    // All three are needed before anything is changed, so a refused call leaves mPresented and the
    // current effects client as they were.
    if (!parent || !client || !engine) return;

    std::optional<std::unordered_set<LayerType>> kinds;
    std::shared_ptr<LibraryViewControllerDelegate> delegate = client;
    if (presentation.effects) {
        kinds = EffectsLibrary::targetKinds(editor);
        // The member keeps the client alive after this call, until the next effects presentation
        // replaces it. The client holds the editor weakly and so does not prolong its life.
        mEffectsLibrary = std::make_shared<EffectsLibrary>();
        mEffectsLibrary->editor = std::static_pointer_cast<AnimationEditor>(editor.shared_from_this());
        delegate = mEffectsLibrary;
    }
    auto library = std::make_shared<LibraryViewController>();
    // Effects get no project, because an injected project would force clip mode over the
    // delegate's selection type.
    library->inject(presentation.effects ? nullptr : editor.project(), engine, std::nullopt, std::nullopt, kinds,
                    presentation.inspectorHost != nullptr, std::nullopt, delegate);
    LibraryViewController::Options options;
    options.immediateImportFromPhotos = presentation.immediateImportFromPhotos;
    options.importVideosAsAudioFiles = presentation.importVideosAsAudioFiles;
    if (presentation.inspectorHost && presentation.effects) options.cellLayoutMode = LibraryCell::CellLayoutMode::list;
    library->setOptions(options);
    // A weak reference: the screen's owner decides how long it lives, and presented() gives null
    // afterwards.
    mPresented = library;

    // The host may be the navigation controller itself or a screen directly inside one. If it is
    // neither, nothing is shown; the call does not fall back to presenting over the parent.
    if (const auto host = presentation.inspectorHost) {
        auto navigation = std::dynamic_pointer_cast<NavigationController>(host);
        if (!navigation) navigation = std::dynamic_pointer_cast<NavigationController>(host->parent());
        if (navigation) navigation->pushViewController(library, true);
        return;
    }
    // A compact width leaves no room for a sheet, so the library covers the screen; otherwise it
    // is a form sheet with rounded corners.
    if (parent->horizontalSizeClass() == ui::UserInterfaceSizeClass::compact) {
        library->modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
    } else {
        library->modalPresentationStyle = ui::ModalPresentationStyle::formSheet;
        if (auto* sheet = library->sheetPresentationController()) sheet->preferredCornerRadius = 10;
    }
    library->setPreferredContentSize({800, 700});
    parent->presentAfterDismissingPresented(library);
}

}  // namespace pemlark
