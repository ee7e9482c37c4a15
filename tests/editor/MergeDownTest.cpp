// Merging a layer down and merging all visible layers on a real project: which route each pair of
// kinds takes, the shapes carried between layer spaces, the frames of the vector routes unchanged
// (ImageMagick), the pixels of the raster route read back from the software GPU, refusals, the
// path-join test, undo and redo restoring the stored clip and the texture owners, the automatic
// merge after a drawing tool, and the drawing-layer helpers the tools use.
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/editor/VisualLayerHierarchyResolver.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Merge.hpp"
#include "engine/editor/commands/MergeRecords.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"

#include <algorithm>
#include <functional>
#include <map>

namespace pemlark {
namespace {

using MergeDown = MergeDownLayerAction;
using MergeAll = MergeAllVisibleLayersAction;

class MergeDownTest : public test::AnimationEditorFixture {
public:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
        film = addTimelineLayer(clip(), "film", {{1, 4}});
        drawing = clip().getDrawing(film->drawings[0]);
        editor().selectLayer(film->id(), true);
        editor().setCurrentFrame(1);
    }
    ~MergeDownTest() override { countAlerts(); }

    // What the clip stores: its data, every layer and drawing.
    [[nodiscard]] std::map<std::string, std::string> record() const { return test::storedClipRecords(clip()); }
    [[nodiscard]] Editor& ed() const { return *editor().editor(); }
    // Undo and redo replace the clip's objects: the frame-by-frame layer and the drawing are
    // looked up again.
    void lookUpAgain() {
        film = layer<StandardAnimationLayer>(GUID("film"));
        drawing = clip().getDrawing(drawing->id());
    }
    // A new drawing a few frames on, shown.
    void freshDrawing() {
        lookUpAgain();
        const int64_t frame = 10 * ++drawings;
        drawing = addDrawing(clip(), *film, "film." + std::to_string(frame), frame, frame + 1);
        editor().setCurrentFrame(frame);
    }
    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }
    void expectUndoRedo(const std::map<std::string, std::string>& before) {
        const auto after = record();
        ed().undo();
        EXPECT_EQ(record(), before);
        ed().redo();
        EXPECT_EQ(record(), after);
        lookUpAgain();
    }

    // A content layer on top of the drawing, or at the top of the group.
    template <class T>
    std::shared_ptr<T> add(const std::string& id, GroupLayer* group = nullptr) {
        auto layer = std::make_shared<T>(GUID(id));
        layer->name = id;
        if (group) {
            layer->parentGroupId = group->id();
            layer->drawingId = drawing->id();
            group->children.push_back(layer->id());
        } else {
            drawing->add(*layer);
        }
        clip().layers.add(layer);
        clip().markLayerAsAdded(layer->id());
        clip().markDrawingAsUpdated(drawing->id());
        return layer;
    }
    std::shared_ptr<VectorLayer> vector(const std::string& id, Rect square, GroupLayer* group = nullptr) {
        auto layer = add<VectorLayer>(id, group);
        layer->shapes.push_back(squareShape(square));
        return layer;
    }
    std::shared_ptr<PathLayer> path(const std::string& id, Rect square, RGBAColor fill = {0, 0, 1, 1},
                                    GroupLayer* group = nullptr) {
        auto layer = add<PathLayer>(id, group);
        layer->path = squareShape(square).path;
        layer->fill = Fill::color(fill);
        return layer;
    }
    std::shared_ptr<GroupLayer> group(const std::string& id) { return add<GroupLayer>(id); }
    template <class T>
    [[nodiscard]] std::shared_ptr<T> layer(const GUID& id) const {
        return std::dynamic_pointer_cast<T>(clip().layers[id]);
    }
    // The texture the layer owns in the project: its content area and its pixels as the GPU holds
    // them (one BGRA word each); none when it owns none.
    struct OwnedPixels {
        IntRect area;
        std::vector<uint32_t> pixels;
        bool operator==(const OwnedPixels&) const = default;
    };
    std::optional<OwnedPixels> ownedPixels(const GUID& id) {
        const auto& textures = ed().projectResources()->sharedTextures;
        const auto shared = textures.read([&](const auto& map) -> std::optional<SharedTexture> {
            const auto it = map.find(SharedTexture::Owner{SharedTexture::Owner::OwnerType::layer, id});
            return it == map.end() ? std::nullopt : std::optional(it->second);
        });
        if (!shared) return std::nullopt;
        canvas->flush();
        ResourceManager& manager = *engine->resourceManager();
        const auto texture = manager.tryGetAndCapture(std::make_shared<TextureHandle>(shared->texture), false);
        if (!texture) return OwnedPixels{shared->contentArea, {}};
        std::vector<uint32_t> pixels(size_t(texture->size().x * texture->size().y));
        Texture::getPixelData(*texture, std::nullopt, 0, std::as_writable_bytes(std::span(pixels)));
        manager.release(*texture);
        return OwnedPixels{shared->contentArea, std::move(pixels)};
    }
    // Each channel of the pixel at p within a few levels of the expected BGRA word.
    static void expectPixel(const OwnedPixels& image, Int2 p, uint32_t expected) {
        SCOPED_TRACE(::testing::Message() << "pixel " << p.x << "," << p.y);
        const Int2 at = p - image.area.origin;
        ASSERT_TRUE(at.x >= 0 && at.y >= 0 && at.x < image.area.size.x && at.y < image.area.size.y);
        const uint32_t actual = image.pixels[size_t(at.y * image.area.size.x + at.x)];
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int((actual >> shift) & 0xFF), int((expected >> shift) & 0xFF), 3)
                << std::hex << "0x" << actual << " against 0x" << expected;
    }
    // Merges the layer down and gives the one pixel layer the drawing then holds (none, with a
    // failure, otherwise).
    std::shared_ptr<PixelLayer> mergeDownIntoPixels(const GUID& upper) {
        mergeDown(editor(), MergeDown{upper});
        EXPECT_EQ(drawing->layers.size(), 1u);
        auto merged = drawing->layers.size() == 1 ? layer<PixelLayer>(drawing->layers[0]) : nullptr;
        EXPECT_TRUE(merged) << "one pixel layer replaces both";
        return merged;
    }
    // After a raster merge: undo takes the new layer's texture from the project along with the
    // layer, redo gives both back.
    void expectRasterUndoRedo(const std::map<std::string, std::string>& before, const GUID& made) {
        const auto pixels = ownedPixels(made);
        expectUndoRedo(before);
        ed().undo();
        EXPECT_FALSE(ownedPixels(made)) << "undo drops the merged texture's owner";
        ed().redo();
        EXPECT_EQ(ownedPixels(made), pixels) << "redo gives the merged pixels back";
        lookUpAgain();
    }

    // The clip at the current frame, as it draws itself.
    [[nodiscard]] std::vector<uint32_t> frame() const {
        return test::renderClipFrame(*engine, editor(), editor().currentFrame());
    }
    // The current frame against an earlier one, by ImageMagick (1 % fuzz): no pixel differs.
    void expectFrame(const std::vector<uint32_t>& expected, const char* when) const {
        SCOPED_TRACE(when);
        const Int2 size{clip().resolution.width, clip().resolution.height};
        if (const auto differing = test::imageMagickDifferingPixels(expected, frame(), size)) {
            EXPECT_EQ(*differing, 0);
        }
    }
    static int64_t paintedPixels(const std::vector<uint32_t>& pixels) {
        return std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0; });
    }
    // A placement by whole pixels, scaled by a power of two: shapes carried between such layer
    // spaces cover the same pixels exactly.
    static Transform placedAt(Float2 position, float scale = 1) {
        Transform t;
        t.position = position;
        t.scale = {scale, scale};
        return t;
    }

    // The first point of each shape of a vector layer.
    static std::vector<Float2> firstPoints(const VectorLayer& layer) {
        std::vector<Float2> out;
        for (const VectorLayerShape& s : layer.shapes) out.push_back(s.path.subpaths.at(0).controlPoints.at(0).position);
        return out;
    }

    std::shared_ptr<StandardAnimationLayer> film;
    std::shared_ptr<AnimationDrawing> drawing;
    int64_t drawings = 0;
    int alerts = 0;
    NotificationManager::Remover countAlerts =
        Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [this] { ++alerts; });
};

TEST_F(MergeDownTest, TheResolverListsTheEditedDrawingBottomFirstWithGroupChildren) {
    const auto a = vector("a", {{0, 0}, {1, 1}});
    const auto g = group("g");
    const auto child = vector("child", {{0, 0}, {1, 1}}, g.get());
    const VisualLayerHierarchyResolver current(ed().shared_from_this());
    EXPECT_EQ(current.roots(), (std::vector<GUID>{a->id(), g->id()}));
    EXPECT_EQ(current.children(g->id()), (std::vector<GUID>{child->id()}));
    EXPECT_TRUE(current.children(a->id()).empty());

    const auto other = addDrawing(clip(), *film, "other", 5, 6);
    const VisualLayerHierarchyResolver fixed(ed().shared_from_this(), other);
    EXPECT_TRUE(fixed.roots().empty());
    editor().setCurrentFrame(5);
    EXPECT_TRUE(current.roots().empty());
}

// Each vector route: where the shapes land (by their first points, bottom first), which layers
// go, which layer is selected, and one undo step restoring the stored clip.
TEST_F(MergeDownTest, VectorRoutesKeepShapesAsVectorsInOrder) {
    enum class Kind { vector, path, group };
    enum class Keeps { upper, lower, newLayer };
    struct Case {
        const char* label;
        Kind upper, lower;
        Keeps keeps;
    };
    const Case cases[] = {
        {"vector onto vector", Kind::vector, Kind::vector, Keeps::lower},
        {"vector onto path", Kind::vector, Kind::path, Keeps::upper},
        {"vector onto group", Kind::vector, Kind::group, Keeps::upper},
        {"path onto vector", Kind::path, Kind::vector, Keeps::lower},
        {"plain paths that do not join", Kind::path, Kind::path, Keeps::newLayer},
        {"group onto vector", Kind::group, Kind::vector, Keeps::lower},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        freshDrawing();
        const std::string p = std::to_string(n++);
        const auto make = [&](Kind kind, const std::string& id, float x, RGBAColor colour) -> GUID {
            const Rect square{{x, 0}, {2, 2}};
            switch (kind) {
                case Kind::vector: return vector(id, square)->id();
                case Kind::path: return path(id, square, colour)->id();
                case Kind::group: {
                    const auto g = group(id);
                    vector(id + ".child", square, g.get());
                    return g->id();
                }
            }
            return GUID("none");
        };
        const GUID base = vector(p + "base", {{-9, 0}, {1, 1}})->id();
        const GUID lower = make(c.lower, p + "lower", 10, {1, 0, 0, 1});
        const GUID upper = make(c.upper, p + "upper", 20, {0, 1, 0, 1});
        const auto before = record();
        const size_t stepsBefore = steps();
        const size_t layersBefore = drawing->layers.size();

        mergeDown(editor(), MergeDown{upper});

        EXPECT_EQ(steps(), stepsBefore + 1);
        EXPECT_EQ(history().undoStack().back().localizationKey, "action.merge_down");
        const GUID kept = c.keeps == Keeps::upper ? upper : c.keeps == Keeps::lower ? lower : drawing->layers.back();
        const auto result = layer<VectorLayer>(kept);
        ASSERT_TRUE(result);
        EXPECT_EQ(ed().selectedLayer(), kept);
        EXPECT_EQ(firstPoints(*result), (std::vector<Float2>{{10, 0}, {20, 0}}));
        EXPECT_TRUE(clip().layers[base]);
        EXPECT_EQ(bool(clip().layers[upper]), c.keeps == Keeps::upper);
        EXPECT_EQ(bool(clip().layers[lower]), c.keeps == Keeps::lower);
        EXPECT_EQ(drawing->layers.size(), layersBefore - 1);
        EXPECT_EQ(drawing->layers.back(), kept);
        if (c.keeps == Keeps::newLayer) {
            EXPECT_EQ(result->name, p + "lower");
        }
        expectUndoRedo(before);
    }
}

TEST_F(MergeDownTest, ShapesAreCarriedIntoTheReceivingLayersSpaceWithTheirStrokes) {
    const auto lower = vector("lower", {{0, 0}, {1, 1}});
    lower->transform = Transform::identity;
    lower->transform.position = {100, 0};
    const auto upper = vector("upper", {{1, 1}, {1, 1}});
    upper->transform = Transform::identity;
    upper->transform.scale = {2, 2};
    upper->shapes[0].strokeWidth = 3;
    upper->shapes[0].strokeColor = Fill::color({0, 0, 0, 1});
    mergeDown(editor(), MergeDown{upper->id()});
    ASSERT_EQ(lower->shapes.size(), 2u);
    // (1, 1) of the upper layer is (2, 2) in the world and (-98, 2) in the lower layer.
    EXPECT_EQ(lower->shapes[1].path.subpaths[0].controlPoints[0].position, (Float2{-98, 2}));
    EXPECT_EQ(lower->shapes[1].path.subpaths[0].controlPoints[2].position, (Float2{-96, 4}));
    EXPECT_FLOAT_EQ(lower->shapes[1].strokeWidth, 6);
    EXPECT_EQ(lower->shapes[0], squareShape({{0, 0}, {1, 1}}));
}

// The vector routes keep the picture: the frame before the merge, after it, after its undo and
// after its redo match. The upper content is doubled and overlaps the lower one in another
// colour, so a shape carried into the wrong space or drawn in the wrong order shows.
TEST_F(MergeDownTest, VectorRoutesLeaveTheFrameAsItWas) {
    enum class Kind { vector, path, group };
    struct Case {
        const char* label;
        Kind upper, lower;
        bool sameFill;  // paths of one fill join into one path
    };
    const Case cases[] = {
        {"vector onto vector", Kind::vector, Kind::vector, false},
        {"vector onto path", Kind::vector, Kind::path, false},
        {"vector onto group", Kind::vector, Kind::group, false},
        {"path onto vector", Kind::path, Kind::vector, false},
        {"paths that join", Kind::path, Kind::path, true},
        {"plain paths that do not join", Kind::path, Kind::path, false},
        {"group onto vector", Kind::group, Kind::vector, false},
        {"group onto group", Kind::group, Kind::group, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        freshDrawing();
        const std::string p = std::to_string(drawings);
        // Vector shapes carry a 2-pixel stroke centred on their whole-pixel edges.
        const auto make = [&](Kind kind, const std::string& id, Rect square, RGBAColor colour,
                              const Transform& placement) -> GUID {
            const auto stroked = [&](VectorLayer& l) {
                l.shapes[0].fill = Fill::color(colour);
                l.shapes[0].strokeWidth = 2;
                l.shapes[0].strokeColor = Fill::color({0, 1, 0, 1});
            };
            switch (kind) {
                case Kind::vector: {
                    const auto l = vector(id, square);
                    stroked(*l);
                    l->transform = placement;
                    return l->id();
                }
                case Kind::path: {
                    const auto l = path(id, square, colour);
                    l->transform = placement;
                    return l->id();
                }
                case Kind::group: {
                    const auto g = group(id);
                    g->transform = placement;
                    const auto child = vector(id + ".child", square, g.get());
                    stroked(*child);
                    child->transform = placedAt({2, 1});
                    return g->id();
                }
            }
            return GUID("none");
        };
        const GUID lower = make(c.lower, p + "lower", {{10, 8}, {40, 30}}, {1, 0, 0, 1}, placedAt({6, 4}));
        const RGBAColor upperColour = c.sameFill ? RGBAColor{1, 0, 0, 1} : RGBAColor{0, 0, 1, 1};
        const GUID upper = make(c.upper, p + "upper", {{0, 0}, {16, 12}}, upperColour, placedAt({30, 20}, 2));
        ASSERT_TRUE(canMergeDownAsVectors(editor(), *clip().layers[upper], *clip().layers[lower]) ||
                    (c.sameFill && Editor::canAutoMergeLayer(*layer<PathLayer>(upper), *layer<PathLayer>(lower))))
            << "the pair merges as vectors";
        clip().refreshFlags.allAreDirty = true;
        const auto before = frame();
        ASSERT_GT(paintedPixels(before), 1000);

        mergeDown(editor(), MergeDown{upper});

        ASSERT_EQ(drawing->layers.size(), 1u);
        EXPECT_FALSE(layer<PixelLayer>(drawing->layers[0])) << "not the raster route";
        expectFrame(before, "after the merge");
        ed().undo();
        lookUpAgain();
        expectFrame(before, "after its undo");
        ed().redo();
        lookUpAgain();
        expectFrame(before, "after its redo");
    }
}

TEST_F(MergeDownTest, JoinablePathsBecomeOnePathInTheLowerLayer) {
    const auto lower = path("lower", {{0, 0}, {2, 2}});
    const auto upper = path("upper", {{10, 0}, {2, 2}});
    lower->strokeAlignment = StrokeAlignment::inside;
    upper->strokeAlignment = StrokeAlignment::inside;
    const auto before = record();
    mergeDown(editor(), MergeDown{upper->id()});
    EXPECT_FALSE(clip().layers[upper->id()]);
    ASSERT_EQ(lower->path.subpaths.size(), 2u);
    EXPECT_EQ(lower->fill, Fill::color({0, 0, 1, 1}));
    EXPECT_EQ(ed().selectedLayer(), lower->id());
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.merge_down");
    expectUndoRedo(before);
}

// Pairs that must not merge as vectors go to the rasterising route, which leaves both layers as
// they are until the layer rasterisation is available here; nothing is recorded either way.
TEST_F(MergeDownTest, PairsThatWouldChangeTheirLookAreRasterizedIntoOnePixelLayer) {
    KeyframeData animatedOpacity;
    animatedOpacity.set(KeyframeChannel::channel("op"),
                        KeyframeChannelData{{0, 10}, {EasingCurve::linear(), EasingCurve::linear()},
                                            KeyframeValues{std::vector<float>{0, 1}}});
    struct Case {
        const char* label;
        std::function<GUID(MergeDownTest&, const std::string& p)> make;  // the upper layer over its lower one
    };
    const Case cases[] = {
        {"upper at half opacity",
         [](MergeDownTest& t, const std::string& p) {
             t.vector(p + "l", {{0, 0}, {1, 1}});
             auto u = t.vector(p + "u", {{0, 0}, {1, 1}});
             u->opacity = 0.5f;
             return u->id();
         }},
        {"lower multiplies",
         [](MergeDownTest& t, const std::string& p) {
             t.vector(p + "l", {{0, 0}, {1, 1}})->blendMode = BlendMode::multiply;
             return t.vector(p + "u", {{0, 0}, {1, 1}})->id();
         }},
        {"upper has an opacity channel",
         [&](MergeDownTest& t, const std::string& p) {
             t.vector(p + "l", {{0, 0}, {1, 1}});
             auto u = t.vector(p + "u", {{0, 0}, {1, 1}});
             u->keyframes = animatedOpacity;
             return u->id();
         }},
        {"lower is a clipping mask",
         [](MergeDownTest& t, const std::string& p) {
             t.vector(p + "l", {{0, 0}, {1, 1}})->maskingData.clipping = true;
             return t.vector(p + "u", {{0, 0}, {1, 1}})->id();
         }},
        {"half-opaque vector layer over a path",
         [](MergeDownTest& t, const std::string& p) {
             t.path(p + "l", {{0, 0}, {1, 1}});
             auto u = t.vector(p + "u", {{0, 0}, {1, 1}});
             u->opacity = 0.5f;
             return u->id();
         }},
        {"trimmed path over a vector layer",
         [](MergeDownTest& t, const std::string& p) {
             t.vector(p + "l", {{0, 0}, {1, 1}});
             auto u = t.path(p + "u", {{0, 0}, {1, 1}});
             u->endTrim = 0.5f;
             return u->id();
         }},
        {"text over a vector layer",
         [](MergeDownTest& t, const std::string& p) {
             t.vector(p + "l", {{0, 0}, {1, 1}});
             return t.add<TextLayer>(p + "u")->id();
         }},
        {"vector layer over text",
         [](MergeDownTest& t, const std::string& p) {
             t.add<TextLayer>(p + "l");
             return t.vector(p + "u", {{0, 0}, {1, 1}})->id();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        freshDrawing();
        const GUID upper = c.make(*this, std::to_string(drawings));
        const GUID lower = drawing->layers.front();
        EXPECT_FALSE(canMergeDownAsVectors(editor(), *clip().layers[upper], *clip().layers[lower]));
        const auto before = record();
        const size_t stepsBefore = steps();
        const auto merged = mergeDownIntoPixels(upper);
        ASSERT_EQ(steps(), stepsBefore + 1);
        EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.merge_down");
        EXPECT_FALSE(clip().layers[upper]);
        EXPECT_FALSE(clip().layers[lower]);
        ASSERT_TRUE(merged);
        EXPECT_EQ(merged->name, lower.text());
        EXPECT_EQ(ed().selectedLayer(), merged->id());
        expectRasterUndoRedo(before, merged->id());
    }
}

TEST_F(MergeDownTest, TheRasterRouteDrawsTheLowerLayerThenTheUpperOneIntoTheirComposite) {
    const auto lower = vector("lower", {{10, 8}, {20, 16}});
    const auto upper = vector("upper", {{20, 12}, {20, 16}});
    upper->shapes[0].fill = Fill::color({0, 0, 1, 1});
    upper->opacity = 0.5f;
    const auto before = record();
    const auto merged = mergeDownIntoPixels(upper->id());
    ASSERT_TRUE(merged);
    const auto image = ownedPixels(merged->id());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->area, IntRect(10, 8, 30, 20)) << "cropped to both squares";
    expectPixel(*image, {12, 10}, 0xFFFF0000u);  // the lower square alone
    expectPixel(*image, {25, 18}, 0xFF80007Fu);  // half blue over red
    expectPixel(*image, {35, 26}, 0x8000007Fu);  // half blue alone, premultiplied
    expectPixel(*image, {12, 26}, 0);            // neither
    expectRasterUndoRedo(before, merged->id());
}

TEST_F(MergeDownTest, MergingOntoAPixelLayerDrawsInThatLayersSpaceAndKeepsItsPlacement) {
    const auto lower = add<PixelLayer>("paint");
    lower->transform.position = {4, 2};
    lower->transform.scale = {2, 2};
    const auto upper = vector("upper", {{20, 12}, {10, 8}});
    const auto merged = mergeDownIntoPixels(upper->id());
    ASSERT_TRUE(merged);
    const auto image = ownedPixels(merged->id());
    ASSERT_TRUE(image);
    // The world square at half size, taken back by the lower layer's placement.
    EXPECT_EQ(image->area, IntRect(8, 5, 5, 4));
    EXPECT_EQ(std::count(image->pixels.begin(), image->pixels.end(), 0xFFFF0000u), 5 * 4);
    const Float2 origin = merged->transform.getAffineTransform() * Float2{8, 5};
    EXPECT_NEAR(origin.x, 20, 1e-3);
    EXPECT_NEAR(origin.y, 12, 1e-3);
}

TEST_F(MergeDownTest, HiddenLockedAndBottomLayersAreRefused) {
    struct Case {
        const char* label;
        std::function<void(BaseLayer& upper, BaseLayer* lower)> spoil;
        bool bottom;
        int alerts;
    };
    const Case cases[] = {
        {"hidden", [](BaseLayer& u, BaseLayer*) { u.visible = false; }, false, 1},
        {"locked", [](BaseLayer& u, BaseLayer*) { u.locked = true; }, false, 1},
        {"the frame-by-frame layer locked", [this](BaseLayer&, BaseLayer*) { film->locked = true; }, false, 1},
        {"the layer below hidden", [](BaseLayer&, BaseLayer* l) { l->visible = false; }, false, 1},
        {"the layer below locked", [](BaseLayer&, BaseLayer* l) { l->locked = true; }, false, 1},
        {"nothing below", [](BaseLayer&, BaseLayer*) {}, true, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        drawing->layers.clear();
        film->locked = false;
        const std::string p = std::to_string(n++);
        const auto lower = c.bottom ? nullptr : path(p + "l", {{0, 0}, {1, 1}});
        const auto upper = vector(p + "u", {{5, 5}, {1, 1}});
        c.spoil(*upper, lower.get());
        const auto before = record();
        const size_t stepsBefore = steps();
        alerts = 0;
        mergeDown(editor(), MergeDown{upper->id()});
        EXPECT_EQ(alerts, c.alerts);
        EXPECT_EQ(record(), before);
        EXPECT_EQ(steps(), stepsBefore);
    }
    // With every edit allowed the hidden layer merges, and its shapes still count.
    film->locked = false;
    drawing->layers.clear();
    const auto lower = vector("allowed.l", {{0, 0}, {1, 1}});
    const auto upper = vector("allowed.u", {{5, 5}, {1, 1}});
    upper->locked = true;
    ed().allowAllEditsRegardlessOfLayerLockedStateOrVisibility = true;
    mergeDown(editor(), MergeDown{upper->id()});
    EXPECT_EQ(lower->shapes.size(), 2u);
}

TEST_F(MergeDownTest, GroupsOfVectorArtMoveTheirChildrenIntoTheLowerGroup) {
    const auto lowerGroup = group("lower");
    const auto a = vector("a", {{0, 0}, {1, 1}}, lowerGroup.get());
    const auto upperGroup = group("upper");
    const auto b = vector("b", {{4, 0}, {1, 1}}, upperGroup.get());
    const auto c = path("c", {{8, 0}, {1, 1}}, {0, 1, 0, 1}, upperGroup.get());
    const auto before = record();
    mergeDown(editor(), MergeDown{upperGroup->id()});
    EXPECT_FALSE(clip().layers[upperGroup->id()]);
    EXPECT_EQ(lowerGroup->children, (std::vector<GUID>{a->id(), b->id(), c->id()}));
    EXPECT_EQ(b->parentGroupId, lowerGroup->id());
    EXPECT_EQ(ed().selectedLayer(), lowerGroup->id());
    expectUndoRedo(before);
}

TEST_F(MergeDownTest, ThePathJoinTestAcceptsOnlyPathsThatLookTheSameAsOne) {
    KeyframeData keyed;
    keyed.set(KeyframeChannel::channel("sw"), KeyframeChannelData{{0}, {EasingCurve::linear()},
                                                                   KeyframeValues{std::vector<float>{1}}});
    const auto stroked = [](PathLayer& l) {
        l.fill = Fill::color(RGBAColor::clear);
        l.strokeColor = Fill::color({0, 0, 0, 1});
        l.strokeWidth = 2;
    };
    struct Case {
        const char* label;
        std::function<void(PathLayer& a, PathLayer& b)> setUp;
        bool joins;
    };
    const Case cases[] = {
        {"equal solid fills", [](PathLayer&, PathLayer&) {}, true},
        {"different fills", [](PathLayer& a, PathLayer&) { a.fill = Fill::color({1, 0, 0, 1}); }, false},
        {"fill and stroke on one",
         [](PathLayer& a, PathLayer&) {
             a.strokeColor = Fill::color({0, 0, 0, 1});
             a.strokeWidth = 1;
         },
         false},
        {"an invisible stroke does not count",
         [](PathLayer& a, PathLayer&) {
             a.strokeColor = Fill::color({0, 0, 0, 0});
             a.strokeWidth = 4;
         },
         true},
        {"equal strokes", [&](PathLayer& a, PathLayer& b) { stroked(a), stroked(b); }, true},
        {"strokes of other widths",
         [&](PathLayer& a, PathLayer& b) {
             stroked(a), stroked(b);
             b.strokeWidth = 3;
         },
         false},
        {"strokes of other joins",
         [&](PathLayer& a, PathLayer& b) {
             stroked(a), stroked(b);
             b.joinStyle = LineJoinStyle::round;
         },
         false},
        {"99 % opacity", [](PathLayer& a, PathLayer&) { a.opacity = 0.99f; }, false},
        {"passthrough blending", [](PathLayer&, PathLayer& b) { b.blendMode = BlendMode::passthrough; }, false},
        {"a clipping mask", [](PathLayer&, PathLayer& b) { b.maskingData.clipping = true; }, false},
        {"keyframes", [&](PathLayer& a, PathLayer&) { a.keyframes = keyed; }, false},
        {"an effect", [](PathLayer& a, PathLayer&) { a.effects = std::vector<GUID>{GUID("blur")}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PathLayer a(GUID("a")), b(GUID("b"));
        a.fill = b.fill = Fill::color({0, 0, 1, 1});
        c.setUp(a, b);
        EXPECT_EQ(Editor::canAutoMergeLayer(a, b), c.joins);
        EXPECT_EQ(Editor::canAutoMergeLayer(b, a), c.joins);
    }
}

TEST_F(MergeDownTest, MergeAllVisibleMakesOneVectorLayerAtTheAnchorsPlaceAndKeepsTheSources) {
    const auto a = vector("a", {{0, 0}, {1, 1}});
    const auto hidden = vector("hidden", {{50, 0}, {1, 1}});
    hidden->visible = false;
    const auto b = path("b", {{10, 0}, {1, 1}});
    const auto g = group("g");
    vector("g.child", {{20, 0}, {1, 1}}, g.get());
    const auto before = record();
    const size_t stepsBefore = steps();
    mergeAllVisibleLayers(editor(), MergeAll{b->id()});
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.merge_all_visible");
    ASSERT_EQ(drawing->layers.size(), 5u);
    const auto merged = layer<VectorLayer>(drawing->layers[2]);
    ASSERT_TRUE(merged);
    EXPECT_EQ(drawing->layers[3], b->id());
    EXPECT_EQ(merged->name, "b");
    EXPECT_EQ(ed().selectedLayer(), merged->id());
    EXPECT_EQ(firstPoints(*merged), (std::vector<Float2>{{0, 0}, {10, 0}, {20, 0}}));
    for (const auto& source : {a->id(), hidden->id(), b->id(), g->id()}) EXPECT_TRUE(clip().layers[source]);
    expectUndoRedo(before);
}

// Merging all visible vector layers adds one layer that draws what they drew: the frame is as
// before with the sources shown, with them hidden (the new layer alone), and after the undo. A
// hidden source contributes nothing.
TEST_F(MergeDownTest, MergeAllVisibleMakesALayerThatDrawsTheFrameOfTheVisibleLayers) {
    const auto a = vector("a", {{10, 8}, {40, 30}});
    a->transform = placedAt({6, 4});
    a->shapes[0].strokeWidth = 2;
    a->shapes[0].strokeColor = Fill::color({0, 1, 0, 1});
    const auto hidden = vector("hidden", {{100, 70}, {10, 10}});
    hidden->visible = false;
    const auto b = path("b", {{0, 0}, {16, 12}});
    b->transform = placedAt({30, 20}, 2);
    const auto g = group("g");
    g->transform = placedAt({-4, 40}, 2);
    const auto child = vector("g.child", {{10, 0}, {8, 8}}, g.get());
    child->transform = placedAt({2, 1});
    child->shapes[0].strokeWidth = 1;
    child->shapes[0].strokeColor = Fill::color({0, 1, 0, 1});
    path("g.path", {{14, 4}, {8, 8}}, {1, 1, 0, 1}, g.get());
    clip().refreshFlags.allAreDirty = true;
    const auto before = frame();
    ASSERT_GT(paintedPixels(before), 1000);

    mergeAllVisibleLayers(editor(), MergeAll{b->id()});

    ASSERT_EQ(drawing->layers.size(), 5u);
    const auto merged = layer<VectorLayer>(drawing->layers[2]);
    ASSERT_TRUE(merged);
    expectFrame(before, "after the merge");
    const auto showSources = [&](bool shown) {
        for (const auto& source : {a->id(), b->id(), g->id()}) {
            clip().layers[source]->visible = shown;
            clip().markLayerAsUpdated(source);
        }
        clip().refreshFlags.allAreDirty = true;
    };
    showSources(false);
    expectFrame(before, "the merged layer alone");
    showSources(true);
    ed().undo();
    lookUpAgain();
    EXPECT_FALSE(clip().layers[merged->id()]);
    expectFrame(before, "after its undo");
}

TEST_F(MergeDownTest, MergeAllVisibleChoosesAGroupOrNothingWhenVectorsCannotHoldTheLayers) {
    // Only invisible layers: an empty vector layer.
    vector("hidden", {{0, 0}, {1, 1}})->visible = false;
    mergeAllVisibleLayers(editor(), MergeAll{drawing->layers[0]});
    ASSERT_EQ(drawing->layers.size(), 2u);
    EXPECT_TRUE(layer<VectorLayer>(drawing->layers[0])->shapes.empty());

    // A group whose path child is trimmed cannot become one vector layer: the result is a group
    // holding copies of its children, which stay where they are.
    drawing->layers.clear();
    const auto g = group("g");
    const auto child = path("g.child", {{3, 0}, {1, 1}}, {0, 0, 1, 1}, g.get());
    child->endTrim = 0.5f;
    const auto before = record();
    mergeAllVisibleLayers(editor(), MergeAll{g->id()});
    ASSERT_EQ(drawing->layers.size(), 2u);
    const auto made = layer<GroupLayer>(drawing->layers[0]);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->collapsed);
    ASSERT_EQ(made->children.size(), 1u);
    const auto copy = layer<PathLayer>(made->children[0]);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->id(), child->id());
    EXPECT_EQ(copy->path, child->path);
    EXPECT_EQ(copy->parentGroupId, made->id());
    EXPECT_EQ(g->children, (std::vector<GUID>{child->id()}));
    expectUndoRedo(before);

    // A visible text layer calls for pixels: one pixel layer of everything visible at the
    // anchor's place, the sources kept.
    drawing->layers.clear();
    const auto v = vector("v", {{10, 8}, {20, 16}});
    const auto text = add<TextLayer>("t");
    const auto textBefore = record();
    const size_t stepsBefore = steps();
    mergeAllVisibleLayers(editor(), MergeAll{text->id()});
    ASSERT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.merge_all_visible");
    ASSERT_EQ(drawing->layers.size(), 3u);
    EXPECT_EQ(drawing->layers[0], v->id());
    EXPECT_EQ(drawing->layers[2], text->id());
    const auto pixels = layer<PixelLayer>(drawing->layers[1]);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->name, "t");
    EXPECT_EQ(ed().selectedLayer(), pixels->id());
    const auto image = ownedPixels(pixels->id());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->area, IntRect(10, 8, 20, 16));
    EXPECT_EQ(std::count(image->pixels.begin(), image->pixels.end(), 0xFFFF0000u), 20 * 16);
    expectRasterUndoRedo(textBefore, pixels->id());
}

TEST_F(MergeDownTest, APendingAutomaticMergeRunsOnlyWhileActiveAndEnabled) {
    const auto lower = path("lower", {{0, 0}, {1, 1}});
    const auto upper = path("upper", {{5, 0}, {1, 1}});
    ASSERT_TRUE(ed().active());

    ed().setLayerToBeAutoMerged(upper->id());
    ed().layerAutoMergeEnabled = false;
    ed().performPendingAutoMerge();
    EXPECT_TRUE(clip().layers[upper->id()]);
    EXPECT_EQ(ed().layerToBeAutoMerged(), upper->id());

    ed().layerAutoMergeEnabled = true;
    ed().setActiveFlag(false);
    ed().performPendingAutoMerge();
    EXPECT_TRUE(clip().layers[upper->id()]);

    // Selecting another layer runs it.
    ed().setActiveFlag(true);
    const auto before = record();
    ed().setSelectedLayer(lower->id());
    EXPECT_FALSE(ed().layerToBeAutoMerged());
    EXPECT_FALSE(clip().layers[upper->id()]);
    EXPECT_EQ(lower->path.subpaths.size(), 2u);
    expectUndoRedo(before);
}

TEST_F(MergeDownTest, AFreshPathJoinsAMatchingNeighbourOnly) {
    const auto below = path("below", {{0, 0}, {1, 1}});
    const auto fresh = path("fresh", {{5, 0}, {1, 1}});
    const auto above = path("above", {{9, 0}, {1, 1}}, {1, 0, 0, 1});
    ed().autoMergeLayer(*fresh, 1);  // a different fill above
    EXPECT_TRUE(clip().layers[fresh->id()]);
    ed().autoMergeLayer(*fresh, 5);  // past the end
    EXPECT_TRUE(clip().layers[fresh->id()]);
    ed().autoMergeLayer(*fresh, -1);
    EXPECT_FALSE(clip().layers[fresh->id()]);
    EXPECT_EQ(below->path.subpaths.size(), 2u);
    EXPECT_EQ(above->path.subpaths.size(), 1u);
}

TEST_F(MergeDownTest, TheSelectedFrameByFrameLayerTakesDrawingsOnlyInGaps) {
    addDrawing(clip(), *film, "film.6", 6, 8);
    struct Case {
        int64_t frame;
        bool ignoring, accepts;
    };
    for (const Case c : {Case{2, false, false}, Case{5, false, true}, Case{8, false, false}, Case{9, false, true},
                         Case{2, true, true}}) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(selectedAnimationLayerAcceptsDrawing(editor(), c.frame, c.ignoring), c.accepts);
    }
    film->locked = true;
    EXPECT_FALSE(selectedAnimationLayerAcceptsDrawing(editor(), 5, true));
    film->locked = false;
    film->isAudioLayer = true;
    EXPECT_FALSE(selectedAnimationLayerAcceptsDrawing(editor(), 5, true));
}

TEST_F(MergeDownTest, NewFrameByFrameLayersGoAboveTheSelection) {
    const auto other = addTimelineLayer(clip(), "other");
    editor().selectLayer(film->id(), true);
    ed().setSelectedTool(std::nullopt);
    const auto above = addAnimationLayerAboveSelection(editor(), false, nullptr);
    ASSERT_TRUE(above);
    const std::vector<GUID>& order = clip().data.animationLayerOrder;
    const auto at = std::find(order.begin(), order.end(), film->id());
    ASSERT_LT(at + 2, order.end() + 1);
    EXPECT_EQ(std::vector<GUID>(at, at + 3), (std::vector<GUID>{film->id(), *above, other->id()}));

    // Inside an open group: at the top of its children.
    const auto groupId = addLayer(editor(), AddLayerAction{LayerType::group, {}, {}, {}, 99, false});
    ASSERT_TRUE(groupId);
    const auto g = layer<GroupLayer>(*groupId);
    addLayer(editor(), AddLayerAction{LayerType::standard, {}, {}, g->id(), 0, false});
    editor().selectLayer(g->id(), true);
    const auto inside = addAnimationLayerAboveSelection(editor(), false, nullptr);
    ASSERT_TRUE(inside);
    EXPECT_EQ(g->children.back(), *inside);

    // A frame-by-frame layer selected needs none; a group selected gets one.
    editor().selectLayer(film->id(), true);
    const size_t count = clip().data.animationLayerOrder.size() + g->children.size();
    ensureDrawingLayerSelected(editor());
    EXPECT_EQ(clip().data.animationLayerOrder.size() + g->children.size(), count);
    editor().selectLayer(g->id(), true);
    ensureDrawingLayerSelected(editor());
    EXPECT_EQ(clip().data.animationLayerOrder.size() + g->children.size(), count + 1);
}

}  // namespace
}  // namespace pemlark
