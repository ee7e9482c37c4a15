/*
 * Fills a page with the layers a bone effect reaches and lets a tap add a layer to the selected
 * bone's bound set or take it out. The resolver reads the current clip and the bone tool to supply
 * the tree, and reloadData puts a new resolver in place, derives the bind sets, updates the list
 * and keeps the tool's binding context in step. Taps go through select to toggleBinding, which
 * hands an edited copy of the bones to recordBones, and then back to reloadData. The views are
 * built in viewDidLoad and filled at the first layout. The subviews are held weakly, since the
 * root view owns them.
 */
#include "engine/ui/panels/BoneBindingsListViewController.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/effects/BoneEffect+Properties.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/navigation/NavigationController.hpp"
#include "engine/tools/bone/BoneToolForPanels.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "engine/ui/panels/BonePanelList.hpp"
#include "engine/ui/panels/LayerPanelsHost.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

namespace pemlark {
namespace {

// The panel's title; the bone's name under it, the instructions shown when no bone is picked, and the reset
// button centred on the title's row.
constexpr double BINDINGS_TITLE_HEIGHT = 20;
constexpr double BINDINGS_BONE_TOP = 12;
constexpr double BINDINGS_BONE_HEIGHT = 24;
// Measured from the title's bottom, as is BINDINGS_BONE_TOP. The bone's name spans 12 to 36 below
// the title and the instructions 14 to 134, so the two overlap; reloadData empties the name
// whenever it shows the instructions.
constexpr double BINDINGS_INSTRUCTIONS_TOP = 14;
constexpr double BINDINGS_INSTRUCTIONS_HEIGHT = 120;
constexpr double BINDINGS_RESET_WIDTH = 120;
constexpr double BINDINGS_RESET_CENTER_Y = 26;

// Null when the editor is null or has no Editor, so callers must check the result before asking
// for a bone or a mode.
std::shared_ptr<BoneToolForPanels> boneToolOfScreen(const AnimationEditor* editor) {
    const auto host = editor ? editor->editor() : nullptr;
    return host ? boneToolOf(*host) : nullptr;
}

// The index comes from the tool and the bones from the effect, so it is checked against this
// effect before anything indexes with it. With three bones, 0 to 2 pass, while -1 and 3 give
// nullopt.
std::optional<int64_t> boneWithin(const BoneToolForPanels* tool, const BoneEffect& effect) {
    if (!tool) return std::nullopt;
    const int64_t i = tool->selectedBoneIndex();
    if (i < 0 || i >= int64_t(effect.bones.size())) return std::nullopt;
    return i;
}

}  // namespace

// --- The tree --------------------------------------------------------------------------------

std::vector<GUID> BoneBindingsLayerHierarchyResolver::getRootIds() const {
    // Without a valid bone there is no root, which leaves the whole tree empty while the
    // instructions show. mEffect is dereferenced unchecked: the resolver must be built with a
    // non-null effect, as reloadData does.
    const auto e = mEditor.lock();
    if (!e || !boneWithin(boneToolOfScreen(e.get()).get(), *mEffect) || !mEffect->effectTargetId) return {};
    return {*mEffect->effectTargetId};
}

// Anything but a group or a frame-by-frame layer is a leaf. The scan relies on the drawings being
// in order of start: the first one that starts after the current frame ends the search. With
// drawings on frames 0–4 and 8–10, frame 4 shows the first one's layers because the end is
// inclusive, and frame 6, in the gap, shows none.
std::vector<GUID> BoneBindingsLayerHierarchyResolver::getChildren(const GUID& id) const {
    const auto e = mEditor.lock();
    if (!e) return {};
    const AnimationClip& clip = *e->currentClip();
    const auto layer = clip.layers[id];
    if (const auto group = layerAs<GroupLayer>(layer)) return group->children;
    if (const auto timeline = layerAs<StandardAnimationLayer>(layer)) {
        const int64_t frame = e->project()->editState().currentFrame;
        for (const GUID& drawingId : timeline->drawings) {
            const auto drawing = clip.getDrawing(drawingId);
            if (!drawing) continue;
            if (drawing->start > frame) return {};
            if (drawing->end >= frame) return drawing->layers;
        }
    }
    return {};
}

// The folded state lives in the panel because the resolver is replaced on reload. The panel is
// held weakly, since it keeps the tree this resolver is given to; once the panel is gone, groups
// read as expanded.
bool BoneBindingsLayerHierarchyResolver::isCollapsed(const GUID& id) const {
    const auto panel = mPanel.lock();
    return panel && panel->isGroupCollapsed(id);
}

// --- The page --------------------------------------------------------------------------------

BoneBindingsListViewController::BoneBindingsListViewController() : mHierarchy(std::make_shared<FlattenedHierarchy>(
    nullptr, nullptr, FlattenedHierarchy::Order::bottomToTop, false)) {}

BoneBindingsListViewController::~BoneBindingsListViewController() = default;

// A group that setCollapsed has not touched has no entry and counts as expanded.
bool BoneBindingsListViewController::isGroupCollapsed(const GUID& id) const {
    const auto it = mGroupIsCollapsed.find(id);
    return it != mGroupIsCollapsed.end() && it->second;
}

// Looked up by id in the current clip on each call instead of being kept, so callers work on the
// effect that the clip holds at that moment.
std::shared_ptr<BoneEffect> BoneBindingsListViewController::boneEffect() const {
    const auto e = editor.lock();
    if (!e || !boneEffectId) return nullptr;
    return layerAs<BoneEffect>(e->currentClip()->layers[*boneEffectId]);
}

std::shared_ptr<BoneToolForPanels> BoneBindingsListViewController::boneTool() const {
    return boneToolOfScreen(editor.lock().get());
}

std::optional<int64_t> BoneBindingsListViewController::selectedBone(const BoneEffect& effect) const {
    return boneWithin(boneTool().get(), effect);
}

// The result carries no ownership: use it within the call and don't store it. An explicitly set
// host wins over the one found through the editor.
LayerPanelsHost* BoneBindingsListViewController::panelsHost() const {
    if (const auto h = host.lock()) return h.get();
    const auto e = editor.lock();
    return e && e->editor() ? layerPanelsHost(*e->editor()) : nullptr;
}

// Builds the views only; texts that depend on the bone, the hidden state and the rows come from
// reloadData. It calls shared_from_this, so the controller must already be owned by a shared_ptr
// when its view loads.
void BoneBindingsListViewController::viewDidLoad() {
    const auto& root = view();
    const auto& c = theme::colors();
    root->setBackgroundColor(c.panelBackground);
    title = localized("bone_bindings");
    using ui::LayoutConstraint;

    auto titleLabel = std::make_shared<ui::Label>();
    titleLabel->setFont(theme::sized(theme::fontPrimarySemibold(), 20));
    titleLabel->setTextColor(c.foreground);
    titleLabel->setText(*title);
    root->addSubview(titleLabel);
    const auto& safe = root->safeAreaLayoutGuide();
    LayoutConstraint::activate({titleLabel->leftAnchor().constraint(root->leftAnchor(), theme::SIDE_PANEL_INSET),
                                titleLabel->rightAnchor().constraint(root->rightAnchor(), -theme::SIDE_PANEL_INSET),
                                titleLabel->topAnchor().constraint(safe->topAnchor(), theme::SIDE_PANEL_INSET),
                                titleLabel->heightAnchor().constraintEqualToConstant(BINDINGS_TITLE_HEIGHT)});

    auto bone = std::make_shared<ui::Label>();
    bone->setFont(theme::sized(theme::fontPrimarySemibold(), 20));
    bone->setTextColor(c.foreground);
    bone->setAccessibilityIdentifier("bones.bindings.bone");
    root->addSubview(bone);
    LayoutConstraint::activate({bone->topAnchor().constraint(titleLabel->bottomAnchor(), BINDINGS_BONE_TOP),
                                bone->leftAnchor().constraint(root->leftAnchor(), theme::SIDE_PANEL_INSET),
                                bone->rightAnchor().constraint(root->rightAnchor(), -theme::SIDE_PANEL_INSET),
                                bone->heightAnchor().constraintEqualToConstant(BINDINGS_BONE_HEIGHT)});
    mBoneLabel = bone;

    LayersView::Options options;
    options.showToolbar = false;
    options.dragAndDropEnabled = false;
    auto list = LayersView::create(options);
    root->addSubview(list);
    const auto self = std::dynamic_pointer_cast<BoneBindingsListViewController>(shared_from_this());
    hostBonePanelList(*list, self, editor, engine, "bones.bindings");
    LayoutConstraint::activate({list->topAnchor().constraint(bone->bottomAnchor(), theme::SECTION_SPACING),
                                list->leftAnchor().constraint(root->leftAnchor()),
                                list->rightAnchor().constraint(root->rightAnchor()),
                                list->bottomAnchor().constraint(root->bottomAnchor())});
    mList = list;

    auto instructions = std::make_shared<ui::TextView>();
    instructions->setFont(theme::sized(theme::fontPrimary(), 16));
    instructions->setTextColor(c.foreground);
    instructions->setBackgroundColor(std::nullopt);
    instructions->setTextContainerInset({});
    instructions->setText(localized("alert.bones.select_bone_for_binding"));
    instructions->setAccessibilityIdentifier("bones.bindings.instructions");
    root->addSubview(instructions);
    LayoutConstraint::activate({instructions->topAnchor().constraint(titleLabel->bottomAnchor(), BINDINGS_INSTRUCTIONS_TOP),
                                instructions->leftAnchor().constraint(root->leftAnchor(), theme::SIDE_PANEL_INSET),
                                instructions->rightAnchor().constraint(root->rightAnchor(), -theme::SIDE_PANEL_INSET),
                                instructions->heightAnchor().constraintEqualToConstant(BINDINGS_INSTRUCTIONS_HEIGHT)});
    mInstructions = instructions;

    auto reset = Button::make(ui::ButtonType::system);
    reset->setTitle(localized("editor.reset"));
    reset->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::right);
    reset->setTintColor(c.foreground);
    reset->setAccessibilityIdentifier("bones.bindings.reset");
    // The button belongs to the page's own view tree, so a strong capture in its handler would
    // keep the page alive through its view.
    std::weak_ptr<BoneBindingsListViewController> weakSelf = self;
    reset->onPress = [weakSelf] {
        if (const auto s = weakSelf.lock()) s->resetBindings();
    };
    root->addSubview(reset);
    LayoutConstraint::activate({reset->heightAnchor().constraintEqualToConstant(theme::TOOLBAR_BUTTON_SIZE),
                                reset->widthAnchor().constraintEqualToConstant(BINDINGS_RESET_WIDTH),
                                reset->centerYAnchor().constraint(root->topAnchor(), BINDINGS_RESET_CENTER_Y),
                                reset->rightAnchor().constraint(root->rightAnchor(), -theme::SIDE_PANEL_INSET)});
    mResetButton = reset;
}

void BoneBindingsListViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // Layout can run many times, but only the first pass fills the list. Later changes arrive
    // through refresh, a tap or a fold.
    if (mDidPerformInitialLayout) return;
    mDidPerformInitialLayout = true;
    reloadData(false);
}

void BoneBindingsListViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // Takes the tool out of layer binding when the page goes away, also when reloadData pops it.
    // Without this the tool would keep the context of a page no longer on screen.
    if (const auto tool = boneTool()) tool->setBoneLayerBindingContext(std::nullopt);
}

// Works in a fixed order: note the tool's mode, close if the page no longer applies, rebuild bind
// sets and tree, refresh the views, then update the tool's context.
void BoneBindingsListViewController::reloadData(bool animated) {
    const auto e = editor.lock();
    const auto tool = boneTool();
    // Recorded once, at the first reload that finds a tool, and not updated after that. The close
    // test below compares the tool's present mode with it.
    if (!mInitialBoneToolMode && tool) mInitialBoneToolMode = tool->state().editMode;

    if (const auto shown = inspector.lock(); shown && e) {
        const LayerPanelsHost* h = panelsHost();
        const bool propertiesShown = h && h->propertiesContainerSlidingState() == SlidingState::expanded;
        // One mismatch is enough to close. A missing panels host counts as the properties being
        // hidden, and a tool that has vanished after its mode was recorded closes the page too.
        const bool close = e->project()->editState().selectedEffect != boneEffectId ||
                           !e->editor() || e->editor()->selectedTool() != ToolType::bone || !propertiesShown ||
                           (!tool && mInitialBoneToolMode) ||
                           (tool && (!mInitialBoneToolMode || *mInitialBoneToolMode != tool->state().editMode));
        // Returns before the tree or the tool's context is touched, as the page is on its way out;
        // viewWillDisappear clears the context.
        if (close) {
            shown->navigationController()->popViewController(true);
            return;
        }
    }

    // Emptied first, so that layers no longer in the tree, or a reload without a bone, leave no
    // old sets behind for configure to read.
    mBoneBindSets.clear();
    const auto effect = boneEffect();
    std::optional<int64_t> bone;
    if (e && effect) {
        bone = selectedBone(*effect);
        if (bone) {
            if (const auto label = mBoneLabel.lock()) label->setText(effect->bones[size_t(*bone)].name);
            // The rows as they stood before this reload: new rows get theirs at the next one.
            for (const FlatHierarchyNode& node : mHierarchy->nodes()) {
                if (auto set = BoneIndexBindSet::forLayer(node.id, effect->bones, *e->currentClip()))
                    mBoneBindSets.insert_or_assign(node.id, std::move(*set));
                else
                    mBoneBindSets.erase(node.id);
            }
        }
        // Replaced even when no bone is selected; the resolver then returns no roots and the list
        // comes out empty.
        mHierarchy = std::make_shared<FlattenedHierarchy>(
            std::make_shared<BoneBindingsLayerHierarchyResolver>(
                editor, std::static_pointer_cast<BoneBindingsListViewController>(shared_from_this()), effect),
            nullptr, FlattenedHierarchy::Order::bottomToTop, false);
    } else {
        mHierarchy = std::make_shared<FlattenedHierarchy>(nullptr, nullptr, FlattenedHierarchy::Order::bottomToTop, true);
    }
    // Must follow the rebuild above: rows reads mHierarchy and configure reads mBoneBindSets, so
    // an earlier call would show the previous state.
    if (const auto list = mList.lock()) list->reloadData(animated);
    if (const auto instructions = mInstructions.lock()) instructions->setHidden(bone.has_value());
    if (const auto reset = mResetButton.lock()) reset->setEnabled(bone.has_value());

    if (tool && boneEffectId) {
        if (bone) {
            // Set only when the tool has no context yet, so repeated reloads don't replace one
            // that is in place.
            if (!tool->boneLayerBindingContext())
                tool->setBoneLayerBindingContext(BoneToolForPanels::BoneLayerBindingContext{*boneEffectId, *bone, std::nullopt});
            return;
        }
        // With no valid bone there is nothing to bind to, so a context left from an earlier
        // selection is removed.
        if (tool->boneLayerBindingContext()) tool->setBoneLayerBindingContext(std::nullopt);
    }
    // The label's text is otherwise written only when a bone is found, so the last bone's name
    // would stay visible behind the instructions.
    if (!bone)
        if (const auto label = mBoneLabel.lock()) label->setText("");
}

// Passes the complete new list along with the effect's present one as the old value. Callers
// therefore change a copy and leave effect.bones alone; editing it in place would make old and new
// equal. Without an Editor nothing is recorded.
void BoneBindingsListViewController::recordBones(BoneEffect& effect, std::vector<Bone> bones) {
    const auto e = editor.lock();
    if (!e || !e->editor()) return;
    (void)edit(*e->editor(), "action.effect_bones", effect, boneEffectProperties().bones, std::move(bones),
                            effect.bones);
}

void BoneBindingsListViewController::toggleBinding(const GUID& layer) {
    const auto effect = boneEffect();
    const auto bone = effect ? selectedBone(*effect) : std::nullopt;
    if (!bone) return;
    std::vector<Bone> bones = effect->bones;
    auto& bound = bones[size_t(*bone)].boundLayers;
    // The erase count decides the direction: with {A, B} bound, tapping B erases it and leaves
    // {A}; tapping B again erases nothing, so it is inserted.
    if (!bound.erase(layer)) bound.insert(layer);
    recordBones(*effect, std::move(bones));
}

void BoneBindingsListViewController::resetBindings() {
    const auto effect = boneEffect();
    const auto bone = effect ? selectedBone(*effect) : std::nullopt;
    // A bone with nothing bound returns here, so pressing reset twice doesn't record a second,
    // empty step. Only the selected bone's set is cleared; the other bones keep theirs.
    if (!bone || effect->bones[size_t(*bone)].boundLayers.empty()) return;
    std::vector<Bone> bones = effect->bones;
    bones[size_t(*bone)].boundLayers.clear();
    recordBones(*effect, std::move(bones));
}

LayerRows BoneBindingsListViewController::rows() const {
    const auto e = editor.lock();
    LayerRowsQuery query;
    // Borrowed from the clip, not copied; null without an editor.
    query.layers = e ? &e->currentClip()->layers : nullptr;
    query.abilities = {.lock = false, .duplicate = true, .swipe = false, .emptySelection = false};
    return makeLayerRows(mHierarchy, query);
}

// The reload follows the edit so that the bind sets and row states are derived again. The second
// argument has no effect here.
void BoneBindingsListViewController::select(const GUID& id, bool) {
    toggleBinding(id);
    reloadData(true);
}

// Stored by layer id before the reload, whose new resolver asks isGroupCollapsed; the fold thus
// outlasts the replaced tree.
void BoneBindingsListViewController::setCollapsed(const GUID& id, bool collapsed) {
    mGroupIsCollapsed.insert_or_assign(id, collapsed);
    reloadData(true);
}

void BoneBindingsListViewController::configure(LayersView& list, LayerCell& cell, const GUID& id) {
    const auto e = editor.lock();
    const auto layer = e ? e->currentClip()->layers[id] : nullptr;
    const auto effect = boneEffect();
    const auto bone = effect ? selectedBone(*effect) : std::nullopt;
    // A non-null layer implies a non-null editor, which is why e can be dereferenced here without
    // its own check.
    if (!layer || !effect || !e->timeline() || !bone) return;
    // Gives three looks. A layer bound directly to the bone is selected but not secondary; one
    // whose bind set holds the bone is both; one whose set lacks it is neither. A row with no set
    // yet keeps both true.
    bool selected = true, secondary = true;
    if (effect->bones[size_t(*bone)].boundLayers.contains(id)) {
        secondary = false;
    } else if (const auto it = mBoneBindSets.find(id); it != mBoneBindSets.end()) {
        selected = secondary = it->second.boundBones.get(*bone);
    }
    cell.setBackgroundColor(theme::colors().transformLayerCellBackground);
    cell.defaultCellColor = theme::colors().transformLayerCell;
    // The host configures the row first, by drawing id as a layers-panel row or else as a timeline
    // row. The calls after it strip the quick action, icons and thumbnail and set this page's
    // selection, so they must stay last.
    if (LayerPanelsHost* h = panelsHost()) {
        if (layer->drawingId) h->configureLayersPanelRow(list, cell, id);
        else h->configureTimelineRow(list, cell, id);
    }
    cell.setQuickAction(std::nullopt);
    cell.setQuickLookIcons(std::nullopt);
    cell.primaryThumbnail().setHidden(true);
    cell.setSelected(selected, secondary);
}

}  // namespace pemlark
