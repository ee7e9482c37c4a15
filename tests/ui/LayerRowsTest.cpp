// The rows of a layer list as a value of the clip and the edit state: order and depth, kinds and
// names, which rows take drops, fold, hide, lock and selection, keyframe rows, and what each
// list may do.
#include "engine/ui/layers/LayerRows.hpp"

#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// The clip's layers as a tree: the given roots, each group's children, its fold.
class ClipTree final : public Hierarchy {
public:
    // The clip is kept by reference, so it must outlive the tree; the roots are the tree's own
    // copy.
    ClipTree(const AnimationClip& clip, std::vector<GUID> roots) : mClip(clip), mRoots(std::move(roots)) {}
    [[nodiscard]] std::vector<GUID> getRootIds() const override { return mRoots; }
    // The cast gives null for a layer that is no group, and an id without a layer ends the same
    // way, with no children. The table's "gone" id depends on this: it is listed as a leaf.
    [[nodiscard]] std::vector<GUID> getChildren(const GUID& id) const override {
        const auto group = std::dynamic_pointer_cast<GroupLayer>(mClip.layers[id]);
        return group ? group->children : std::vector<GUID>{};
    }
    [[nodiscard]] bool isCollapsed(const GUID& id) const override {
        const auto group = std::dynamic_pointer_cast<GroupLayer>(mClip.layers[id]);
        return group && group->collapsed;
    }

private:
    const AnimationClip& mClip;
    std::vector<GUID> mRoots;
};

// One line per row: indent per depth, id, kind, name and marks (G takes children, folded,
// hidden, locked, * primary, + secondary), then its property rows.
std::vector<std::string> describe(const LayerRows& rows) {
    std::vector<std::string> out;
    for (const LayerRow& r : rows.rows) {
        // Two spaces per level: in the nested case y sits at depth 2, under h under g, and its
        // line starts with four spaces.
        std::string line(size_t(r.depth) * 2, ' ');
        line += r.id.text();
        // The kind is printed as the enum's number, or as a dash when the row has none, so an id
        // without a layer can't pass for a pixel layer.
        line += r.kind ? " " + std::to_string(int64_t(*r.kind)) : " -";
        if (!r.name.empty()) line += " '" + r.name + "'";
        if (r.canHaveChildren) line += " G";
        // Only the folded state leaves a mark, so a row that can't fold has to report itself
        // expanded or every plain layer's line would end in "folded".
        if (!r.expanded) line += " folded";
        if (!r.visible) line += " hidden";
        if (r.locked) line += " locked";
        if (r.selected) line += " *";
        if (r.secondarySelected) line += " +";
        for (const LayerPropertyRow& p : r.properties)
            line += " [" + p.track.channel.stringValue() + (p.name ? "=" + *p.name : "") + (p.selected ? " sel" : "") + "]";
        out.push_back(std::move(line));
    }
    return out;
}

// One case's input: a clip, its edit state and the settings of its tree. A tree made from it
// refers to the clip inside, so the Drawing has to live as long as that tree.
struct Drawing {
    AnimationClip clip{GUID("clip")};
    ProjectEditState state;
    KeyframeUIState keyframes;
    std::vector<GUID> roots;  // bottom first
    bool ignoreFold = false;
    std::unordered_set<GUID> droppedIds;  // hidden by a drop in progress

    template <class T>
    std::shared_ptr<T> add(const std::string& id, std::optional<std::string> group = std::nullopt) {
        // The layer joins the clip first and is then linked by id, either at the end of a group's
        // children or at the end of the roots. Later additions are therefore shown higher.
        auto layer = std::make_shared<T>(GUID(id));
        layer->name = "L " + id;
        clip.layers.add(layer);
        // The group has to be added before its children: the cast result is used unchecked, and an
        // id that is no group would dereference null.
        if (group) std::dynamic_pointer_cast<GroupLayer>(clip.layers[GUID(*group)])->children.push_back(GUID(id));
        else roots.emplace_back(id);
        return layer;
    }
    // Builds a new tree on each call from the roots as they are at that moment, so a case has to
    // finish its setup before asking for one.
    std::shared_ptr<FlattenedHierarchy> tree() const {
        return std::make_shared<FlattenedHierarchy>(std::make_shared<ClipTree>(clip, roots),
                                                    std::make_shared<FlattenedHierarchyState>(droppedIds),
                                                    FlattenedHierarchy::Order::bottomToTop, ignoreFold);
    }
};

// Taken from the enum, so the expected lines follow its numbers instead of fixing them in the
// table.
constexpr auto PIXEL = int64_t(LayerType::pixel);
constexpr auto VECTOR = int64_t(LayerType::vector);
constexpr auto GROUP = int64_t(LayerType::group);

TEST(LayerRows, AreTheClipsTreeWithTheEditStateAsATable) {
    const std::string p = " " + std::to_string(PIXEL), v = " " + std::to_string(VECTOR), g = " " + std::to_string(GROUP);
    struct Case {
        const char* what;
        std::function<void(Drawing&)> make;
        ClipLayerList list;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"flat: the top layer first",
         [](Drawing& d) {
             d.add<PixelLayer>("a");
             d.add<VectorLayer>("b");
         },
         ClipLayerList::drawingLayers,
         {"b" + v + " 'L b'", "a" + p + " 'L a'"}},
        {"nested groups: each parent above its children, one level deeper each",
         [](Drawing& d) {
             // Roots are a, g; g holds x, h; h holds y. Reading each level from its end and
             // putting a parent before its children gives g, h, y, x, a.
             d.add<PixelLayer>("a");
             d.add<GroupLayer>("g");
             d.add<PixelLayer>("x", "g");
             d.add<GroupLayer>("h", "g");
             d.add<VectorLayer>("y", "h");
         },
         ClipLayerList::drawingLayers,
         {"g" + g + " 'L g' G", "  h" + g + " 'L h' G", "    y" + v + " 'L y'", "  x" + p + " 'L x'", "a" + p + " 'L a'"}},
        {"hidden and locked layers are marked, not left out",
         [](Drawing& d) {
             d.add<PixelLayer>("a")->visible = false;
             d.add<PixelLayer>("b")->locked = true;
         },
         ClipLayerList::drawingLayers,
         {"b" + p + " 'L b' locked", "a" + p + " 'L a' hidden"}},
        {"a folded group hides its children",
         [](Drawing& d) {
             d.add<GroupLayer>("g")->collapsed = true;
             d.add<PixelLayer>("x", "g");
         },
         ClipLayerList::drawingLayers,
         {"g" + g + " 'L g' G folded"}},
        {"a list that ignores folds shows the children and no fold",
         [](Drawing& d) {
             // The group is still collapsed in the clip; only the tree ignores it. The row must
             // then also report itself expanded, or the line would say "folded" above a visible
             // child.
             d.ignoreFold = true;
             d.add<GroupLayer>("g")->collapsed = true;
             d.add<PixelLayer>("x", "g");
         },
         ClipLayerList::drawingLayers,
         {"g" + g + " 'L g' G", "  x" + p + " 'L x'"}},
        {"rows a drop hides are left out with their subtree",
         [](Drawing& d) {
             d.add<PixelLayer>("a");
             d.add<GroupLayer>("g");
             d.add<PixelLayer>("x", "g");
             // Only g is named here; x has to vanish because its parent does.
             d.droppedIds = {GUID("g")};
         },
         ClipLayerList::drawingLayers,
         {"a" + p + " 'L a'"}},
        {"the drawing layers' selection",
         [](Drawing& d) {
             d.add<PixelLayer>("a");
             d.add<PixelLayer>("b");
             d.add<PixelLayer>("c");
             d.state.selectedDrawingLayer = GUID("b");
             d.state.secondarySelectedDrawingLayers = {GUID("a")};
             // An animation selection that the drawing list must not show: c stays unmarked in the
             // expected rows.
             d.state.selectedAnimationLayer = GUID("c");
         },
         ClipLayerList::drawingLayers,
         {"c" + p + " 'L c'", "b" + p + " 'L b' *", "a" + p + " 'L a' +"}},
        {"the animation layers' selection",
         [](Drawing& d) {
             d.add<PixelLayer>("a");
             d.add<PixelLayer>("b");
             d.add<PixelLayer>("c");
             // b is the primary drawing layer but only a secondary animation layer, so the
             // expected "+" on b proves that the two selections aren't mixed.
             d.state.selectedDrawingLayer = GUID("b");
             d.state.selectedAnimationLayer = GUID("c");
             d.state.secondarySelectedAnimationLayers = {GUID("a"), GUID("b")};
         },
         ClipLayerList::animationLayers,
         {"c" + p + " 'L c' *", "b" + p + " 'L b' +", "a" + p + " 'L a' +"}},
        {"a tree id without a layer: no kind, no name, no drops",
         [](Drawing& d) {
             d.add<PixelLayer>("a");
             // The id goes into the roots alone, with no layer added to the clip under it.
             d.roots.emplace_back("gone");
         },
         ClipLayerList::drawingLayers,
         {"gone -", "a" + p + " 'L a'"}},
        {"keyframe rows of the layers that have them, named and selected",
         [](Drawing& d) {
             d.add<PixelLayer>("a");
             d.add<PixelLayer>("b");
             const KeyframeTrack op{GUID("a"), KeyframeChannel::channel("op")}, pos{GUID("a"), KeyframeChannel::channel("pos")};
             auto& rows = d.keyframes.keyframes[GUID("a")];
             // Both tracks are visible, but only op gets a channel name and only pos is selected,
             // so each mark is seen without the other. b has no entry at all and must show no
             // property rows.
             rows.visiblePropertiesOrGroups = {op, pos};
             rows.channelNames[op] = "Opacity";
             d.state.selectedChannelsOrGroups = {pos};
         },
         ClipLayerList::animationLayers,
         {"b" + p + " 'L b'", "a" + p + " 'L a' [op=Opacity] [pos sel]"}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty drawing, so no selection or fold carries over from the
        // one before.
        Drawing d;
        c.make(d);
        const LayerRows rows = clipLayerRows(d.tree(), d.clip, d.state, c.list, &d.keyframes);
        EXPECT_EQ(describe(rows), c.rows) << c.what;
        // The second call gets a newly built tree, so equality here means equal row values, not
        // the same tree object.
        EXPECT_EQ(rows.rows, clipLayerRows(d.tree(), d.clip, d.state, c.list, &d.keyframes).rows)
            << c.what << ": the same again";
    }
}

TEST(LayerRows, FindRowsByIdAndIndexAndSayWhatTheListMayDo) {
    Drawing d;
    d.add<PixelLayer>("a");
    d.add<GroupLayer>("g");
    d.add<PixelLayer>("x", "g");
    const auto tree = d.tree();
    const LayerRows drawing = clipLayerRows(tree, d.clip, d.state, ClipLayerList::drawingLayers);
    // The rows are g, x, a from the top, which is why index 1 is x below and index 3 is the first
    // one past the end.
    ASSERT_EQ(drawing.count(), 3);
    EXPECT_EQ(drawing.tree, tree) << "drops work on the very tree";
    ASSERT_TRUE(drawing.row(GUID("x")));
    EXPECT_EQ(drawing.row(GUID("x"))->parent, GUID("g"));
    EXPECT_EQ(drawing.at(1), drawing.row(GUID("x")));
    EXPECT_FALSE(drawing.row(GUID("nope")));
    EXPECT_FALSE(drawing.at(3));
    EXPECT_FALSE(drawing.at(-1));
    // A row found while the tree hides some of its ids (during a drop) is still the right one.
    tree->hide(std::vector<GUID>{GUID("g")});
    // With g hidden the tree lists a alone, at index 0, while the rows made earlier still hold a
    // at index 2. A lookup that used the tree's present index would return g's row.
    ASSERT_TRUE(drawing.row(GUID("a")));
    EXPECT_EQ(drawing.row(GUID("a"))->id, GUID("a"));
    // The same tree is used again below, where all three rows are expected.
    tree->unhideAll();

    EXPECT_EQ(drawing.abilities, (LayerRowAbilities{.lock = true, .duplicate = true, .swipe = true, .emptySelection = true}));
    EXPECT_EQ(clipLayerRows(tree, d.clip, d.state, ClipLayerList::animationLayers).abilities,
              (LayerRowAbilities{.lock = false, .duplicate = true, .swipe = true, .emptySelection = false}))
        << "the timeline keeps one layer selected and locks none from a swipe";
    // An empty set differs from no set: the bare rows further down have no secondary selection at
    // all.
    EXPECT_EQ(drawing.secondary, std::unordered_set<GUID>{}) << "a clip list keeps a secondary selection, empty";

    const LayerRows none = makeLayerRows(nullptr, {});
    EXPECT_EQ(none.count(), 0) << "no tree, no rows";
    // An empty query still gives one row per tree id; whatever would be read from layers or
    // selection stays unset.
    const LayerRows bare = makeLayerRows(tree, {});
    ASSERT_EQ(bare.count(), 3);
    EXPECT_FALSE(bare.rows[0].kind) << "no layers to read";
    EXPECT_FALSE(bare.rows[0].canHaveChildren);
    EXPECT_FALSE(bare.secondary);
    EXPECT_FALSE(bare.rows[0].thumbnail) << "no rendered pictures asked for";

    // The rendered picture of each row's layer in the clip and project of the list.
    const LayerRows pictured = makeLayerRows(tree, {.thumbnails = LayerThumbnailScope{GUID("clip"), GUID("project")}});
    ASSERT_TRUE(pictured.row(GUID("x")) && pictured.row(GUID("x"))->thumbnail);
    // The handle is made of layer, clip and project ids together, so the row has to pass on both
    // ids of the scope along with its own.
    EXPECT_EQ(*pictured.row(GUID("x"))->thumbnail, LayerThumbnail::handle(GUID("x"), GUID("clip"), GUID("project")));
    EXPECT_EQ(pictured.row(GUID("x"))->thumbnail->layerId, GUID("x"));
}

}  // namespace
}  // namespace pemlark
