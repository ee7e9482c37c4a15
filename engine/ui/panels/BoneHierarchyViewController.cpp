/*
 * Shows one bone effect's bones as a draggable tree and writes taps and drags back to the bone
 * tool and the clip. A bone's index, written in decimal, serves as its row id: the resolver makes
 * these ids, rows() hands them to the list, and select, move and configure parse them back. An
 * index may name a different bone once the order changes, so move carries the selection over and
 * reloads the list. The effect and the tool are looked up at each use, so either may be absent at
 * any call.
 */
#include "engine/ui/panels/BoneHierarchyViewController.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Hierarchy.hpp"
#include "engine/editor/commands/HierarchyRecords.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/StringInitializable.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/tools/bone/BoneSelectionEditAction.hpp"
#include "engine/tools/bone/BoneToolForPanels.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "engine/ui/panels/BonePanelList.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <memory>
#include <unordered_map>

namespace pemlark {

namespace {

// The bones' list below the panel's header.
constexpr double BONES_LIST_TOP = 50;
}  // namespace

// One pass sorts each bone under its parent's id or into the roots. With parent indices {-1, 0, 0,
// 9}, the roots become "0" and "3", since 9 is past the four bones, and "0" gets the children "1"
// and "2".
BoneHierarchyResolver::BoneHierarchyResolver(const std::vector<Bone>& bones) {
    const int64_t n = int64_t(bones.size());
    for (int64_t i = 0; i < n; ++i) {
        const int64_t p = bones[size_t(i)].parentIndex;
        GUID id(std::to_string(i));
        if (p < 0 || p >= n) mRoots.push_back(std::move(id));
        else mChildren[GUID(std::to_string(p))].push_back(std::move(id));
    }
}

// A bone without children has no entry in the map, so a failed lookup means a leaf and gives an
// empty list. The const find also keeps a lookup from adding entries.
std::vector<GUID> BoneHierarchyResolver::getChildren(const GUID& id) const {
    const auto it = mChildren.find(id);
    return it == mChildren.end() ? std::vector<GUID>{} : it->second;
}

// Null when the editor is gone or no effect id was set; callers check for that before they touch
// the bones.
std::shared_ptr<BoneEffect> BoneHierarchyViewController::boneEffect() const {
    const auto e = editor.lock();
    if (!e || !boneEffectId) return nullptr;
    return layerAs<BoneEffect>(e->currentClip()->layers[*boneEffectId]);
}

// Null unless the bone tool is the editor's selected tool, so with another tool active rows()
// marks no primary bone, select does nothing and move leaves the selection alone.
std::shared_ptr<BoneToolForPanels> BoneHierarchyViewController::selectedBoneTool() const {
    const auto e = editor.lock();
    const auto host = e ? e->editor() : nullptr;
    if (!host || host->selectedTool() != ToolType::bone) return nullptr;
    return boneToolOf(*host);
}

void BoneHierarchyViewController::viewDidLoad() {
    const auto& root = view();
    root->setBackgroundColor(theme::colors().panelBackground);
    title = localized("bone_hierarchy");
    LayersView::Options options;
    options.showToolbar = false;
    auto list = LayersView::create(options);
    root->addSubview(list);
    mList = list;
    // shared_from_this needs the controller to be owned by a shared_ptr already, so the view must
    // not be loaded from a constructor.
    const auto self = std::dynamic_pointer_cast<BoneHierarchyViewController>(shared_from_this());
    hostBonePanelList(*list, self, editor, engine, "bones.hierarchy");
    ui::LayoutConstraint::activate({list->topAnchor().constraint(root->topAnchor(), BONES_LIST_TOP),
                                    list->leftAnchor().constraint(root->leftAnchor()),
                                    list->rightAnchor().constraint(root->rightAnchor()),
                                    list->bottomAnchor().constraint(root->bottomAnchor())});
    list->collectionView()->dragAndDropOptions().longPressDuration = 0.2;
    list->collectionView()->options.dropWithAnimation = false;
}

void BoneHierarchyViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (mDidPerformInitialLayout) return;
    // Set before the reload, so that a layout pass started by the reload returns above instead of
    // reloading again.
    mDidPerformInitialLayout = true;
    if (const auto list = mList.lock()) list->reloadData(false);
}

void BoneHierarchyViewController::refresh() {
    if (const auto list = mList.lock()) list->reloadData(false);
}

LayerRows BoneHierarchyViewController::rows() const {
    std::shared_ptr<const Hierarchy> tree;
    if (const auto effect = boneEffect()) tree = std::make_shared<BoneHierarchyResolver>(effect->bones);
    else tree = std::make_shared<DummyHierarchy>();
    LayerRowsQuery query;
    const auto effect = boneEffect();
    const auto tool = selectedBoneTool();
    if (effect && tool) {
        const int64_t index = tool->selectedBoneIndex();
        // The tool's index may not fit this effect's bones: with 5 bones only 0 to 4 give a
        // primary row, while -1 or 5 gives none.
        if (index >= 0 && index < int64_t(effect->bones.size())) query.primary = GUID(std::to_string(index));
    }
    // The answer ignores the layer argument, because these ids are bone indices and not layers of
    // the clip.
    query.canHaveChildren = [](const GUID&, const BaseLayer*) { return true; };
    query.abilities = {.lock = false, .duplicate = true, .swipe = false, .emptySelection = false};
    return makeLayerRows(
        std::make_shared<FlattenedHierarchy>(tree, nullptr, FlattenedHierarchy::Order::bottomToTop, true), query);
}

// An id that is not a number is ignored. The index is passed on without a range check, so ids must
// come from rows() over the current bones.
void BoneHierarchyViewController::select(const GUID& id, bool) {
    const auto tool = selectedBoneTool();
    const auto index = StringConversion<int64_t>::parseFromString(id.text());
    if (!tool || !index) return;
    tool->setSelectedBoneIndex(*index);
}

void BoneHierarchyViewController::move(const std::vector<LayersViewMoveItem>& items) {
    const auto e = editor.lock();
    if (!e || !boneEffectId) return;
    // A move to or from the root level has no parent id, and that absence is kept as nullopt
    // rather than turned into an index.
    const auto parse = [](const std::optional<GUID>& id) -> std::optional<int64_t> {
        return id ? StringConversion<int64_t>::parseFromString(id->text()) : std::nullopt;
    };
    EditBoneHierarchyAction action;
    action.boneEffectId = *boneEffectId;
    // All dragged rows go into one action. The indices in it refer to the order before the edit,
    // so they must be read before editBoneHierarchy runs; a row id that does not parse becomes -1.
    for (const auto& item : items)
        action.moves.push_back({StringConversion<int64_t>::parseFromString(item.layer.text()).value_or(-1),
                                parse(item.fromParent), parse(item.intoParent), item.toIndex});
    // The bones are stored anew, parents first: the selection follows its bone to its new index,
    // in the same step, so that an undo gives the old index back with the old order.
    const auto history = e->history();
    if (history) (void)history->beginEdits();
    // Maps old bone indices to new ones. If bone 4 was selected and the map holds 4 to 2, the tool
    // is set to 2 and the history gets the pair (4, 2); an index that is absent or maps to itself
    // needs neither.
    const std::unordered_map<int64_t, int64_t> moved = editBoneHierarchy(*e, action);
    if (const auto tool = selectedBoneTool())
        if (const auto it = moved.find(tool->selectedBoneIndex()); it != moved.end() && it->second != it->first) {
            tool->setSelectedBoneIndex(it->second);
            if (history) history->appendAction(std::make_shared<BoneSelectionEditAction>(it->first, it->second));
        }
    // Closes the group opened by beginEdits. A return added between the two would leave the group
    // open.
    if (history) history->endEdits();
    if (const auto list = mList.lock()) list->reloadData(false);
}

void BoneHierarchyViewController::configure(LayersView&, LayerCell& cell, const GUID& id) {
    const auto effect = boneEffect();
    const auto index = StringConversion<int64_t>::parseFromString(id.text());
    // A row can ask for its cell after the bones have become fewer; such an index is dropped here
    // before it is used to read the vector.
    if (!effect || !index || *index < 0 || *index >= int64_t(effect->bones.size())) return;
    const auto tool = selectedBoneTool();
    const bool selected = tool && tool->selectedBoneIndex() == *index;
    cell.setName(effect->bones[size_t(*index)].name);
    cell.setBackgroundColor(theme::colors().transformLayerCellBackground);
    cell.defaultCellColor = theme::colors().transformLayerCell;
    cell.set(false, false, true, false);
    cell.primaryThumbnail().set(LayerCell::Thumbnail::Style::icon);
    cell.primaryThumbnail().button()->setImage(Icon::layer_controls_transform_hierarchy_arrow.image());
    cell.setQuickAction(std::nullopt);
    cell.setQuickLookIcons(std::nullopt);
    cell.setSelected(selected, false);
}

}  // namespace pemlark
