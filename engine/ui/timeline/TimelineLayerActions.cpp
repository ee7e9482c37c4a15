/*
 * Builds the timeline's layer menu and its add-layer menu, and carries an import from the file
 * picker to the clip. The menu's entries are chosen from the layer, clip and selection as they are
 * when it is built, while the handlers hold the timeline weakly and look the editor up again when
 * they run. An import starts in presentDocumentPicker, which stores the kind asked for in
 * mPendingImportKind. The picker's delegate call then leads to importPickedDocuments, which takes
 * that kind back and starts the matching import. Its notes and error end up in
 * handleImportCompletion.
 */
#include "engine/ui/timeline/TimelineLayerActions.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/LibraryPresenter.hpp"
#include "engine/editor/commands/Clear.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/MarkerRecords.hpp"
#include "engine/editor/commands/Markers.hpp"
#include "engine/editor/commands/Merge.hpp"
#include "engine/editor/commands/MergeRecords.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/commands/Rasterize.hpp"
#include "engine/editor/commands/RasterizeRecords.hpp"
#include "engine/editor/commands/SymbolRecords.hpp"
#include "engine/editor/commands/Symbols.hpp"
#include "engine/editor/commands/TimelineLayers.hpp"
#include "engine/editor/commands/TimelineSelection.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasFit.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/io/import/ImportEngine.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/audio/AudioRecordingViewController.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayerMaskActions.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "engine/ui/timeline/TimelineLayerColumn.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/ui/window/DocumentPicker.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark {
namespace {

using Action = ActionsPopover::Action;

std::shared_ptr<ActionsPopover> makeLayerMenu(double width, std::string accessibilityId) {
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.actionHeight = theme::MENU_ACTION_HEIGHT;
    menu->options.width = width;
    menu->options.tintColor = theme::colors().foreground.withAlphaComponent(0.8);
    menu->options.accessibilityId = std::move(accessibilityId);
    return menu;
}

// Audio is not a layer type of its own here: it is a standard layer with a flag set. Code that
// tests only the type therefore can't tell sound from drawings. Other layer types give false.
bool isTimelineAudioLayer(const BaseLayer& layer) {
    const auto* standard = layerAs<StandardAnimationLayer>(&layer);
    return standard && standard->isAudioLayer;
}

// The union of the main selected layer and the secondary ones. As a set it holds a layer found in
// both just once, and it is empty when nothing is selected.
std::unordered_set<GUID> layerSelectionSet(const ProjectEditState& s) {
    std::unordered_set<GUID> out = s.secondarySelectedAnimationLayers;
    if (s.selectedAnimationLayer) out.insert(*s.selectedAnimationLayer);
    return out;
}

// The layer's siblings, bottom first, in a tree of the clip's layers that lists every group's
// children.
std::vector<GUID> layerSiblingsOf(const std::shared_ptr<AnimationEditor>& editor, const GUID& id) {
    // The hierarchy gets a new state object of its own, so working out the siblings neither reads
    // nor changes the state behind the visible layer column.
    FlattenedHierarchy hierarchy(std::make_shared<AnimationLayerVisualHierarchyResolver>(editor),
                                 std::make_shared<FlattenedHierarchyState>(), FlattenedHierarchy::Order::bottomToTop, true);
    hierarchy.refresh();
    // A layer without a parent sits at the top level, so its siblings are the root layers. The
    // list includes the layer itself, which the merge entry depends on to find the one below it.
    const std::optional<GUID> parent = hierarchy.getParentNode(id);
    return parent ? hierarchy.hierarchy().getChildren(*parent) : hierarchy.hierarchy().getRootIds();
}

}  // namespace

// Collects the entries in groups, and a group left empty adds nothing to the menu. The row's own
// layer decides entries such as lock, onion skin, alpha and fill reference, while symbol,
// rasterize and merge depend on the selected layer, which may be another one. Returns null without
// an editor or when the clip lacks the layer. The cell may be null, since it is only held weakly.
std::shared_ptr<ActionsPopover> TimelineLayerActions::makeLayerActions(const GUID& layerId,
                                                                         const std::shared_ptr<LayerCell>& cell) {
    // A missing editor also gives a null layer, so the one check below covers both and e can be
    // dereferenced from there on.
    const auto e = mScreen.editor();
    const auto layer = e ? e->currentClip()->layers[layerId] : nullptr;
    if (!layer) return nullptr;
    AnimationClip& clip = *e->currentClip();
    const ProjectEditState& state = e->editState();
    // The handlers outlive this call, so they capture weak references. A strong one would let an
    // open menu keep the timeline or a row's cell alive.
    const std::weak_ptr<TimelineViewController> weakSelf = mScreen.self();
    const std::weak_ptr<LayerCell> weakCell = cell;
    const std::weak_ptr<LayersView> weakList = mScreen.views().layerColumn;
    const LayerType type = layer->type();
    // This raw pointer is for building the menu only. Handlers must not capture it, as the layer
    // can be gone by the time they run; they take ids, copied flags or a weak pointer instead.
    const auto* standard = layerAs<StandardAnimationLayer>(layer.get());
    const bool audio = isTimelineAudioLayer(*layer);
    // True for a standard layer that isn't audio. It gates the entries that make no sense for
    // sound: onion skin, alpha lock, fill reference and masks.
    const bool drawingSequence = standard && !audio;
    const std::vector<GUID> siblings = layerSiblingsOf(e, layerId);
    // The body with the live controller and editor.
    const auto run = [weakSelf](std::function<void(TimelineViewController&, AnimationEditor&)> body) {
        // Wraps a body into a handler without arguments. The body runs only if both the timeline
        // and its editor still exist, so bodies can use their two references without checks.
        return [weakSelf, body = std::move(body)] {
            const auto t = weakSelf.lock();
            const auto ed = t ? t->editor() : nullptr;
            if (ed) body(*t, *ed);
        };
    };
    // Both the cell and the list are looked up at the time of the call, and if either is gone the
    // refresh is skipped. The model change made before it stands regardless.
    const auto refreshCell = [weakCell, weakList] {
        const auto c = weakCell.lock();
        const auto l = weakList.lock();
        if (c && l) l->refreshCell(*c);
    };
    auto menu = makeLayerMenu(230, "timeline/layer/actions");

    std::vector<Action> g1;
    // The row's cell while it still shows the layer: a cell pooled and reused since shows another.
    g1.push_back({"editor.rename", Icon::actions_rename.image(), [weakCell, layerId] {
                      if (const auto c = weakCell.lock(); c && c->id == layerId && c->nameLabel()) c->editName();
                  }});
    // The state is read once, so the title, the icon and the effect agree. With a locked row the
    // entry says unlock and passes false for the whole selection, even if some of those layers
    // were already unlocked.
    const bool locked = layer->locked;
    g1.push_back({locked ? "layer.action.unlock" : "layer.action.lock",
                  (locked ? Icon::layer_controls_lock_closed : Icon::layer_controls_lock_open).image(),
                  run([locked, refreshCell](TimelineViewController&, AnimationEditor& a) {
                      // The selection is read when the entry is chosen, not when the menu was
                      // built.
                      changeLayerLock(a, ChangeLayerLockAction{layerSelectionSet(a.editState()), !locked});
                      refreshCell();
                  })});
    if (drawingSequence) {
        // The value shown in the title is captured and handed to the toggle, so the entry acts on
        // the state the user saw.
        const bool onion = standard->onionSkinEnabled;
        g1.push_back({onion ? "layer.action.disable_onion_skin" : "layer.action.enable_onion_skin",
                      Icon::layer_controls_onion_skin.image(),
                      run([layerId, onion, refreshCell](TimelineViewController&, AnimationEditor& a) {
                          toggleStandardLayerFlag(a, layerId, &StandardAnimationLayer::onionSkinEnabled, onion,
                                                  "action.layer_toggle_onion_skin", "onionSkinEnabled");
                          refreshCell();
                          a.editor()->setNeedsRefresh(RefreshFlags::modifyLayerProperty);
                          // The editor may have no canvas, in which case only the refresh flag
                          // above is set.
                          if (const auto& canvas = a.editor()->canvas()) canvas->setNeedsRender(std::nullopt, true, true);
                      })});
    }
    // Camera and background layers can't be copied from here, and the duplicate entry below leaves
    // out the same two types.
    if (type != LayerType::camera && type != LayerType::background)
        g1.push_back({"editor.copy", Icon::actions_copy.image(), run([layerId](TimelineViewController&, AnimationEditor& a) {
                          // Starts from the secondary selection and adds the row's own layer, so
                          // the row is copied even if it is not selected. For row A with B as a
                          // secondary layer the ids are A and B; if A is already in the set, the
                          // insert changes nothing.
                          std::unordered_set<GUID> ids = a.editState().secondarySelectedAnimationLayers;
                          ids.insert(layerId);
                          copyAnimationLayers(a, ids);
                      })});
    // Asked while the menu is built, so the entry is absent, not disabled, when there is nothing
    // suitable to paste.
    if (canPasteAnimationLayers(*e))
        g1.push_back({"editor.paste_above", Icon::actions_paste.image(),
                      run([](TimelineViewController&, AnimationEditor& a) { pasteAnimationLayers(a, false); })});
    if (type != LayerType::camera && type != LayerType::background)
        g1.push_back({"editor.duplicate", Icon::actions_duplicate.image(), run([](TimelineViewController&, AnimationEditor& a) {
                          duplicateLayer(a, DuplicateLayerAction{layerSelectionSet(a.editState())});
                      })});
    // Focusing needs bounds to bring into view. Audio and background layers are left out, but a
    // camera keeps the entry.
    if (type != LayerType::background && !audio)
        g1.push_back({"editor.focus", Icon::tool_controls_pivot.image(), run([layerId](TimelineViewController&, AnimationEditor& a) {
                          // The layer is fetched again by id because it may have been deleted, or
                          // another clip opened, since the menu was built.
                          const auto l = a.currentClip()->layers[layerId];
                          if (!l || !a.project()) return;
                          BoundsQueryContext context(*a.currentClip(), a.currentRenderData(), a.project()->id());
                          context.parentClipIds = {a.currentClip()->id()};
                          // The context stores only a raw pointer to the resources. This local has
                          // to stay in scope until the bounds are calculated, or that pointer
                          // could dangle.
                          const auto resources = a.projectResources();
                          context.projectResources = resources.get();
                          context.services = &a.renderDataServices();
                          // A layer that yields no bounds leaves the canvas view where it is.
                          if (const auto bounds = l->calculateBoundsInWorldSpace(context, std::nullopt))
                              bringIntoView(*a.editor(), *bounds, true, true);
                      })});
    menu->addGroupIfNotEmpty(std::move(g1));

    std::vector<Action> g2;
    if (drawingSequence) {
        const bool alpha = standard->alphaLock;
        g2.push_back({alpha ? "layer.action.unlock_alpha" : "layer.action.lock_alpha", Icon::actions_lock_alpha.image(),
                      run([layerId, alpha, refreshCell](TimelineViewController&, AnimationEditor& a) {
                          toggleStandardLayerFlag(a, layerId, &StandardAnimationLayer::alphaLock, alpha,
                                                  "action.layer_toggle_alpha_lock", "alphaLock");
                          refreshCell();
                      })});
    }
    if (drawingSequence || type == LayerType::group) {
        // Holds the layer object weakly instead of looking its id up in the clip, so the entry
        // does nothing once that object has been freed.
        const std::weak_ptr<BaseLayer> weakLayer = layer;
        g2.push_back({layer->fillReference ? "editor.remove_fill_reference" : "editor.set_fill_reference", Icon::tools_fill.image(),
                      run([weakLayer](TimelineViewController&, AnimationEditor& a) {
                          if (const auto l = weakLayer.lock()) setFillReference(a, ChangeFillReferenceAction{l->id()});
                      })});
    }
    menu->addGroupIfNotEmpty(std::move(g2));

    // The selected layer's entries.
    const std::optional<GUID> selected = state.selectedAnimationLayer;
    // Null when nothing is selected or when the clip lacks the selected id. Rasterize and merge
    // need the layer itself and are left out then.
    const auto selectedLayer = selected ? clip.layers[*selected] : nullptr;
    if (selected && !(selectedLayer && selectedLayer->type() == LayerType::background))
        menu->addGroupIfNotEmpty({{"layer.action.create_symbol", Icon::layers_symbol.image(),
                                   run([](TimelineViewController&, AnimationEditor& a) {
                                       if (!a.editState().selectedAnimationLayer) return;
                                       createSymbolFromLayers(
                                           a, std::make_shared<CreateSymbolFromLayersAction>(layerSelectionSet(a.editState())));
                                   })}});
    std::vector<Action> g4;
    if (selectedLayer) {
        const LayerType st = selectedLayer->type();
        // Audio needs its own test here, as its type is the standard one and would pass the
        // comparisons.
        if (st != LayerType::camera && st != LayerType::transform && st != LayerType::background && !isTimelineAudioLayer(*selectedLayer))
            g4.push_back({"layer.action.rasterize", Icon::actions_rasterize.image(), run([](TimelineViewController&, AnimationEditor& a) {
                              rasterizeAnimationLayersWithProgressScreen(a, RasterizeAnimationLayersAction{layerSelectionSet(a.editState())});
                          })});
        // The siblings are those of the row's layer, so merging is offered only if the selected
        // layer shares its parent. The list runs bottom first, which makes the previous element
        // the layer below: in A, B, C with B selected the pair is B and A. With A selected there
        // is nothing below, and the test against begin must come before std::prev.
        const auto at = std::find(siblings.begin(), siblings.end(), *selected);
        if (at != siblings.end() && at != siblings.begin() && canMergeAnimationLayers(*e, *selected, *std::prev(at))) {
            // The pair is fixed now and captured by value, so a later change of selection can't
            // alter which two layers are merged.
            const MergeAnimationLayers merge{*selected, *std::prev(at)};
            g4.push_back({"layer.action.merge_down", Icon::actions_merge_down.image(),
                          run([merge](TimelineViewController&, AnimationEditor& a) { mergeAnimationLayersWithProgressScreen(a, merge); })});
        }
    }
    menu->addGroupIfNotEmpty(std::move(g4));

    if (type == LayerType::group || drawingSequence)
        menu->addGroupIfNotEmpty(mScreen.layerColumn().maskActions(*layer, mScreen.layerHierarchy().get(), *e->editor()).actions);

    // An entry with an empty set counts as nothing hidden, so finding the layer in the map is not
    // enough.
    if (const auto it = state.hiddenChannelsOrGroupsPerAnimationLayer.find(layerId);
        it != state.hiddenChannelsOrGroupsPerAnimationLayer.end() && !it->second.empty())
        menu->addGroupIfNotEmpty({{"layer.action.show_all_properties", Icon::layer_controls_show_all_properties.image(),
                                   run([layerId](TimelineViewController&, AnimationEditor& a) { showAllProperties(a, layerId); })}});

    // The row's type decides whether these two show, but both act on the selection as it is when
    // they are chosen.
    if (type != LayerType::background)
        menu->addGroupIfNotEmpty({
            {"layer.action.clear", Icon::actions_clear.image(),
             run([](TimelineViewController&, AnimationEditor& a) { clearSelectedAnimationLayers(a); })},
            {"editor.delete", Icon::layer_controls_delete.image(),
             run([](TimelineViewController&, AnimationEditor& a) { deleteLayer(a, DeleteLayerAction{layerSelectionSet(a.editState())}); })},
        });
    return menu;
}

// Does nothing if no menu could be built or there is no cell to point at.
void TimelineLayerActions::showLayerActions(const GUID& layerId, const std::shared_ptr<LayerCell>& cell) {
    const auto menu = makeLayerActions(layerId, cell);
    if (!menu || !cell) return;
    // The popover points at the top 50 points of the cell, however tall it is. For a cell 110 high
    // the anchor is still the strip from 0 to 50.
    const graphics::Rect b = cell->bounds();
    (void)pemlark::present(mScreen, menu, cell, graphics::Rect{b.origin, {b.size.width, 50}}, {PopoverArrowDirection::left}, true);
}

// Builds and returns the menu but doesn't present it; that is left to the caller. Returns null
// without an editor or a selected layer, because new layers are placed relative to the selection.
std::shared_ptr<ActionsPopover> TimelineLayerActions::showAddActions() {
    const auto e = mScreen.editor();
    const std::optional<GUID> selected = e ? e->editState().selectedAnimationLayer : std::nullopt;
    if (!selected) return nullptr;
    // Copied so that the new layer goes next to the layer that was selected when the menu was
    // built, even if the selection changes while it is open.
    const GUID s0 = *selected;
    const std::weak_ptr<TimelineViewController> weakSelf = mScreen.self();
    auto menu = makeLayerMenu(220, "timeline/addActionsPopover");
    const auto w = mScreen.view()->window();
    // A view that is not in a window falls back on its own insets.
    ui::EdgeInsets insets = w ? w->safeAreaInsets() : mScreen.view()->safeAreaInsets();
    // Caps the bottom inset at 20 points, so 34 becomes 20 while 0 stays 0. The other three sides
    // are unchanged.
    insets.bottom = std::min(insets.bottom, 20.0);
    menu->options.parentSafeAreaOverride = insets;
    // Makes a handler that adds a layer of the given type. The layer hierarchy is read from the
    // timeline when the handler runs, so it reflects the rows at that time.
    const auto add = [weakSelf, s0](LayerType type) {
        return [weakSelf, s0, type] {
            const auto t = weakSelf.lock();
            if (const auto e = t ? t->editor() : nullptr) addLayerNextToSelection(*e, t->layerHierarchy().get(), type, s0);
        };
    };
    // Like add, but for entries that continue in this class. The object is reached again through
    // the timeline, so no handler captures this, which could be gone by then.
    const auto with = [weakSelf](std::function<void(TimelineLayerActions&)> body) {
        return [weakSelf, body = std::move(body)] {
            if (const auto t = weakSelf.lock(); t && t->editor()) body(t->layerActions());
        };
    };
    std::vector<Action> g1;
    // A clip has a single camera slot, so the entry is offered only while it is empty.
    if (!e->currentClip()->data.cameraLayer) g1.push_back({"layer.camera.short", Icon::layers_camera.image(), add(LayerType::camera)});
    g1.push_back({"layer.transform", Icon::features_transform_hierarchy.image(), add(LayerType::transform)});
    g1.push_back({"layer.group.short", Icon::layer_controls_folder_38.image(), add(LayerType::group)});
    g1.push_back({"layer", Icon::features_layers.image(), add(LayerType::standard)});
    menu->addGroupIfNotEmpty(std::move(g1));
    menu->addGroupIfNotEmpty({
        {"layer.semantic_name.audio", Icon::features_audio.image(), with([](TimelineLayerActions& t) { t.showAddAudioChoices(); })},
        {"layer.semantic_name.video", Icon::features_video.image(),
         with([](TimelineLayerActions& t) { t.presentDocumentPicker(FileImportTypeId::video); })},
        {"layer.semantic_name.image", Icon::features_image.image(), with([](TimelineLayerActions& t) { t.showAddImageChoices(); })},
        {"export.tab.image_sequence", Icon::features_image_sequence.image(),
         with([](TimelineLayerActions& t) { t.presentDocumentPicker(FileImportTypeId::imageSequence); })},
    });
    return menu;
}

// Offers three sources: a new recording, the file picker or the library. Each button locks the
// timeline again when pressed and does nothing if it has gone.
void TimelineLayerActions::showAddAudioChoices() {
    const std::weak_ptr<TimelineViewController> weakSelf = mScreen.self();
    (void)Alert::choice(
        localized("alert.add_audio.title"), "", mScreen,
        {{localized("alert.add_audio.record"),
          [weakSelf] {
              const auto t = weakSelf.lock();
              const auto e = t ? t->editor() : nullptr;
              // The recorder is presented from the editor's own view controller, not from the
              // timeline panel. Without that controller nothing is shown.
              const auto& screen = e ? e->editor()->viewController() : nullptr;
              if (!screen) return;
              auto recording = std::make_shared<AudioRecordingViewController>();
              recording->editor = e;
              recording->modalPresentationStyle = ui::ModalPresentationStyle::formSheet;
              // There may be no sheet controller, and then the corner radius is simply not set.
              if (auto* sheet = recording->sheetPresentationController()) sheet->preferredCornerRadius = 10;
              screen->present(recording, true);
          }},
         {localized("library.import_from_files"),
          [weakSelf] {
              if (const auto t = weakSelf.lock()) t->layerActions().presentDocumentPicker(FileImportTypeId::audio);
          }},
         {localized("library.import_from_photos"), [weakSelf] {
              const auto t = weakSelf.lock();
              const auto e = t ? t->editor() : nullptr;
              if (e) presentLibrary(*e, LibraryPresentation{true, true});
          }}});
}

// The still image counterpart of the audio choices, without recording. Files go through the picker
// and so through the pending import kind; the library path doesn't touch it.
void TimelineLayerActions::showAddImageChoices() {
    const std::weak_ptr<TimelineViewController> weakSelf = mScreen.self();
    (void)Alert::choice(localized("alert.import_image.title"), "", mScreen,
                        {{localized("library.import_from_photos"),
                          [weakSelf] {
                              const auto t = weakSelf.lock();
                              const auto e = t ? t->editor() : nullptr;
                              if (e) presentLibrary(*e, LibraryPresentation{true, false});
                          }},
                         {localized("library.import_from_files"), [weakSelf] {
                              if (const auto t = weakSelf.lock()) t->layerActions().presentDocumentPicker(FileImportTypeId::image);
                          }}});
}

void TimelineLayerActions::presentDocumentPicker(FileImportTypeId kind) {
    // Must be set before the picker is shown: the delegate call brings only paths, so this is the
    // one record of what they were picked for. A new request replaces an earlier one.
    mPendingImportKind = kind;
    std::vector<std::string> types;
    // Audio also accepts audiovisual files, so that a video can be picked for its sound. The
    // default case serves both single images and image sequences, which take the same content
    // type.
    switch (kind) {
        case FileImportTypeId::audio: types = {"public.audio", "public.audiovisual-content"}; break;
        case FileImportTypeId::video: types = {"public.audiovisual-content"}; break;
        default: types = {"public.image"}; break;
    }
    // The second argument is false only for an image sequence, which is also the only kind that
    // allows several files. The two settings go with the separate sequence branch in
    // importPickedDocuments.
    auto picker = ui::DocumentPickerViewController::forOpening(std::move(types), kind != FileImportTypeId::imageSequence);
    picker->allowsMultipleSelection = kind == FileImportTypeId::imageSequence;
    // The delegate is a weak reference to this object, so it must be owned by a shared_ptr when
    // this runs. Otherwise weak_from_this gives an empty pointer and no pick would arrive.
    picker->setDelegate(weak_from_this());
    mScreen.present(picker, true);
}

void TimelineLayerActions::documentPickerDidPickDocuments(ui::DocumentPickerViewController&,
                                                            const std::vector<std::filesystem::path>& urls) {
    importPickedDocuments(urls);
}

// Consumes the pending kind and starts one of two imports. Both finish through callbacks that hold
// the timeline weakly, so closing it during an import only drops the report of notes and errors.
void TimelineLayerActions::importPickedDocuments(const std::vector<std::filesystem::path>& urls) {
    const auto e = mScreen.editor();
    if (!e) return ui::removePickedCopies(urls);
    const FileImportTypeId kind = mPendingImportKind;
    // Cleared before the empty check, so each request is used up by one delivery, even an empty
    // one. A second delivery without a new request finds unknown and imports nothing.
    mPendingImportKind = FileImportTypeId::unknown;
    if (urls.empty()) return;
    const std::weak_ptr<TimelineViewController> weakSelf = mScreen.self();
    // A sequence is picked in place, the other kinds as copies.
    if (kind == FileImportTypeId::imageSequence) {
        Import::importImageSequenceWithLoadingScreen(
            urls, e, mScreen.self(), nullptr, [weakSelf](std::optional<ImportResult> result, std::optional<Error> error) {
                // A failed import may come without a result; it is then reported with an empty
                // list of notes and its error.
                if (const auto t = weakSelf.lock())
                    t->layerActions().handleImportCompletion(result ? result->notes : std::vector<ImportNote>{}, error);
            });
        return;
    }
    if (kind == FileImportTypeId::unknown) return ui::removePickedCopies(urls);
    ImportOptions options;
    // The audio picker lets videos through, and this flag has them imported as sound. For a video
    // or image request it stays false.
    options.importVideosAsAudioFiles = kind == FileImportTypeId::audio;
    options.addToCurrentClip = true;
    // Only the first path is imported, in line with the picker allowing a single file for these
    // kinds. The full list is captured so that the callback can remove every copy.
    Import::importFiles({urls.front()}, std::shared_ptr<ImportEngine>(mScreen.screensEngine()), e, mScreen.self(), nullptr, options, [weakSelf, urls](std::vector<AssetImportResult> results) {
        // The copies must last until the import has finished, so they are removed here and not
        // after the call. This comes before the timeline is checked, so they are cleaned up even
        // if it has closed.
        ui::removePickedCopies(urls);
        const auto t = weakSelf.lock();
        // The checks for an empty list guard the calls to front() below.
        if (!t || results.empty()) return;
        t->layerActions().handleImportCompletion(results.front().notes.value_or(std::vector<ImportNote>{}), results.front().error);
    });
}

// Notes and error are independent: an import can bring both, and the notes are handled first. The
// notes are passed on even when the list is empty.
void TimelineLayerActions::handleImportCompletion(const std::vector<ImportNote>& notes, std::optional<Error> error) {
    Import::handleImportNotes(notes, &mScreen);
    if (error) Import::handleImportError(*error, &mScreen);
}

}  // namespace pemlark
