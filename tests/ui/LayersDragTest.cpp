// Drops in a layer list: the group rows' thirds, where a drop above, below or into a row puts the
// dragged rows, several rows at once, hovering beyond the list's ends, linked lists, what a drag
// carries; then seeded drags on a real project through a host calling moveLayer (the tree against
// the drop's meaning, one undo step, world matrices kept, undo and redo exact) and a drag by touch.
#include "tests/editor/EditorEditsTestSupport.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/ui/LayersTestSupport.hpp"

#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "platform/image/SharedImage.hpp"
#include "platform/ui/core/MediaTime.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <random>

namespace pemlark {
namespace {

using layerstest::ListFixture;
using Intent = CollectionViewDropIntent;

TEST(GroupDropProposal, TheTopAndBottom15PercentDropBesideTheRowTheRestInto) {
    const GroupDropProposal p;
    // Both borders belong to the middle: 0.15 and 0.85 still drop into the group, while 0.14 and
    // 0.86 fall beside it. The points are fractions of the row, with 0 at the top.
    const std::pair<double, CollectionViewDropProposalIntent> cases[] = {
        {0.0, CollectionViewDropProposalIntent::insertAt},     {0.14, CollectionViewDropProposalIntent::insertAt},
        {0.15, CollectionViewDropProposalIntent::insertInto},  {0.5, CollectionViewDropProposalIntent::insertInto},
        {0.85, CollectionViewDropProposalIntent::insertInto},  {0.86, CollectionViewDropProposalIntent::insertAfter},
        {1.0, CollectionViewDropProposalIntent::insertAfter},
    };
    for (const auto& [y, intent] : cases) EXPECT_EQ(p.intent({0.5, y}), intent) << y;
    // A row that takes no children has no middle part: it splits in half, and the exact centre
    // counts as below.
    const CollectionViewInsertAtProposal plain(CollectionViewInsertAtProposal::Axis::vertical);
    EXPECT_EQ(plain.intent({0.5, 0.49}), CollectionViewDropProposalIntent::insertAt);
    EXPECT_EQ(plain.intent({0.5, 0.5}), CollectionViewDropProposalIntent::insertAfter);
}

// Asks the list what a drop would mean, without carrying it out: the moves are computed and
// compared, so the tree stays as the constructor made it and the cases can share it.
struct LayersDropTest : ::testing::Test, ListFixture {
    LayersDropTest() {
        // Shown top first: X, G (g1, g2 under it), K (collapsed group: k1), C, B, A.
        setTree({"A", "B", "C", "Gk", "G", "X"}, {{"G", {"g1", "g2"}}, {"Gk", {"k1"}}});
        // The fold has to be set, and honoured, before the reload: the rows are read there, and k1
        // would otherwise be listed as a ninth row.
        host->tree->collapsed.insert(GUID("Gk"));
        host->ignoreCollapsed = false;
        reload();
    }
    // Makes the item that dragging this row would give, with the drag data taken from the list
    // itself. The row has to have a cell, so a child of a folded group can't be used.
    std::shared_ptr<CollectionDragItem> item(const std::string& id) {
        auto& view = *list->collectionView();
        const auto c = cell(id);
        return std::make_shared<CollectionDragItem>(GUID(id), c->indexPath, c->bounds().size, false,
                                                    list->dragAndDrop().collectionViewProDragDataFor(view, *c, {}));
    }
    // The rows may be given in any order; an absent target stands for a drop on no row.
    std::vector<LayersViewMoveItem> drop(std::vector<std::string> rows, std::optional<std::string> onto, Intent intent) {
        std::vector<std::shared_ptr<CollectionDragItem>> items;
        for (const auto& r : rows) items.push_back(item(r));
        return list->dragAndDrop().moveItemsForDrop(items, onto ? std::optional(GUID(*onto)) : std::nullopt, intent);
    }
    // An absent parent means the root level, both for where the layer comes from and for where it
    // goes.
    static LayersViewMoveItem move(const std::string& layer, std::optional<std::string> from,
                                   std::optional<std::string> into, int64_t to) {
        return {GUID(layer), from ? std::optional(GUID(*from)) : std::nullopt, into ? std::optional(GUID(*into)) : std::nullopt,
                to};
    }
};

TEST_F(LayersDropTest, DropsAboveBelowAndIntoRowsNameTheirPlaceInTreeOrder) {
    using Items = std::vector<LayersViewMoveItem>;
    struct Case {
        const char* label;
        std::vector<std::string> rows;
        std::optional<std::string> onto;
        Intent intent;
        // Indexes count from the bottom, since the tree's order is the reverse of the one shown.
        // Above B (1) is therefore 2, and below B is 1, the place B itself has to give up.
        Items expected;
    };
    // The other roots are Gk (3), G (4) and X (5). Below the folded Gk means index 3, just before
    // it in the tree, while below the open G means under it, as its last child: g1 and g2 are 0
    // and 1, so 2. Dropping X, C, A below g1 gives A 0, C 1, X 2, which keeps them in the order
    // shown.
    const Case cases[] = {
        // A, B, C are the tree's first three roots (0, 1, 2), shown C, B, A.
        {"above B", {"X"}, "B", Intent::insertAt, {move("X", {}, {}, 2)}},
        {"below B", {"X"}, "B", Intent::insertAfter, {move("X", {}, {}, 1)}},
        {"into a group: its last child", {"X"}, "G", Intent::insertInto, {move("X", {}, "G", 2)}},
        {"below an open group: its last child", {"A"}, "G", Intent::insertAfter, {move("A", {}, "G", 2)}},
        {"below a collapsed group: the sibling before it", {"X"}, "Gk", Intent::insertAfter, {move("X", {}, {}, 3)}},
        {"above a child", {"A"}, "g1", Intent::insertAt, {move("A", {}, "G", 1)}},
        {"out of a group", {"g2"}, "C", Intent::insertAt, {move("g2", "G", {}, 3)}},
        {"three rows, the bottom one first", {"X", "C", "A"}, "g1", Intent::insertAfter,
         {move("A", {}, "G", 0), move("C", {}, "G", 1), move("X", {}, "G", 2)}},
        {"on no row", {"X"}, std::nullopt, Intent::insertAfter, {move("X", {}, {}, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(drop(c.rows, c.onto, c.intent), c.expected);
        EXPECT_TRUE(host->hierarchy->state()->hiddenLayerIds.empty()) << "the dragged rows are shown again";
        // Six roots and G's two children make eight; a ninth node would mean that working out the
        // drop had unfolded Gk.
        EXPECT_EQ(host->hierarchy->nodes().size(), 8u) << "k1 stays folded away";
    }
}

TEST_F(LayersDropTest, ADragCarriesItsParentItsDescendantsAndShowsItsArrowClosed) {
    auto& view = *list->collectionView();
    const auto data = list->dragAndDrop().collectionViewProDragDataFor(view, *cell("g1"), {});
    // The cast names the exact type stored in the drag data; any other type would throw and fail
    // the test.
    const auto& info = std::any_cast<const LayersView::DragAndDropInfo&>(data->data);
    EXPECT_EQ(info.parentLayer, GUID("G"));
    // g1 has no children and still reports true, while the folded Gk reports false: the flag
    // follows whether the row is folded, not whether it is a group.
    EXPECT_TRUE(info.needsReopen);
    EXPECT_FALSE(std::any_cast<const LayersView::DragAndDropInfo&>(list->dragAndDrop().collectionViewProDragDataFor(view, *cell("Gk"), {})->data)
                     .needsReopen);
    // These rows have to travel with the group, since they are shown as rows of their own. A
    // folded group has none showing and a plain layer has none, and both answer with nothing
    // instead of an empty set.
    EXPECT_EQ(list->dragAndDrop().collectionViewProAssociatedCellIdsForDraggedCellWith(view, GUID("G")),
              (std::unordered_set<GUID>{GUID("g1"), GUID("g2")}));
    EXPECT_FALSE(list->dragAndDrop().collectionViewProAssociatedCellIdsForDraggedCellWith(view, GUID("Gk"))) << "collapsed: none listed";
    EXPECT_FALSE(list->dragAndDrop().collectionViewProAssociatedCellIdsForDraggedCellWith(view, GUID("A")));

    ASSERT_TRUE(cell("G")->disclosureArrow()->isOpen());
    CollectionDragSession session({item("G")}, CollectionFadeAnimation(), {});
    // Lifting closes the arrow in the cell alone. The group isn't folded in the host, so its log
    // stays empty and refreshing the cell opens the arrow again.
    list->dragAndDrop().collectionViewProWillBeginLiftWith(view, session);
    EXPECT_FALSE(cell("G")->disclosureArrow()->isOpen());
    EXPECT_TRUE(host->log.empty()) << "nobody is told";
    list->refreshCellWithId(GUID("G"));
    EXPECT_TRUE(cell("G")->disclosureArrow()->isOpen());

    cell("A")->editName();
    // A row whose name is being edited gives no drag data and so can't be dragged. The check runs
    // only if the field really went into editing.
    if (cell("A")->nameField().isEditing()) EXPECT_FALSE(list->dragAndDrop().collectionViewProDragDataFor(view, *cell("A"), {}));
}

TEST_F(LayersDropTest, BeyondTheListsEndsTheDropGoesFirstOrLast) {
    auto& view = *list->collectionView();
    CollectionDragSession session({}, CollectionFadeAnimation(), {});
    const graphics::Rect b = view.bounds();
    // The session carries no items, so the answer can only come from where the point lies relative
    // to the list's bounds.
    const auto at = [&](double x, double y) { return list->dragAndDrop().collectionViewProDropIntentForHoverAt(view, {x, y}, session); };
    EXPECT_EQ(at(100, b.origin.y - 20), CollectionViewDropProposalIntent::insertAt);
    EXPECT_EQ(at(100, b.origin.y + b.size.height + 20), CollectionViewDropProposalIntent::insertAfter);
    EXPECT_FALSE(at(100, b.origin.y + 30)) << "inside: the rows decide";
    // The point is above the list but also past its right edge: height alone isn't enough, the
    // finger has to be within the list's width.
    EXPECT_FALSE(at(b.size.width + 20, b.origin.y - 20)) << "beside the list";
}

TEST_F(LayersDropTest, ALinkedListTakesDropsOverItself) {
    auto& view = *list->collectionView();
    // The two lists share the window side by side, this one from x 0 to 150 and the other from 150
    // to 300, so a window location tells which of them is under the finger.
    list->setFrame({{0, 0}, {150, 500}});
    auto other = LayersView::create({});
    other->setFrame({{150, 0}, {150, 500}});
    window->addSubview(other);
    // The point already lies over the other list, but without the link no other list takes the
    // drop.
    EXPECT_FALSE(list->dragAndDrop().collectionViewProOtherDropDelegateForDragLocation(view, {200, 10}, *window));
    list->otherLayersViewDropTarget = other;
    EXPECT_EQ(list->dragAndDrop().collectionViewProOtherDropDelegateForDragLocation(view, {200, 10}, *window), other->collectionView());
    // The shared edge at 150 belongs to the right-hand list, as a frame includes its left edge and
    // not its right one.
    EXPECT_EQ(list->dragAndDrop().collectionViewProOtherDropDelegateForDragLocation(view, {150, 10}, *window), other->collectionView());
    EXPECT_EQ(list->dragAndDrop().collectionViewProOtherDropDelegateForDragLocation(view, {100, 10}, *window), list->collectionView());
}

// --- On a real project -----------------------------------------------------------------------

// The clip's layers as the layers panel shows them; a drop becomes one move command.
class ProjectHost : public LayerRowActions, public LayerCellConfigurationDelegate {
public:
    explicit ProjectHost(AnimationEditor& editor) : editor(editor) {}
    // Held by reference: the editor has to outlive the host, which is why the fixture lets go of
    // the host before it tears down the base.
    AnimationEditor& editor;
    std::shared_ptr<ScreensEngine> engine;
    std::shared_ptr<FlattenedHierarchy> hierarchy;
    std::weak_ptr<LayersView> list;  // reloaded after each drop
    // Counts calls of move, including those after which the tree is unchanged.
    int drops = 0;

    LayerRows rows() {
        // The hierarchy is built on first use and then kept, so a change to the clip shows up in
        // the rows only after rebuild.
        if (!hierarchy) rebuild();
        LayerRowsQuery query;
        // Decides by id in the current clip and ignores the layer pointer, so the rows and the
        // tests use the same rule for what can be a parent.
        query.canHaveChildren = [this](const GUID& id, const BaseLayer*) { return canLayerBeParent(id); };
        query.abilities = {.lock = true, .duplicate = true, .swipe = true, .emptySelection = false};
        query.thumbnails = LayerThumbnailScope{editor.currentClip()->id(), editor.project()->id()};
        return makeLayerRows(hierarchy, query);
    }
    // How a list is handed the host.
    static LayersView::Host of(const std::shared_ptr<ProjectHost>& host) {
        // The closures hold the host weakly, so a list that keeps them doesn't keep the host
        // alive. Once the host is gone they give empty rows, no engine and no editor.
        const std::weak_ptr<ProjectHost> weak = host;
        LayersView::Host out;
        out.rows = [weak] {
            const auto h = weak.lock();
            return h ? h->rows() : LayerRows{};
        };
        out.actions = host;
        out.cells = host;
        out.engine = [weak] {
            const auto h = weak.lock();
            return h ? h->engine : nullptr;
        };
        out.animationEditor = [weak]() -> std::shared_ptr<AnimationEditor> {
            const auto h = weak.lock();
            return h ? std::static_pointer_cast<AnimationEditor>(h->editor.shared_from_this()) : nullptr;
        };
        return out;
    }
    // The new hierarchy takes over the old one's state, so ids hidden during a drag stay hidden
    // across a rebuild. The first time there is none to take over. Folds are ignored, so a group's
    // children are always listed.
    void rebuild() {
        hierarchy = std::make_shared<FlattenedHierarchy>(
            std::make_shared<AnimationLayerVisualHierarchyResolver>(editor.weak_from_this()),
            hierarchy ? hierarchy->state() : nullptr, FlattenedHierarchy::Order::bottomToTop, true);
    }
    bool canLayerBeParent(const GUID& id) const { return layerAs<GroupLayer>(editor.currentClip()->layers[id]) != nullptr; }
    void move(const std::vector<LayersViewMoveItem>& items) override {
        ++drops;
        // All dragged rows go into one action, in the order the list gave them. A call per row
        // would make several undo steps, and the later indexes would have to allow for the earlier
        // moves.
        MoveLayerAction action;
        for (const auto& i : items) action.items.push_back({i.layer, i.fromParent, i.intoParent, i.toIndex});
        moveLayer(editor, action);
        // Rebuilding has to come before the reload, because the reload reads the rows from the
        // kept hierarchy and would otherwise show the old order.
        rebuild();
        if (const auto l = list.lock()) l->reloadData(false);
    }
    void configure(LayersView&, LayerCell& cell, const GUID& id) override {
        const auto layer = editor.currentClip()->layers[id];
        // The name is set here because the query in rows passes no layers to read it from; an id
        // without a layer shows its own text.
        cell.setName(layer ? layer->name : id.text());
        cell.set(false, layerAs<GroupLayer>(layer) != nullptr, true, false);
    }
};

class LayersProjectDragTest : public test::EditorEditsFixture {
protected:
    void SetUp() override {
        // The base comes first: the host needs its editor, and the list needs the screen's
        // history.
        EditorEditsFixture::SetUp();
        test::useProgramLook();
        host = std::make_shared<ProjectHost>(editor());
        listWindow = std::make_shared<ui::Window>(graphics::Size{300, 900}, 1);
        list = LayersView::create({.showToolbar = false});
        list->setFrame({{0, 0}, {300, 900}});
        listWindow->addSubview(list);
        list->setHost(ProjectHost::of(host));
        host->list = list;
        // The drag and the move command share one history, so what the drag groups there includes
        // the move.
        list->setDragAndDropHistory(screen->history->editHistory());
    }
    void TearDown() override {
        // The list, its window and the host go while the editor they use still exists; the base
        // takes that down last.
        list.reset();
        listWindow.reset();
        host.reset();
        EditorEditsFixture::TearDown();
    }
    template <class T>
    std::shared_ptr<T> place(const std::string& id, std::optional<GUID> group, Float2 position, float rotation,
                             float scale) {
        auto layer = addLayer<T>(id);
        layer->name = id;
        layer->transform.position = position;
        layer->transform.rotation = rotation;
        layer->transform.scale = {scale, scale};
        layer->transform.autoUpdatePivot = false;
        // A child is linked from both sides, in the group's children and by its parentGroupId, and
        // the two have to agree. A root goes into the clip's animation order instead. Both append,
        // so the newest layer is shown on top of its siblings.
        if (group) {
            layerAs<GroupLayer>(clip().layers[*group])->children.push_back(layer->id());
            layer->parentGroupId = group;
        } else {
            clip().data.animationLayerOrder.push_back(layer->id());
        }
        // The fields above are written directly and not through a command, so the clip has to be
        // told that its derived data is out of date.
        clip().refreshFlags.allAreDirty = true;
        return layer;
    }
    [[nodiscard]] AffineTransform world(const GUID& id) const {
        // Everything is marked dirty before the matrix is read, so it is worked out from the
        // present tree and not taken from a value cached before a move or an undo.
        clip().refreshFlags.allAreDirty = true;
        return clip().layers[id]->getLocalToWorld(editor().currentRenderData());
    }
    // The whole timeline tree, as text.
    [[nodiscard]] std::string tree() const {
        // A new hierarchy with no state is read each time, so the text depends on the clip alone
        // and not on the host's kept hierarchy or on rows hidden by a drag.
        FlattenedHierarchy h(std::make_shared<AnimationLayerVisualHierarchyResolver>(editor().weak_from_this()), nullptr,
                             FlattenedHierarchy::Order::bottomToTop, true);
        return h.description();
    }
    void reload() {
        // The host's hierarchy is renewed first, then the list reads it, and the window's update
        // comes last so that cells exist for the rows a test picks.
        host->rebuild();
        list->layoutIfNeeded();
        list->reloadData(false);
        listWindow->update();
    }

    std::shared_ptr<ProjectHost> host;
    std::shared_ptr<ui::Window> listWindow;
    std::shared_ptr<LayersView> list;
};

TEST_F(LayersProjectDragTest, SeededDropsLandWhereTheyWereDroppedAsOneUndoStep) {
    // The fixed seed repeats the same trials on each run, so a failing trial number can be found
    // again.
    std::mt19937 random(49);
    std::vector<GUID> ids, groups;
    const auto addGroup = [&](const std::string& name, std::optional<GUID> in) {
        // Rotations run from 0 to 6.27 radians and scales from 0.5 to 1.49. The scale never comes
        // near zero, so each group's matrix can be inverted to keep a layer in place under a new
        // parent.
        const auto g = place<GroupLayer>(name, in, {float(random() % 40), float(random() % 40)},
                                         float(random() % 628) / 100.0f, 0.5f + float(random() % 100) / 100.0f);
        ids.push_back(g->id());
        groups.push_back(g->id());
        return g->id();
    };
    const GUID g0 = addGroup("g0", std::nullopt), g1 = addGroup("g1", std::nullopt);
    const GUID g2 = addGroup("g2", g0);
    // Layers 0, 3 and 6 become roots, 1 and 4 go into g2, 2 and 5 into g1. As g2 is inside g0,
    // some layers start two groups deep.
    for (int i = 0; i < 7; ++i) {
        const std::optional<GUID> in = i % 3 == 0 ? std::nullopt : std::optional(i % 3 == 1 ? g2 : g1);
        ids.push_back(place<VectorLayer>("v" + std::to_string(i), in, {float(random() % 50), float(random() % 50)},
                                         float(random() % 628) / 100.0f, 0.5f + float(random() % 100) / 100.0f)
                          ->id());
    }
    reload();

    int refused = 0, moved = 0;
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // This pointer keeps the old hierarchy alive, since the move below replaces the host's and
        // nodes refers into this one.
        const auto h = list->rows().tree;
        const auto& nodes = h->nodes();
        // Walks up the parents starting above the id itself, so a row doesn't count as below
        // itself; the callers test for equality separately.
        const auto isBelow = [&](const GUID& id, const GUID& ancestor) {
            for (auto p = h->getParentNode(id); p; p = h->getParentNode(*p))
                if (*p == ancestor) return true;
            return false;
        };
        // One to three rows, none inside another, then a destination that is neither of them nor
        // inside them (the list hides those rows while dragging), or none.
        std::vector<GUID> rows;
        const int n = 1 + int(random() % 3);
        // At most twelve draws, so there may be fewer rows than n, but never none: the first draw
        // has nothing to clash with.
        for (int k = 0; k < 12 && int(rows.size()) < n; ++k) {
            const GUID& id = nodes[random() % nodes.size()].id;
            if (std::any_of(rows.begin(), rows.end(), [&](const GUID& r) { return r == id || isBelow(id, r) || isBelow(r, id); }))
                continue;
            rows.push_back(id);
        }
        std::optional<GUID> onto;
        for (int k = 0; k < 12 && !onto; ++k) {
            const GUID& id = nodes[random() % nodes.size()].id;
            if (std::none_of(rows.begin(), rows.end(), [&](const GUID& r) { return r == id || isBelow(id, r); })) onto = id;
        }
        // Dropping into is kept only for a group; with another layer or no target at all it
        // becomes a drop above.
        Intent intent = Intent(random() % 3);
        if (intent == Intent::insertInto && (!onto || !host->canLayerBeParent(*onto))) intent = Intent::insertAt;

        // The items are in the order they were drawn, not the order listed, so putting them in
        // list order is left to moveItemsForDrop and checked further down.
        std::vector<std::shared_ptr<CollectionDragItem>> items;
        for (const GUID& r : rows) {
            const auto c = list->collectionView()->cell(r);
            ASSERT_TRUE(c);
            items.push_back(std::make_shared<CollectionDragItem>(
                r, c->indexPath, c->bounds().size, items.empty(), list->dragAndDrop().collectionViewProDragDataFor(*list->collectionView(), *c, {})));
        }
        std::map<GUID, AffineTransform> before;
        for (const GUID& id : ids) before.emplace(id, world(id));
        const std::string treeBefore = tree();
        const size_t steps = this->steps();
        // The list before the drop, for where the rows should land.
        std::vector<GUID> listBefore;
        // Copied now because the move changes the order that the landing place is compared with.
        for (const auto& node : nodes) listBefore.push_back(node.id);

        history().beginEdits();  // what the long press does for the drag
        host->move(list->dragAndDrop().moveItemsForDrop(items, onto, intent));
        history().endEdits();

        const std::string treeAfter = tree();
        // Some draws change nothing, such as a row dropped where it already is. The checks below
        // assume a move, so these trials are only counted.
        if (treeAfter == treeBefore) {
            ++refused;
            continue;
        }
        ++moved;
        EXPECT_EQ(this->steps(), steps + 1) << "one drag, one undo step";
        const auto after = list->rows().tree;
        EXPECT_EQ(after->nodes().size(), listBefore.size()) << "every layer once";
        for (const GUID& g : groups) EXPECT_FALSE(isBelow(g, g));
        for (const GUID& id : ids) {
            const AffineTransform a = before.at(id), b = world(id);
            // A layer must look unmoved even under a parent with another rotation and scale. Its
            // new local transform is computed in floats, so the matrices agree only closely, with
            // more room for the translation.
            for (const auto& [x, y] : {std::pair{a.a, b.a}, {a.b, b.b}, {a.c, b.c}, {a.d, b.d}}) EXPECT_NEAR(x, y, 1e-4);
            EXPECT_NEAR(a.tx, b.tx, 1e-2);
            EXPECT_NEAR(a.ty, b.ty, 1e-2);
        }
        // The rows sit together, in their order, where the drop put them.
        std::vector<GUID> listed;
        // Keeps just the dropped rows, in the order the new list shows them. They must be in the
        // order the old list had, whatever order they were drawn in.
        for (const auto& node : after->nodes())
            if (std::find(rows.begin(), rows.end(), node.id) != rows.end()) listed.push_back(node.id);
        std::vector<GUID> expectedOrder;
        for (const GUID& id : listBefore)
            if (std::find(rows.begin(), rows.end(), id) != rows.end()) expectedOrder.push_back(id);
        EXPECT_EQ(listed, expectedOrder);
        const auto parentOf = [&](const GUID& id) { return after->getParentNode(id); };
        for (const GUID& r : rows) {
            // A drop on no row goes to the root level; a drop into a group makes that group the
            // parent of each dropped row.
            if (!onto) EXPECT_FALSE(parentOf(r));
            else if (intent == Intent::insertInto) EXPECT_EQ(parentOf(r), onto);
        }
        if (onto && intent == Intent::insertAt) {
            // Directly above the row, among its siblings.
            const auto siblings = after->getAllSiblingsOf(*onto);
            const auto at = std::find(siblings.begin(), siblings.end(), *onto);
            ASSERT_NE(at, siblings.end());
            EXPECT_EQ(parentOf(rows.front()), parentOf(*onto));
            // Siblings run from the bottom up, while expectedOrder runs from the top down, so the
            // next sibling after the target is the lowest of the dropped rows.
            EXPECT_EQ(*(at + 1), expectedOrder.back()) << "the row above it in the list is the last dropped";
        }

        pemlark::undo(*editor().editor());
        EXPECT_EQ(tree(), treeBefore);
        // Compared exactly, unlike after the move: undo has to bring back the earlier values, and
        // computing a reverse move would leave rounding behind.
        for (const GUID& id : ids) EXPECT_EQ(world(id), before.at(id)) << "undo is exact";
        pemlark::redo(*editor().editor());
        EXPECT_EQ(tree(), treeAfter);
        // Undo and redo went past the host, so its hierarchy and the list are renewed before the
        // next trial starts from the moved tree.
        reload();
    }
    // More than half of the forty trials have to change the tree; otherwise the test could pass by
    // skipping its checks.
    EXPECT_GT(moved, 20);
    (void)refused;
}

TEST_F(LayersProjectDragTest, AThumbnailArrivingAfterTheRowWasReusedIsIgnored) {
    const auto a = place<VectorLayer>("a", std::nullopt, {}, 0, 1);
    const auto b = place<VectorLayer>("b", std::nullopt, {}, 0, 1);
    // The list reaches the engine through the host, which has none until now; without it no
    // rendered picture could be asked for.
    host->engine = engine;
    auto thumbs = LayersView::create({.showToolbar = false, .needsRenderedLayerThumbnail = true});
    thumbs->setFrame({{0, 0}, {300, 400}});
    listWindow->addSubview(thumbs);
    thumbs->setHost(ProjectHost::of(host));
    thumbs->layoutIfNeeded();
    thumbs->reloadData(false);
    listWindow->update();
    const auto row = std::dynamic_pointer_cast<LayerCell>(thumbs->collectionView()->cell(a->id()));
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->primaryThumbnail().requestedRenderedThumbnail()) << "asked for in the list's pass";
    EXPECT_EQ(row->primaryThumbnail().requestedRenderedThumbnail()->layerId, a->id());
    // Copied by value, since reusing the row replaces its request and a's handle is needed
    // afterwards to play the late arrival.
    const LayerThumbnailHandle forA = *row->primaryThumbnail().requestedRenderedThumbnail();

    // The row is reused for b inside a later pass; a's picture arrives late.
    ThumbnailManager& manager = *engine->thumbnailManager();
    row->id = b->id();
    // The request is made between the begin and the end of a pass, as the list does when it asks
    // for its rows' pictures.
    manager.layerThumbnails.beginDefiningActiveThumbnails();
    row->primaryThumbnail().requestRenderedThumbnail();
    manager.endDefiningActiveLayerThumbnails();
    ASSERT_EQ(row->primaryThumbnail().requestedRenderedThumbnail()->layerId, b->id());
    const auto picture = [](const LayerThumbnailHandle& h) {
        auto t = std::make_shared<LayerThumbnail>(h);
        image::Image pixels;
        pixels.width = pixels.height = 2;
        // Two by two pixels of four bytes each make sixteen bytes.
        pixels.pixels.assign(16, std::byte{0xff});
        t->setImage(image::SharedImage::make(std::move(pixels)));
        return t;
    };
    row->primaryThumbnail().onRenderedThumbnailUpdate({forA, picture(forA), OnUpdateState::refreshThumbnailRendered});
    EXPECT_FALSE(row->primaryThumbnail().button()->image()) << "a's late picture is not b's";
    // Now the handle is the right one, but the state says the picture was already captured, so the
    // button must still stay empty. Only the matching handle together with a newly rendered
    // picture fills it in the last call.
    row->primaryThumbnail().onRenderedThumbnailUpdate({*row->primaryThumbnail().requestedRenderedThumbnail(), picture(*row->primaryThumbnail().requestedRenderedThumbnail()),
                            OnUpdateState::refreshThumbnailAlreadyCaptured});
    EXPECT_FALSE(row->primaryThumbnail().button()->image()) << "an already captured one changes nothing";
    row->primaryThumbnail().onRenderedThumbnailUpdate({*row->primaryThumbnail().requestedRenderedThumbnail(), picture(*row->primaryThumbnail().requestedRenderedThumbnail()),
                            OnUpdateState::refreshThumbnailRendered});
    EXPECT_TRUE(row->primaryThumbnail().button()->image());
}

TEST_F(LayersProjectDragTest, AGroupNeverMovesIntoItself) {
    const auto outer = place<GroupLayer>("outer", std::nullopt, {}, 0, 1);
    const auto inner = place<GroupLayer>("inner", outer->id(), {}, 0, 1);
    reload();
    const std::string before = tree();
    const size_t steps = this->steps();
    // Calls the host directly, because the list hides the dragged rows and would not offer inner
    // as a target. The command itself has to refuse, leaving the tree alone and adding no undo
    // step.
    host->move({{outer->id(), std::nullopt, inner->id(), 0}});
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(this->steps(), steps);
}

TEST_F(LayersProjectDragTest, ATouchDragIntoAGroupIsOneUndoStep) {
    const auto group = place<GroupLayer>("group", std::nullopt, {10, 10}, 0.3f, 1.5f);
    const auto a = place<VectorLayer>("a", std::nullopt, {20, 5}, 0.1f, 1);
    place<VectorLayer>("b", std::nullopt, {40, 5}, 0, 1);
    reload();
    // Seeds the drag controller's own random source, so the drag runs the same way each time.
    list->collectionView()->dragController().random.seed(3);
    const auto rowPoint = [&](const std::string& id, double y) {
        // Converting to no view gives window coordinates, which is what the touches are sent in.
        return list->collectionView()->cell(GUID(id))->convertToView(graphics::Point{150, y}, nullptr);
    };
    const auto wait = [&](double s) { testkit::advanceAndDrainSeconds(clock, s); };
    const size_t steps = this->steps();
    graphics::Point finger = rowPoint("a", 25);
    ui::test::sendTouch(*listWindow, 1, ui::TouchPhase::began, finger, ui::mediaTime());
    // The finger rests long enough for the long press to start the drag; moving at once would not
    // lift the row.
    wait(0.6);
    // Read after the lift, so the point is where the group's row is now. It has to lie in the
    // middle part of that row for the drop to go into the group and not beside it.
    const graphics::Point target = rowPoint("group", 25);
    // Ten equal steps about a frame apart, so the drag sees the finger travel and can follow it
    // with its drop target; the last step lands exactly on the target.
    for (int k = 1; k <= 10; ++k) {
        const graphics::Point p{finger.x + (target.x - finger.x) * k / 10, finger.y + (target.y - finger.y) * k / 10};
        wait(0.016);
        ui::test::sendTouch(*listWindow, 1, ui::TouchPhase::moved, p, ui::mediaTime());
    }
    wait(0.016);
    ui::test::sendTouch(*listWindow, 1, ui::TouchPhase::ended, target, ui::mediaTime());
    // Leaves time for the drop to finish before the results are read.
    wait(1.0);
    EXPECT_EQ(host->drops, 1);
    EXPECT_EQ(group->children, std::vector<GUID>{a->id()});
    // The press, the drag and the move together add a single step, so the one undo below is enough
    // to empty the group again.
    EXPECT_EQ(this->steps(), steps + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.move_layer");
    pemlark::undo(*editor().editor());
    EXPECT_TRUE(group->children.empty());
}

}  // namespace
}  // namespace pemlark
