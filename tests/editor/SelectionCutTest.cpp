// Cut and copy of selections: how a layer is classified for the selection, the content layer the
// command adds, and pixel cuts and copies through rectangle, ellipse and soft-edged selections
// on a real project, checked pixel by pixel, against ImageMagick, and through undo.
#include "tests/editor/SelectionCutTestSupport.hpp"

#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/CopyPasteType.hpp"
#include "engine/editor/commands/SelectionCut.hpp"
#include "engine/editor/toolhost/EditorAutoMerge.hpp"
#include "engine/editor/toolhost/EditorContentLayers.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace pemlark {
namespace {

using test::LayerImage;
using Owner = SharedTexture::Owner;
using OwnerType = SharedTexture::Owner::OwnerType;

class SelectionCutTest : public test::SelectionCutFixture {
protected:
    // A selection of one rectangle with the soft edge left at its default. Tests set softEdge or
    // push further areas afterwards. With additive false the area takes away from the areas before
    // it, as the oval in the ring test does.
    static Selection rectSelection(Rect r, bool additive = true) {
        Selection s;
        s.areas.push_back(SelectionRect{additive, r});
        return s;
    }
    // A layer of the drawing, of a kind made empty.
    template <class L>
    std::shared_ptr<L> layerOf(const std::string& id) {
        // The layer has to be in the drawing's list as well as in the clip's layer store: the
        // commands look it up by id, and the tests compare positions in the drawing. It has no
        // content, so it suits tests of kind and order but not of pixels.
        auto layer = std::make_shared<L>(GUID(id));
        drawing->add(*layer);
        clip().layers.add(layer);
        clip().markLayerAsAdded(layer->id());
        return layer;
    }
    // The one content layer on the clipboard, as pixels.
    LayerImage clipboardImage() {
        // Records a failure and returns an empty image instead of stopping, since the ASSERT
        // macros cannot be used in a function that returns a value. The caller's own comparisons
        // then run on and fail too.
        if (!clipboard().copiedContentLayers || clipboard().copiedContentLayers->layers.size() != 1) {
            ADD_FAILURE() << "the clipboard holds no single content layer";
            return {};
        }
        // The copy has an id of its own and is not among the clip's layers, so its pixels are read
        // through the clipboard as owner and not by the id of the layer that was copied.
        const GUID copy = clipboard().copiedContentLayers->layers[0].duplicationData.id;
        return imageOf(Owner{OwnerType::clipboard, copy});
    }

    // A source image of opaque pixels, different everywhere.
    const LayerImage source = filled(IntRect{8, 6, 48, 36}, [](Int2 p) { return paintColour(p, 5); });
};

TEST_F(SelectionCutTest, TargetsFollowTheLayerKindTheGroupMembersAndTheSoftEdge) {
    layerOf<VectorLayer>("vector");
    layerOf<PathLayer>("path");
    layerOf<TextLayer>("text");
    pixelLayer("pixel", source);
    layerOf<PathLayer>("p1");
    layerOf<PathLayer>("p2");
    layerOf<PlaceholderLayer>("hole");
    // Of the three members only p1 and p2 are paths. The placeholder between them neither counts
    // as a path nor turns the group into a raster target, hence the 2 expected for "paths" below.
    group("paths", {GUID("p1"), GUID("hole"), GUID("p2")});
    layerOf<PathLayer>("p3");
    pixelLayer("px");
    group("mixed", {GUID("p3"), GUID("px")});
    group("empty", {});

    // The order must match the alternatives of the target's variant, because the check below casts
    // value.index() straight to Kind. Reordering either one alone makes the cases fail or compare
    // the wrong kinds.
    enum class Kind { raster, vectorGroup, vector, path };
    struct Case {
        const char* layer;
        float softEdge;  // negative: no selection
        std::optional<Kind> expected;
        size_t groupPaths = 0;
    };
    // Vector data survives only under a hard edge: "vector" stays vector at 0 but becomes raster
    // at 0.5. Text is raster even with a hard edge, and so is a group with a pixel layer in it or
    // with no members.
    const Case cases[] = {
        {"vector", -1, Kind::vector},
        {"vector", 0, Kind::vector},
        {"vector", 0.5f, Kind::raster},
        {"path", 0, Kind::path},
        {"path", 2, Kind::raster},
        {"text", 0, Kind::raster},
        {"pixel", -1, Kind::raster},
        {"paths", 0, Kind::vectorGroup, 2},
        {"paths", 1, Kind::raster},
        {"mixed", 0, Kind::raster},
        {"empty", 0, Kind::raster},
        {"nowhere", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layer) + " soft edge " + std::to_string(c.softEdge));
        std::optional<Selection> selection;
        // For a negative value the optional stays empty, and setting it clears what the previous
        // case left. Zero is a real selection with a hard edge, which is why the test is >= 0.
        if (c.softEdge >= 0) {
            selection = rectSelection(Rect{{0, 0}, {10, 10}});
            selection->softEdge = c.softEdge;
        }
        setSelection(ed(), selection);
        const auto target = selectionTarget(editor(), GUID(c.layer));
        ASSERT_EQ(target.has_value(), c.expected.has_value());
        // Reached without a target only when none was expected, as for "nowhere". The lines below
        // dereference it.
        if (!target) continue;
        EXPECT_EQ(Kind(target->value.index()), *c.expected);
        if (const auto* raster = std::get_if<CopyPasteType::Raster>(&target->value)) {
            EXPECT_EQ(raster->layerToCopyOrCut->id(), GUID(c.layer));
            // The target carries the selection along only when there is one. "pixel" at -1 is a
            // raster target without a selection, which stands for the whole layer.
            EXPECT_EQ(raster->selection.has_value(), selection.has_value());
        }
        if (const auto* paths = std::get_if<CopyPasteType::VectorGroup>(&target->value)) {
            EXPECT_EQ(paths->layersToCopyOrCut.size(), c.groupPaths);
        }
    }
    // The call without an id falls back to the selected layer, so this has to be cleared to reach
    // the case with neither.
    ed().setSelectedLayer(std::nullopt);
    EXPECT_FALSE(selectionTarget(editor())) << "no id and no selected layer";
}

TEST_F(SelectionCutTest, ContentLayersGoAboveTheReferenceIntoGroupsOrInPlaceOfAPlaceholder) {
    pixelLayer("a");
    pixelLayer("b");
    pixelLayer("c");
    ed().setSelectedLayer(GUID("c"));
    const auto above = addContentLayer(ed(), LayerType::vector);
    ASSERT_TRUE(above);
    // The reference c was last in the list, so index plus one is the end.
    EXPECT_EQ(drawing->layers, (std::vector<GUID>{GUID("a"), GUID("b"), GUID("c"), *above}));
    EXPECT_EQ(ed().selectedLayer(), above);
    EXPECT_EQ(clip().layers[*above]->type(), LayerType::vector);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.add_layer");

    ed().setSelectedLayer(GUID("b"));
    const auto second = addContentLayer(ed(), LayerType::pixel);
    ASSERT_TRUE(second);
    // The list was a, b, c and the first added layer. With b at index 1 the new one lands at 2 and
    // pushes c to 3.
    EXPECT_EQ(drawing->layers[2], *second) << "at the sibling index of the reference plus one";

    pixelLayer("g1");
    pixelLayer("g2");
    auto g = group("g", {GUID("g1"), GUID("g2")});
    ed().setSelectedLayer(g->id());
    AddContentLayerPlacement into;
    // With this set, a selected group takes the layer as its last child. The group held g1 and g2,
    // so the new layer is the third.
    into.intoGroup = true;
    const auto inside = addContentLayer(ed(), LayerType::path, into);
    ASSERT_TRUE(inside);
    EXPECT_EQ(g->children.size(), 3u);
    EXPECT_EQ(g->children.back(), *inside);

    layerOf<PlaceholderLayer>("hole");
    ed().setSelectedLayer(GUID("hole"));
    // Counted once the placeholder exists, so an unchanged count shows that it was replaced under
    // its own id and not joined by a second layer.
    const int64_t before = clip().layers.count();
    bool configured = false;
    // The callback must see the new vector layer and not the placeholder, so it records the type
    // it is handed.
    const auto replaced = addContentLayer(ed(), LayerType::vector, {}, [&](BaseLayer& l) { configured = l.type() == LayerType::vector; });
    EXPECT_EQ(replaced, GUID("hole"));
    EXPECT_EQ(clip().layers[GUID("hole")]->type(), LayerType::vector);
    EXPECT_TRUE(configured);
    EXPECT_EQ(clip().layers.count(), before) << "no new id";
}

// With an animation layer selected that takes no drawing (the background, an audio layer, a
// locked layer), a new drawing-sequence layer above it becomes the selection and its new drawing
// takes the new layer; one undo takes both away. The new sequence was left unselected, so the
// layer went nowhere: a text click or a stroke left an empty animation layer and nothing in it.
TEST_F(SelectionCutTest, ASelectionThatTakesNoDrawingGetsANewSequenceAboveItThatTakesTheLayer) {
    struct Case {
        const char* what;
        // A function and not a ready layer, so each layer comes into being only when its case
        // runs. Layers of earlier cases stay in the clip, and positions are therefore compared
        // relative to the case's own layer.
        std::function<std::shared_ptr<BaseLayer>()> make;
    };
    const Case cases[] = {
        {"the background",
         [&]() -> std::shared_ptr<BaseLayer> {
             auto back = std::make_shared<BackgroundLayer>(GUID("back"));
             clip().layers.add(back);
             auto& order = clip().data.animationLayerOrder;
             // The background goes to the front of the order, the lowest place, so the new
             // sequence has to land at index 1.
             order.insert(order.begin(), back->id());
             clip().markLayerAsAdded(back->id());
             return back;
         }},
        {"an audio layer",
         [&]() -> std::shared_ptr<BaseLayer> {
             auto audio = addTimelineLayer(clip(), "audio");
             audio->isAudioLayer = true;
             return audio;
         }},
        {"a locked layer",
         [&]() -> std::shared_ptr<BaseLayer> {
             auto locked = addTimelineLayer(clip(), "locked", {{1, 4}});
             locked->locked = true;
             return locked;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<BaseLayer> below = c.make();
        selectLayer(editor(), below->id(), true);
        // Taken after the case's layer was made and selected, so the comparison after the undo
        // covers the added text layer and its sequence alone.
        const std::vector<GUID> orderBefore = clip().data.animationLayerOrder;
        const auto added = addContentLayer(ed(), LayerType::text);
        ASSERT_TRUE(added);
        const std::shared_ptr<BaseLayer> text = clip().layers[*added];
        ASSERT_TRUE(text && text->type() == LayerType::text && text->drawingId);
        const auto drawingOfText = clip().getDrawing(*text->drawingId);
        ASSERT_TRUE(drawingOfText && drawingOfText->layerId);
        // The way from the content layer to its sequence goes over the drawing: the layer names
        // its drawing, and the drawing names the animation layer that holds it. Each link is
        // asserted before it is followed.
        const GUID sequence = *drawingOfText->layerId;
        EXPECT_NE(sequence, below->id());
        EXPECT_EQ(editor().editState().selectedAnimationLayer, sequence);
        EXPECT_EQ(ed().selectedLayer(), added);
        const auto& order = clip().data.animationLayerOrder;
        // Index in the animation layer order. An id that is not in it gives the size of the list.
        const auto at = [&](const GUID& id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
        EXPECT_EQ(at(sequence), at(below->id()) + 1) << "right above the layer selected before";
        history().undo();
        EXPECT_EQ(clip().data.animationLayerOrder, orderBefore) << "one undo takes both away";
        // The undo has to remove the text layer from the clip too, not just its sequence from the
        // order.
        EXPECT_FALSE(clip().layers[*added]);
    }
}

TEST_F(SelectionCutTest, AFillTargetIsAPathLayerNextToTheReferenceInsideItsGroupOrInPlaceOfAPlaceholder) {
    pixelLayer("a");
    ed().setSelectedLayer(GUID("a"));
    // Without an enclosing group, a group asked for is added first and the path goes inside it.
    const auto grouped = addVectorFillTarget(ed(), true, 1, true, std::nullopt, true);
    ASSERT_TRUE(grouped.layer && grouped.group);
    const auto group = std::dynamic_pointer_cast<GroupLayer>(clip().layers[*grouped.group]);
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->collapsed);
    EXPECT_EQ(group->children, (std::vector<GUID>{*grouped.layer}));
    EXPECT_EQ(clip().layers[*grouped.layer]->type(), LayerType::path);
    // The path is listed in its group only. The drawing's own list has the group, right above the
    // reference.
    EXPECT_EQ(drawing->layers, (std::vector<GUID>{GUID("a"), group->id()}));

    // A group reference of the drawing takes the path; one inside a group goes beside it there.
    const auto inGroup = addVectorFillTarget(ed(), true, 1, true, group->id(), false);
    EXPECT_EQ(inGroup.group, group->id());
    EXPECT_EQ(group->children.size(), 2u);
    const auto beside = addVectorFillTarget(ed(), true, 1, true, grouped.layer, false);
    // A group was asked for here as well, but the reference already lies in one, so that group is
    // reused and gets a third child.
    EXPECT_EQ(beside.group, group->id()) << "no second group inside a group";
    EXPECT_EQ(group->children.size(), 3u);

    // Without a group asked for, the path goes next to the reference.
    const auto plain = addVectorFillTarget(ed(), false, 1, true, GUID("a"), false);
    ASSERT_TRUE(plain.layer);
    EXPECT_FALSE(plain.group);
    // With a at index 0 the path takes index 1, and the group that stood there moves to 2.
    EXPECT_EQ(drawing->layers[1], *plain.layer);

    // A placeholder becomes the group (group asked for, no enclosing group) or the path itself.
    for (const bool createGroup : {true, false}) {
        SCOPED_TRACE(createGroup ? "group asked for" : "no group");
        // Two names, because the first placeholder has become a group by the second pass and can
        // no longer stand for one.
        const std::string name = createGroup ? "hole1" : "hole2";
        layerOf<PlaceholderLayer>(name);
        bool configured = false;
        const auto filled = addVectorFillTarget(ed(), createGroup, 1, true, GUID(name), false,
                                                     [&](BaseLayer& l) { configured = l.type() == LayerType::path; });
        // The callback is given the path in both passes, even where the placeholder itself becomes
        // the group and the path is a new layer inside it.
        EXPECT_TRUE(configured);
        if (createGroup) {
            EXPECT_EQ(filled.group, GUID(name));
            EXPECT_EQ(clip().layers[GUID(name)]->type(), LayerType::group);
            EXPECT_EQ(clip().layers[*filled.layer]->parentGroupId, GUID(name));
        } else {
            EXPECT_EQ(filled.layer, GUID(name));
            EXPECT_EQ(clip().layers[GUID(name)]->type(), LayerType::path);
        }
    }
}

TEST_F(SelectionCutTest, ARectangleCutMovesItsPixelsToTheClipboardAndOneUndoRestoresThem) {
    auto layer = pixelLayer("P", source);
    ed().setSelectedLayer(layer->id());
    // Covers x 20 to 35 and y 10 to 21, well inside the source's 8 to 55 and 6 to 41. Pixels
    // remain on all four sides, so the layer's content area must not shrink.
    const IntRect cutRect{20, 10, 16, 12};
    setSelection(ed(), rectSelection(Rect(cutRect)));
    const std::vector<GUID> listBefore = drawing->layers;
    // Counted after the selection is set, so a step made by that is not taken for one of the cut.
    // The temporary layer, the moved pixels and the cleared selection then have to share a single
    // step.
    const size_t stepsBefore = history().undoStack().size();

    copyPasteSelection(editor(), {.cut = true, .addToClipboard = true});

    EXPECT_FALSE(history().currentEditContext()) << "the group is closed";
    EXPECT_EQ(drawing->layers, listBefore) << "the temporary layer is gone";
    EXPECT_EQ(history().undoStack().size(), stepsBefore + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.cut_selection");
    EXPECT_FALSE(pemlark::selection(ed())) << "the selection is cleared";
    const LayerImage cutSource = imageOf(layer->id());
    EXPECT_EQ(cutSource.area, source.area) << "the cut lies inside the content";
    for (int64_t y = source.area.origin.y; y < source.area.origin.y + source.area.size.y; ++y)
        for (int64_t x = source.area.origin.x; x < source.area.origin.x + source.area.size.x; ++x) {
            const Int2 p{x, y};
            // Inside the rectangle the whole word must be zero, colour as well as alpha. Outside
            // it the pixels must be untouched.
            ASSERT_EQ(cutSource.at(p), test::holds(cutRect, p) ? 0u : source.at(p)) << x << "," << y;
        }
    const LayerImage copied = clipboardImage();
    EXPECT_EQ(copied.area, cutRect);
    EXPECT_EQ(copied.pixels, source.crop(cutRect));

    history().undo();
    EXPECT_EQ(imageOf(layer->id()), source) << "byte for byte";
    EXPECT_EQ(drawing->layers, listBefore);
    expectNoCaptureLeft();
}

// A soft cut splits each pixel between the clipboard and the layer: what stays and what went add
// up to the source (a step of rounding apart), the layer keeps its area where the fade leaves
// pixels at its edges, one undo brings the source back byte for byte and redo the cut. A small
// oval (its undo record keeps the changed region) and one over most of the layer (it keeps the
// old texture whole).
TEST_F(SelectionCutTest, ASoftCutSplitsThePixelsBetweenClipboardAndLayerAndUndoRestoresThem) {
    struct Case {
        const char* name;
        Rect oval;
        float softEdge;
    };
    // The first oval is centred on (32, 23) and the second on (32, 24), so the one probe at (32,
    // 23) below lies deep inside both, far from the fade.
    const Case cases[] = {{"a small oval", Rect{{18, 12}, {28, 22}}, 6}, {"most of the layer", Rect{{9, 7}, {46, 34}}, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name is part of the id, because both layers live in the same drawing.
        auto layer = pixelLayer(std::string("P ") + c.name, source);
        ed().setSelectedLayer(layer->id());
        Selection soft;
        soft.areas.push_back(SelectionOval{true, c.oval});
        soft.softEdge = c.softEdge;
        setSelection(ed(), soft);

        copyPasteSelection(editor(), {.cut = true, .addToClipboard = true});

        const LayerImage kept = imageOf(layer->id());
        const LayerImage went = clipboardImage();
        // An oval does not reach the corners of the source, so opaque pixels remain there and hold
        // the content area at its full size.
        EXPECT_EQ(kept.area, source.area) << "the corners stay";
        EXPECT_EQ(kept.at({32, 23}) >> 24, 0u) << "the middle went";
        int64_t faded = 0;
        for (int64_t y = source.area.origin.y; y < source.area.origin.y + source.area.size.y; ++y)
            for (int64_t x = source.area.origin.x; x < source.area.origin.x + source.area.size.x; ++x) {
                // The top byte is the alpha. The source is opaque, so the two shares have to make
                // 255, give or take one for rounding: 128 kept and 126 taken would pass, 128 and
                // 125 would not.
                const uint32_t k = kept.at({x, y}) >> 24, w = went.at({x, y}) >> 24;
                ASSERT_NEAR(double(k + w), 255.0, 1.0) << x << "," << y;
                // Counts the pixels that both sides hold a part of. Without this count a hard cut
                // would pass the sum check too, since each of its pixels gives 255 and 0.
                faded += k > 0 && w > 0;
            }
        EXPECT_GT(faded, 50) << "the soft edge shares pixels";

        history().undo();
        EXPECT_EQ(imageOf(layer->id()), source) << "byte for byte";
        history().redo();
        EXPECT_EQ(imageOf(layer->id()), kept) << "the cut again";
        // A second undo after the redo shows that the step still holds the old pixels once it has
        // been replayed.
        history().undo();
        EXPECT_EQ(imageOf(layer->id()), source);
        expectNoCaptureLeft();
    }
}

// What a soft cut leaves and takes, pinned bit for bit (FNV-1a over area and pixels): the cut's
// masked composites may be drawn another way, never to other bytes. Opaque and translucent
// sources, an inverted selection and a copy.
uint64_t selectionCutHash(const LayerImage& image) {
    // The FNV-1a offset basis. The loop below feeds each value as eight bytes, lowest first, by
    // shifting, so the result does not depend on the byte order of the machine.
    uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](uint64_t v) {
        for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
    };
    // The area goes in before the pixels, so the same run of pixels at another place or in another
    // shape gives another hash. 48 by 36 and 36 by 48 both hold 1728 pixels.
    mix(uint64_t(image.area.origin.x)), mix(uint64_t(image.area.origin.y));
    mix(uint64_t(image.area.size.x)), mix(uint64_t(image.area.size.y));
    for (const uint32_t p : image.pixels) mix(p);
    return h;
}

TEST_F(SelectionCutTest, SoftCutsKeepTheirBytes) {
    // Premultiplied pixels of every coverage.
    const LayerImage translucent = filled(IntRect{8, 6, 48, 36}, [](Int2 p) {
        // The shift binds tighter than the exclusive or, so the alpha is the top byte xor the low
        // byte. A top byte of 0xFF and a low byte of 0x37 give 0xC8, or 200, and so coverage
        // varies with the colour.
        const uint32_t c = paintColour(p, 9), a = (c >> 24 ^ c) & 0xFF;
        // Scales a colour channel by the alpha, as premultiplied pixels need: 100 at alpha 200
        // becomes 20000 / 255 = 78, rounded down. The result cannot exceed the alpha.
        const auto channel = [a](uint32_t v) { return (v & 0xFF) * a / 255; };
        return a << 24 | channel(c >> 16) << 16 | channel(c >> 8) << 8 | channel(c);
    });
    struct Case {
        const char* name;
        // Points at the fixture's source or at the local translucent image. Both outlive the
        // table.
        const LayerImage* image;
        AnySelectionArea area;
        float softEdge;
        bool inverted, cut;
        // The expected hashes of what the layer holds afterwards and of what the clipboard
        // received. A change in how the masks are composited must leave these numbers alone.
        uint64_t kept, went;
    };
    const Case cases[] = {
        {"soft oval", &source, SelectionOval{true, Rect{{18, 12}, {28, 22}}}, 6, false, true, 0x919f0b84e37a2167ull, 0xdfe92e005b3c50bdull},
        {"soft rectangle, translucent", &translucent, SelectionRect{true, Rect{{14, 10}, {30, 18}}}, 9, false, true, 0xa9c8eeb8da6bdd68ull, 0x9f1745f47cb63187ull},
        {"inverted soft oval", &translucent, SelectionOval{true, Rect{{16, 9}, {30, 26}}}, 4, true, true, 0x8986d2a9337ee894ull, 0xf7d26a12b723dff6ull},
        {"soft copy", &source, SelectionOval{true, Rect{{10, 8}, {40, 30}}}, 12, false, false, 0xe6762d93da4e430full, 0xa48261d855d0bcceull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = pixelLayer(std::string("P ") + c.name, *c.image);
        ed().setSelectedLayer(layer->id());
        Selection soft;
        soft.areas.push_back(c.area);
        soft.softEdge = c.softEdge;
        soft.inverted = c.inverted;
        setSelection(ed(), soft);
        copyPasteSelection(editor(), {.cut = c.cut, .addToClipboard = true});
        const LayerImage kept = imageOf(layer->id()), went = clipboardImage();
        EXPECT_EQ(selectionCutHash(kept), c.kept);
        EXPECT_EQ(selectionCutHash(went), c.went);

        // Again onto pooled memory holding a pattern, in every size the cut copies into (what it
        // takes, what stays, the changed region its undo keeps): the copies replace every texel.
        history().undo();
        // The second run is compared with the same hashes, so it has to start from exactly the
        // same pixels.
        ASSERT_EQ(imageOf(layer->id()), *c.image);
        // Grows into the bounding box of the pixels that the command changed. A width of zero
        // means that none was found yet, so the first one replaces the zero rectangle instead of
        // being joined with it, which would pull the origin into the box. If nothing changed it
        // stays empty, and the loop below skips that size.
        IntRect changed = IntRect::zero;
        for (int64_t y = 0; y < c.image->area.size.y; ++y)
            for (int64_t x = 0; x < c.image->area.size.x; ++x)
                if (const Int2 p = c.image->area.origin + Int2{x, y}; kept.at(p) != c.image->at(p))
                    changed = changed.size.x ? changed.unionWith(IntRect{p, {1, 1}}) : IntRect{p, {1, 1}};
        std::vector<std::shared_ptr<Texture>> pooled;
        for (const Int2 size : {went.area.size, kept.area.size, changed.size})
            for (int copy = 0; copy < 3 && size.x > 0 && size.y > 0; ++copy) {
                // Three textures of each size are held at the same time, so that the repeated
                // command can meet a patterned one for more than one of its copies.
                pooled.push_back(getAndCaptureTexture(manager(), TextureDescriptor::create(size, TexturePixelFormat::bgra8)));
                // Each byte of the pattern differs from zero, so a texel that a copy failed to
                // replace shows up in the hash, in whichever channel it was left.
                const std::vector<uint32_t> pattern(size_t(size.x * size.y), 0x7F3A91C5u);
                Texture::write(std::as_bytes(std::span(pattern)), *pooled.back(), std::nullopt, 0);
            }
        // The pattern writes are flushed while the textures are still captured. The releases wait
        // until all of them are filled: released one by one inside the loop, the same texture
        // could be handed out again, and fewer would carry the pattern.
        canvas->flush();
        for (const auto& t : pooled) manager().release(*t);
        setSelection(ed(), soft);
        copyPasteSelection(editor(), {.cut = c.cut, .addToClipboard = true});
        EXPECT_EQ(selectionCutHash(imageOf(layer->id())), c.kept) << "onto pooled memory";
        EXPECT_EQ(selectionCutHash(clipboardImage()), c.went) << "onto pooled memory";
        history().undo();
        EXPECT_EQ(imageOf(layer->id()), *c.image) << "the undo's copy onto pooled memory";
    }
}

TEST_F(SelectionCutTest, ACopyLeavesTheLayerAsItWasAndTheClipboardOwnsTheCopy) {
    auto layer = pixelLayer("P", source);
    // Kept to compare the pointer itself after the copy. Equal pixels alone would not show that
    // the layer's texture was left in place and not replaced by an identical one.
    const auto texture = textureOf(*layer);
    ed().setSelectedLayer(layer->id());
    setSelection(ed(), rectSelection(Rect{{0, 0}, {30, 20}}));

    copyPasteSelection(editor(), {.addToClipboard = true});

    EXPECT_EQ(textureOf(*layer), texture) << "the same texture at the same place";
    EXPECT_EQ(imageOf(layer->id()), source);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.selection");
    const LayerImage copied = clipboardImage();
    // The selection spans 0 to 30 by 0 to 20 and the source starts at (8, 6), so the overlap is 30
    // - 8 = 22 wide and 20 - 6 = 14 high.
    EXPECT_EQ(copied.area, (IntRect{8, 6, 22, 14})) << "the tight box of the visible pixels";
    EXPECT_EQ(copied.pixels, source.crop(copied.area));
    const auto owners = clipboard().textureOwners();
    ASSERT_EQ(owners.size(), 1u);
    EXPECT_FALSE(clip().layers[owners[0].layer]) << "the copied layer lives only on the clipboard";
}

TEST_F(SelectionCutTest, ASelectionOverNothingRollsBackAndSaysSo) {
    auto layer = pixelLayer("P", source);
    ed().setSelectedLayer(layer->id());
    // Puts something recognisable on the clipboard first. If it is still there at the end, the
    // failed cut has not replaced it.
    copyEasing(editor(), EasingCurve::hold());
    // The source ends at x 56 and y 42, so a rectangle starting at (80, 60) misses it entirely.
    setSelection(ed(), rectSelection(Rect{{80, 60}, {20, 20}}));
    const size_t stepsBefore = history().undoStack().size();
    const std::vector<GUID> listBefore = drawing->layers;

    copyPasteSelection(editor(), {.cut = true, .addToClipboard = true});

    EXPECT_EQ(history().undoStack().size(), stepsBefore) << "no step remains";
    // Looked up through the clip by id and not through the fixture's pointer, so the check is on
    // the drawing that the clip holds after the rollback.
    EXPECT_EQ(clip().getDrawing(drawing->id())->layers, listBefore) << "the rollback restored the drawing";
    EXPECT_EQ(emptyNotices, 1);
    EXPECT_TRUE(clipboard().copiedEasing) << "nothing reached the clipboard";
    EXPECT_EQ(imageOf(layer->id()), source);
    EXPECT_TRUE(pemlark::selection(ed())) << "the selection stays";
}

TEST_F(SelectionCutTest, ACutWithoutSelectionTakesTheWholeLayerAndClearingKeepsTheClipboard) {
    auto whole = pixelLayer("W", source);
    ed().setSelectedLayer(whole->id());
    copyPasteSelection(editor(), {.cut = true, .addToClipboard = true});
    // With no selection the layer itself goes. This differs from the second half of the test,
    // where a selection over all the content empties the layer but leaves it in the clip.
    EXPECT_FALSE(clip().layers[GUID("W")]);
    EXPECT_EQ(clipboardImage(), source);

    auto cleared = pixelLayer("C", source);
    ed().setSelectedLayer(cleared->id());
    // Larger than the source on every side, so no pixel is left behind.
    setSelection(ed(), rectSelection(Rect{{0, 0}, {128, 96}}));
    const auto clipboardBefore = clipboard().copiedContentLayers;
    // The key passed in becomes the name of the undo step, so clearing a layer can share the cut's
    // work and still be listed as an action of its own.
    cutSelectionWithoutClipboard(editor(), "action.clear_layer");
    EXPECT_EQ(clipboard().copiedContentLayers, clipboardBefore);
    EXPECT_FALSE(textureOf(*cleared)) << "a cut of all its content leaves the layer without texture";
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.clear_layer");
    history().undo();
    EXPECT_EQ(imageOf(cleared->id()), source) << "undo brings texture and content area back";
}

TEST_F(SelectionCutTest, ARingOfRectangleMinusEllipseIsCutAndSoftEdgesFadeOut) {
    auto layer = pixelLayer("P", source);
    ed().setSelectedLayer(layer->id());
    Selection ring = rectSelection(Rect{{8, 6}, {48, 36}});
    // Taken away from the rectangle pushed before it. The ellipse spans x 16 to 48 and y 12 to 36,
    // so its centre (32, 24) must come out empty while (10, 8), near the rectangle's corner, is
    // still copied.
    ring.areas.push_back(SelectionOval{false, Rect{{16, 12}, {32, 24}}});
    setSelection(ed(), ring);
    copyPasteSelection(editor(), {.addToClipboard = true});
    const LayerImage copied = clipboardImage();
    EXPECT_EQ(copied.at({32, 24}), 0u) << "the ellipse's inside is not copied";
    EXPECT_EQ(copied.at({10, 8}), source.at({10, 8}));

    Selection soft = rectSelection(Rect{{20, 14}, {20, 16}});
    soft.softEdge = 8;
    ed().setSelectedLayer(layer->id());
    setSelection(ed(), soft);
    copyPasteSelection(editor(), {.addToClipboard = true});
    const LayerImage faded = clipboardImage();
    EXPECT_TRUE(faded.area.contains(IntRect{20, 14, 20, 16}.origin));
    EXPECT_GT(faded.area.size.x, 20) << "the blur reaches past the rectangle";
    int partial = 0;
    // Counts alphas strictly between 0 and 255. The source is opaque, so partly covered pixels can
    // only come from the soft edge.
    for (const uint32_t p : faded.pixels) partial += (p >> 24) > 0 && (p >> 24) < 255;
    EXPECT_GT(partial, 0) << "soft edges leave partly covered pixels";
    // The centre of the rectangle: 20 + 20 / 2 = 30 and 14 + 16 / 2 = 22. It is 8 pixels from the
    // nearest edge, as far as the soft edge is wide.
    EXPECT_EQ(faded.at({30, 22}) >> 24, 255u) << "the middle stays opaque";
}

// --- Against ImageMagick -------------------------------------------------------------------
// The image as an RGBA PAM (pixels are opaque or clear, so premultiplication does not matter).
void writeSelectionCutPam(const std::filesystem::path& path, const LayerImage& image, IntRect frame) {
    std::ofstream out(path, std::ios::binary);
    out << "P7\nWIDTH " << frame.size.x << "\nHEIGHT " << frame.size.y
        << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    // Cropping to the common frame gives each file the same size, whatever the image's own area
    // is, so the comparison pairs up equal positions.
    for (const uint32_t p : image.crop(frame)) {
        // PAM wants the bytes as red, green, blue, alpha, while the word has alpha on top and blue
        // at the bottom: 0xFF102030 is written as 10 20 30 FF.
        const char rgba[4] = {char((p >> 16) & 0xFF), char((p >> 8) & 0xFF), char(p & 0xFF), char(p >> 24)};
        out.write(rgba, 4);
    }
}

// Runs a shell command and returns what it printed. The error stream is merged in because
// ImageMagick's compare writes its metric there. If the pipe cannot be opened the text is empty.
std::string selectionCutRun(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    return output;
}

TEST_F(SelectionCutTest, RectangleAndEllipseCopiesMatchImageMagickMaskingTheSamePicture) {
    // A new GUID in the name keeps runs at the same time out of each other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("selection-cut-" + GUID().text());
    std::filesystem::create_directories(dir);
    const IntRect frame{0, 0, 64, 48};
    writeSelectionCutPam(dir / "source.pam", source, frame);
    ASSERT_NE(selectionCutRun("convert " + (dir / "source.pam").string() + " " + (dir / "source.png").string()),
              "not run");

    struct Case {
        const char* name;
        AnySelectionArea area;
        std::string draw;  // the same area for ImageMagick
        int64_t allowedPixels;  // anti-aliased edge pixels that may differ
    };
    // ImageMagick's rectangle takes its last pixel and not a size: 12 + 30 - 1 = 41 and 9 + 20 - 1
    // = 28. Its ellipse takes centre and radii: 14 + 36 / 2 = 32, 8 + 28 / 2 = 22, then 18 and 14.
    // The rectangle lies on whole pixels and must match exactly, while the curved edge may be
    // smoothed differently.
    const Case cases[] = {
        {"rectangle", SelectionRect{true, Rect{{12, 9}, {30, 20}}}, "rectangle 12,9 41,28", 0},
        {"ellipse", SelectionOval{true, Rect{{14, 8}, {36, 28}}}, "ellipse 32,22 18,14 0,360", 90},
    };
    // One layer serves both cases, since a copy leaves its pixels alone.
    auto layer = pixelLayer("P", source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ed().setSelectedLayer(layer->id());
        Selection selection;
        selection.areas.push_back(c.area);
        setSelection(ed(), selection);
        copyPasteSelection(editor(), {.addToClipboard = true});
        const std::filesystem::path ours = dir / (std::string(c.name) + ".pam");
        writeSelectionCutPam(ours, clipboardImage(), frame);

        const std::filesystem::path expected = dir / (std::string(c.name) + "-expected.png");
        // Draws the shape in white on black and uses that brightness as the new alpha of the
        // source. This replaces the source's alpha instead of multiplying it, which gives the
        // right picture because both shapes lie wholly inside the opaque part.
        selectionCutRun("convert " + (dir / "source.png").string() + " \\( -size 64x48 xc:black -fill white -draw '" +
                        c.draw + "' \\) -alpha off -compose CopyOpacity -composite " + expected.string());
        ASSERT_TRUE(std::filesystem::exists(expected)) << "ImageMagick made no picture";
        // AE counts the pixels that differ. The fuzz lets small differences in edge coverage pass,
        // so only clearly different pixels count, and null: discards the difference picture.
        const std::string ae = selectionCutRun("compare -metric AE -fuzz 50% " + ours.string() + " " +
                                               expected.string() + " null:");
        EXPECT_LE(std::atoll(ae.c_str()), c.allowedPixels) << "pixels that differ: " << ae;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pemlark
