// Merging a frame-by-frame layer into the one below on a real project: which layers may merge,
// how the two layers' drawings are cut into the merged layer's drawings, the rendered frames
// against the two layers' composite, undo and redo of the whole step, and the one asynchronous
// edit at a time behind the progress screen.
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/EditorRendering.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Merge.hpp"
#include "engine/editor/commands/MergeRecords.hpp"
#include "engine/editor/commands/Rasterize.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <map>
#include <set>

namespace pemlark {
namespace {

using Behaviour = Preferences::AnimationLayerMergeBehaviour;
using Merge = DrawingMerge;

// A short description of a plan entry: its kind and range.
std::string mergeEntryText(const Merge& m) {
    // The kind comes from the strategy held in the variant, and the last branch takes whatever is
    // not named before it. A vector merge lists its targets, g for a group and v otherwise: two
    // plain vector layers over frames 1 to 5 read "vector(vv) 1-5", and no targets read
    // "vector()".
    std::string kind = std::visit(
        [](const auto& s) -> std::string {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, Merge::Vector>) {
                std::string t = "vector(";
                for (const auto& target : s.vectorGroupLayers) t += target.group ? "g" : "v";
                return t + ")";
            } else if constexpr (std::is_same_v<S, Merge::KeepDrawingLayers>) {
                return "keep";
            } else if constexpr (std::is_same_v<S, Merge::SingleDrawing>) {
                return "copy";
            } else {
                return "raster";
            }
        },
        m.strategy);
    return kind + " " + std::to_string(m.range.first) + "-" + std::to_string(m.range.second);
}

// Holds one upper and one bottom timeline layer and offers two ways to test them: plan() shows how
// the drawings would be cut, merge() runs the edit to its end. record() and renderClip() are taken
// before and after to compare what is stored and what is drawn.
class MergeAnimationLayersTest : public test::AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
        // The tests' expected plans depend on this preference, so it is set to a known value
        // before each test. Cases that need another behaviour set it themselves.
        engine->preferences()->setAnimationLayerMergeBehaviour(Behaviour::keepOnlyAnimatedLayersSeparateIfPossible);
    }

    // Bottom layer B first, then the upper layer U above it.
    void makeLayers(std::vector<std::pair<int64_t, int64_t>> upperRanges,
                    std::vector<std::pair<int64_t, int64_t>> bottomRanges) {
        // The names double as layer ids, so tests look up "U" and "B" directly. A test that calls
        // this repeatedly must first remove the earlier pair. Each range gives one drawing, first
        // and last frame included.
        bottom = addTimelineLayer(clip(), "B", std::move(bottomRanges));
        upper = addTimelineLayer(clip(), "U", std::move(upperRanges));
    }
    [[nodiscard]] std::shared_ptr<AnimationDrawing> drawingOf(const StandardAnimationLayer& layer, size_t i) const {
        // at() throws for a drawing the layer does not have, which ends the test there instead of
        // reading past the list.
        return clip().getDrawing(layer.drawings.at(i));
    }
    [[nodiscard]] std::vector<std::string> plan() {
        std::vector<std::string> out;
        for (const Merge& m : planDrawingMerges(editor(), *upper, *bottom)) out.push_back(mergeEntryText(m));
        return out;
    }
    // Reads the ids at the moment of the call, so the layers must have been made before.
    [[nodiscard]] MergeAnimationLayers action() const { return {upper->id(), bottom->id()}; }
    // Runs the merge to its end on the main queue.
    void merge() {
        // The merge is asynchronous and goes on through the main queue. Checking its results
        // without draining the queue first would look at a half-finished edit.
        const auto task = mergeAnimationLayers(screen->editor, action(), progress);
        testkit::drainUntil([&] { return task.isDone(); });
    }
    [[nodiscard]] std::shared_ptr<StandardAnimationLayer> mergedLayer() const {
        // The merged layer takes over the upper layer's name but has a new id, so the name finds
        // it and the id checks rule out the sources. Only the top level of the timeline is
        // searched, so a merged layer inside a group is not found. After an undo the result is
        // null.
        for (const GUID& id : clip().data.animationLayerOrder)
            if (const auto layer = std::dynamic_pointer_cast<StandardAnimationLayer>(clip().layers[id]);
                layer && id != upper->id() && id != bottom->id() && layer->name == "U")
                return layer;
        return nullptr;
    }
    // The merged layer's drawings as "start-end:kinds of their layers".
    [[nodiscard]] std::vector<std::string> mergedDrawings() const {
        std::vector<std::string> out;
        const auto merged = mergedLayer();
        // With no merged layer the list is empty, so a comparison with expected drawings fails
        // cleanly instead of following a null pointer.
        if (!merged) return out;
        for (const GUID& id : merged->drawings) {
            const auto d = clip().getDrawing(id);
            std::string t = std::to_string(d->start) + "-" + std::to_string(d->end) + ":";
            // The layer type is written as its number with a comma after each, so a drawing over
            // frames 1 to 5 with one layer reads "1-5:" then that number and a comma.
            for (const GUID& l : d->layers) t += std::to_string(int(clip().layers[l]->type())) + ",";
            out.push_back(t);
        }
        return out;
    }
    // What the clip stores, and the owners of every shared texture.
    [[nodiscard]] std::map<std::string, std::string> record() const {
        // The stored clip alone would not show a texture that was lost or left behind, so the
        // shared textures' owners are added to the same map and compared with it.
        std::map<std::string, std::string> out = test::storedClipRecords(clip());
        const auto resources = project->resources();
        std::set<std::string> owners;
        resources->sharedTextures.read([&](const auto& textures) {
            for (const auto& [owner, texture] : textures) {
                const IntRect& a = texture.contentArea;
                // The content area is part of the text, so a texture that keeps its owner but
                // changes its position or size also makes two records differ.
                owners.insert(owner.layer.text() + " " + std::to_string(a.origin.x) + "," + std::to_string(a.origin.y) +
                              " " + std::to_string(a.size.x) + "x" + std::to_string(a.size.y));
            }
        });
        for (const std::string& o : owners) out["owner " + o] = o;
        return out;
    }
    // Undo gives back the clip as it was before the merge, redo the clip as merged.
    void expectUndoAndRedoRestore(const std::map<std::string, std::string>& before) {
        // The merged state has to be recorded before the undo, as it is what the redo is measured
        // against. A single undo must be enough, so a merge spread over two steps would fail here.
        // The clip is left merged when this returns.
        const auto after = record();
        pemlark::undo(*editor().editor());
        EXPECT_EQ(record(), before);
        pemlark::redo(*editor().editor());
        EXPECT_EQ(record(), after);
    }
    // The clip rendered at the frame in its own pixels, as BGRA bytes, as one display segment.
    std::vector<std::byte> renderClip(int64_t frame) {
        const Int2 size{clip().resolution.width, clip().resolution.height};
        ResourceManager& manager = *engine->resourceManager();
        // The texture is taken from the resource manager and handed back below, after its bytes
        // have been copied out. The returned pixels therefore do not depend on it.
        const auto texture = getAndCaptureTexture(manager, TextureDescriptor::create(size, TexturePixelFormat::bgra8));
        const RenderDataServices& services = editor().renderDataServices();
        const auto set = engine->renderDataSets()->get(RenderDataSetHandle{clip().id(), frame, false, std::nullopt, true});
        // The render data for this clip and frame has to be up to date before the layer context is
        // built on it.
        set->updateIfNecessary(services, project->id(), {}, std::nullopt);
        AnimationRenderContext animation(double(frame), 0, RenderMode::editing, {clip().id()}, editor().currentClip(),
                                         services.audioOutputSettings.samplingRate);
        animation.services = &services;
        // An identity transform and a target of the clip's own resolution map one clip pixel to
        // one texture pixel, so frames can be compared byte by byte without scaling.
        LayerRenderContext context =
            makeClipLayerRenderContext(AffineTransform::identity, size, TexturePixelFormat::bgra8,
                                       editor().editor()->layerResolver().get(), set.get(), project->id(), &animation,
                                       services);
        context.capturePixelLayerTexturesInQueue = true;
        // Translucent groups draw offscreen and are blended back into the segment's target.
        RenderQueue queue;
        // Order matters in the queue: the segment is opened, cleared, filled by the clip and
        // closed before the graph is handed to the renderer.
        queue.push(BeginDisplaySegmentNode(std::make_shared<const RenderTarget>(texture, gpu::LoadAction::clear)));
        queue.push(ClearNode{});
        clip().render(queue, context);
        queue.push(EndDisplaySegmentNode());
        engine->renderer()->render(queue.graph(), RenderTarget(texture, gpu::LoadAction::clear), RenderMode::editing,
                                   false);
        std::vector<std::byte> pixels = Texture::getPixelData(*texture, std::nullopt, 0);
        manager.release(*texture);
        return pixels;
    }
    static int maxDifference(const std::vector<std::byte>& a, const std::vector<std::byte>& b) {
        // Two bytes differ by at most 255, so 256 for unequal sizes lies above every possible
        // tolerance and cannot pass as a near match.
        if (a.size() != b.size()) return 256;
        int m = 0;
        for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(int(a[i]) - int(b[i])));
        return m;
    }
    static int64_t opaquePixels(const std::vector<std::byte>& pixels) {
        int64_t n = 0;
        // In BGRA the alpha is the fourth byte, so the walk starts at 3 and moves on by 4.
        // Anything but zero counts, translucent pixels included.
        for (size_t i = 3; i < pixels.size(); i += 4) n += pixels[i] != std::byte{0};
        return n;
    }
    static KeyframeData animatedOpacity() {
        // Two keys at 0 and 4 with linear easing run from 0.2 to 1, which gives 0.6 halfway. The
        // value changes from frame to frame, so one rendered image cannot stand for several frames
        // of the drawing.
        KeyframeData k;
        k.set(KeyframeChannel::channel("op"),
              KeyframeChannelData{{0, 4}, {EasingCurve::linear(), EasingCurve::linear()},
                                  KeyframeValues{std::vector<float>{0.2f, 1}}});
        return k;
    }

    // These pointers keep the source layers alive after a merge has taken them out of the clip, so
    // their ids can still be read in the checks that follow.
    std::shared_ptr<StandardAnimationLayer> upper, bottom;
    std::shared_ptr<Progress> progress = std::make_shared<Progress>();
};

TEST_F(MergeAnimationLayersTest, OnlyTwoDrawingSequencesWithDrawingsAndNoSoundMerge) {
    struct Case {
        const char* label;
        std::function<void()> spoil;
    };
    // Each change runs after makeLayers and works on the members, so it spoils the pair just made.
    // The first entry changes nothing and shows that the pair merges when left alone.
    const Case cases[] = {
        {"two layers with drawings", []() {}},
        {"a missing layer", [this]() { upper = std::make_shared<StandardAnimationLayer>(GUID("gone")); }},
        {"a missing bottom layer", [this]() { bottom = std::make_shared<StandardAnimationLayer>(GUID("gone")); }},
        {"an audio layer", [this]() { upper->isAudioLayer = true; }},
        {"an audio bottom layer", [this]() { bottom->isAudioLayer = true; }},
        {"no drawings", [this]() { upper->drawings.clear(); }},
        {"a bottom without drawings", [this]() { bottom->drawings.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        makeLayers({{1, 4}}, {{1, 4}});
        c.spoil();
        EXPECT_EQ(canMergeAnimationLayers(editor(), upper->id(), bottom->id()),
                  std::string(c.label) == "two layers with drawings");
        // The same question with the layers swapped must get the same answer, so a defect is
        // noticed on whichever side it sits.
        EXPECT_EQ(canMergeAnimationLayers(editor(), bottom->id(), upper->id()),
                  std::string(c.label) == "two layers with drawings");
        // Removed by their fixed ids, not through the pointers: two of the cases point upper or
        // bottom at a layer that was never added, and its id would leave the real one in the clip
        // for the next round.
        clip().layers.remove(GUID("U"));
        clip().layers.remove(GUID("B"));
        clip().data.animationLayerOrder.clear();
    }
    // A group on the timeline is no drawing sequence.
    makeLayers({{1, 4}}, {{1, 4}});
    // The group is registered in the clip and placed on the timeline like the other layers, so it
    // is refused for its type and not for being absent.
    auto group = std::make_shared<GroupLayer>(GUID("G"));
    clip().layers.add(group);
    clip().data.animationLayerOrder.push_back(group->id());
    EXPECT_FALSE(canMergeAnimationLayers(editor(), group->id(), bottom->id()));
    EXPECT_FALSE(canMergeAnimationLayers(editor(), upper->id(), group->id()));
}

TEST_F(MergeAnimationLayersTest, DrawingsAreCutIntoSegmentsMergedAsTheirContentAllows) {
    // In each case u holds the frame ranges of the upper layer and b those of the bottom one. The
    // preparation runs once the layers exist, and plan lists the expected entries in frame order.
    struct Case {
        const char* label;
        std::vector<std::pair<int64_t, int64_t>> u, b;
        Behaviour behaviour;
        std::function<void()> prepare;
        std::vector<std::string> plan;
    };
    // Only the first drawing of each layer gets a square. The two overlap between 4 and 8 on both
    // axes.
    const auto squares = [this]() {
        addSquare(clip(), *drawingOf(*upper, 0), "u.v", Rect{{0, 0}, {8, 8}});
        addSquare(clip(), *drawingOf(*bottom, 0), "b.v", Rect{{4, 4}, {8, 8}});
    };
    const auto keyedUpper = [this, squares]() {
        // The squares have to be made first, since the keyframes go onto the layer "u.v" that they
        // create.
        squares();
        clip().layers[GUID("u.v")]->keyframes = animatedOpacity();
    };
    const auto groups = [this]() {
        for (const auto& [layer, id] : {std::pair{upper, "u"}, std::pair{bottom, "b"}}) {
            const auto drawing = drawingOf(*layer, 0);
            auto group = std::make_shared<GroupLayer>(GUID(std::string(id) + ".g"));
            drawing->add(*group);
            clip().layers.add(group);
            auto child = std::make_shared<VectorLayer>(GUID(std::string(id) + ".g.v"));
            // The child is linked by hand on both sides: it names its drawing and its group, and
            // the group lists it. It is not added to the drawing itself, which holds only the
            // group as its direct layer.
            child->drawingId = drawing->id();
            child->parentGroupId = group->id();
            group->children.push_back(child->id());
            clip().layers.add(child);
        }
    };
    // A cut falls wherever a drawing of either layer starts or ends. With the upper drawing at 3
    // to 6 and the bottom one at 1 to 4, frames 1 and 2 belong to the bottom alone and are copied,
    // 3 and 4 hold both and are merged, 5 and 6 belong to the upper alone. Frames without a
    // drawing get no entry.
    const Case cases[] = {
        {"vector overlap, then the longer drawing copied", {{1, 10}}, {{1, 5}}, Behaviour::keepOnlyAnimatedLayersSeparateIfPossible, squares,
         {"vector(vv) 1-5", "copy 6-10"}},
        {"a keyed layer cut later is rendered per frame", {{1, 10}}, {{1, 5}}, Behaviour::keepOnlyAnimatedLayersSeparateIfPossible, keyedUpper,
         {"keep 1-5", "raster 6-6", "raster 7-7", "raster 8-8", "raster 9-9", "raster 10-10"}},
        {"disjoint drawings leave the gap", {{1, 3}}, {{5, 8}}, Behaviour::keepOnlyAnimatedLayersSeparateIfPossible, squares,
         {"copy 1-3", "copy 5-8"}},
        {"a later upper drawing", {{3, 6}}, {{1, 4}}, Behaviour::keepOnlyAnimatedLayersSeparateIfPossible, squares,
         {"copy 1-2", "vector(vv) 3-4", "copy 5-6"}},
        {"always rasterised overlap", {{1, 10}}, {{1, 5}}, Behaviour::alwaysRasterize, squares,
         {"raster 1-5", "copy 6-10"}},
        {"always rasterised animated overlap", {{1, 3}}, {{1, 3}}, Behaviour::alwaysRasterize, keyedUpper,
         {"raster 1-1", "raster 2-2", "raster 3-3"}},
        {"drawing layers kept apart", {{1, 4}}, {{1, 4}}, Behaviour::keepDrawingLayersSeparateIfPossible, squares,
         {"keep 1-4"}},
        {"translucent upper layer", {{1, 4}}, {{1, 4}}, Behaviour::keepOnlyAnimatedLayersSeparateIfPossible,
         [this, squares]() { squares(); upper->opacity = 0.5f; }, {"raster 1-4"}},
        {"multiplying upper layer", {{1, 4}}, {{1, 4}}, Behaviour::keepOnlyAnimatedLayersSeparateIfPossible,
         [this, squares]() { squares(); upper->blendMode = BlendMode::multiply; }, {"raster 1-4"}},
        {"clipping onto a layer that does not clip", {{1, 4}}, {{1, 4}}, Behaviour::keepOnlyAnimatedLayersSeparateIfPossible,
         [this, squares]() { squares(); upper->maskingData.clipping = true; }, {"raster 1-4"}},
        {"a parent in the transform hierarchy", {{1, 4}}, {{1, 4}}, Behaviour::keepOnlyAnimatedLayersSeparateIfPossible,
         [this, squares]() {
             squares();
             // The bottom layer becomes the parent of the upper one, so it is entered first,
             // without a parent of its own. The layers then no longer move independently, and the
             // plan falls back to rendering.
             const GUID parent = bottom->id();
             clip().data.transformHierarchy.add(parent, nullptr, 0);
             clip().data.transformHierarchy.add(upper->id(), &parent, 0);
         },
         {"raster 1-4"}},
        {"a vector layer beside a group that cannot become one", {{1, 4}}, {{1, 4}},
         Behaviour::keepOnlyAnimatedLayersSeparateIfPossible,
         [this, squares]() {
             squares();
             const auto drawing = drawingOf(*upper, 0);
             auto group = std::make_shared<GroupLayer>(GUID("u.g"));
             drawing->add(*group);
             clip().layers.add(group);
             auto rounded = std::make_shared<PathLayer>(GUID("u.g.p"));
             // The rounded corner is what keeps this group from turning into a plain vector layer.
             // The upper drawing still has its ordinary square, so a single unsuitable layer is
             // enough to have the whole segment rendered.
             rounded->path.cornerRadius[{0, 0}] = 0.5f;
             rounded->drawingId = drawing->id();
             group->children.push_back(rounded->id());
             clip().layers.add(rounded);
         },
         {"raster 1-4"}},
        {"vector groups only", {{1, 4}}, {{1, 4}}, Behaviour::keepOnlyAnimatedLayersSeparateIfPossible, groups,
         {"vector(gg) 1-4"}},
        {"empty drawings", {{1, 4}}, {{1, 4}}, Behaviour::keepOnlyAnimatedLayersSeparateIfPossible, []() {},
         {"vector() 1-4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Set for every case, because the preference would otherwise carry over from the case
        // before.
        engine->preferences()->setAnimationLayerMergeBehaviour(c.behaviour);
        makeLayers(c.u, c.b);
        c.prepare();
        EXPECT_EQ(plan(), c.plan);
        // Walks over a copy of the order, because each deletion takes an entry out of the list
        // being read. The ids "U" and "B" are used again in the next case, so nothing of this one
        // may remain.
        for (const GUID& id : std::vector(clip().data.animationLayerOrder))
            deleteLayer(editor(), DeleteLayerAction{{id}});
        // One case enters both layer ids here. Left in place, the entries would apply to the next
        // case's layers, which have the same ids.
        clip().data.transformHierarchy = {};
    }
}

TEST_F(MergeAnimationLayersTest, MergedLayerReplacesBothInTheUpperPlaceWithOneDrawingPerSegment) {
    makeLayers({{1, 10}}, {{1, 5}});
    addSquare(clip(), *drawingOf(*upper, 0), "u.v", Rect{{0, 0}, {8, 8}});
    addSquare(clip(), *drawingOf(*bottom, 0), "b.v", Rect{{4, 4}, {8, 8}});
    // This square must not reach the result: the merged segment is expected to hold two shapes,
    // not three.
    addSquare(clip(), *drawingOf(*bottom, 0), "b.hidden", Rect{{20, 20}, {8, 8}})->visible = false;
    // A third layer on top shows that the merged layer takes the upper layer's place and is not
    // simply put at the end.
    auto top = addTimelineLayer(clip(), "T", {{1, 2}});
    // Copied before the merge as B, U, T. Below, U is replaced by the merged id and B is erased,
    // which leaves the merged layer followed by T.
    std::vector<GUID> order = clip().data.animationLayerOrder;
    const size_t steps = history().undoStack().size();
    // Frame 3 lies in the range 1 to 5 that both layers cover, so the picture depends on the
    // merged shapes of both.
    const auto expected = renderClip(3);
    const auto before = record();
    merge();

    const auto merged = mergedLayer();
    ASSERT_TRUE(merged);
    EXPECT_FALSE(clip().layers[upper->id()]);
    EXPECT_FALSE(clip().layers[bottom->id()]);
    // Where the upper layer stood, the bottom one gone.
    std::replace(order.begin(), order.end(), upper->id(), merged->id());
    std::erase(order, bottom->id());
    EXPECT_EQ(clip().data.animationLayerOrder, order);
    const std::string vector = std::to_string(int(LayerType::vector));
    EXPECT_EQ(mergedDrawings(), (std::vector<std::string>{"1-5:" + vector + ",", "6-10:" + vector + ","}));
    // The vector segment holds both visible squares in one layer, the copy the upper square alone.
    const auto shapes = [&](size_t i) {
        const auto d = clip().getDrawing(merged->drawings[i]);
        return std::dynamic_pointer_cast<VectorLayer>(clip().layers[d->layers.at(0)])->shapes.size();
    };
    EXPECT_EQ(shapes(0), 2u);
    EXPECT_EQ(shapes(1), 1u);
    EXPECT_EQ(state().selectedAnimationLayer, merged->id());
    EXPECT_EQ(history().undoStack().size(), steps + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, std::optional<std::string>("action.merge_down"));
    // An edit context still open at this point would mean that the merge had not closed its step.
    EXPECT_FALSE(history().currentEditContext());
    EXPECT_FLOAT_EQ(progress->globalValue(), 1);
    // The shapes keep their place on the canvas; undo and redo neither lose nor repeat them.
    EXPECT_LE(maxDifference(renderClip(3), expected), 2);
    expectUndoAndRedoRestore(before);
}

TEST_F(MergeAnimationLayersTest, VectorGroupsMergeIntoOneNewGroupOfCopiesOfTheirChildren) {
    makeLayers({{1, 4}}, {{1, 4}});
    for (const auto& [layer, id, square] : {std::tuple{upper, "u", Rect{{10, 10}, {30, 20}}},
                                            std::tuple{bottom, "b", Rect{{20, 16}, {40, 30}}}}) {
        const auto drawing = drawingOf(*layer, 0);
        auto group = std::make_shared<GroupLayer>(GUID(std::string(id) + ".g"));
        group->name = std::string(id) + " group";
        drawing->add(*group);
        clip().layers.add(group);
        auto child = std::make_shared<VectorLayer>(GUID(std::string(id) + ".g.v"));
        child->shapes.push_back(squareShape(square));
        // The offset lives in the child's transform, not in its shape, so a copy that loses it
        // would draw 5 and 3 pixels away and fail the comparison of the rendered frames.
        child->transform.position = {5, 3};
        child->drawingId = drawing->id();
        child->parentGroupId = group->id();
        group->children.push_back(child->id());
        clip().layers.add(child);
    }
    const auto expected = renderClip(2);
    // Makes sure the groups draw something, since two blank frames would also count as equal.
    ASSERT_GT(opaquePixels(expected), 0);
    const auto before = record();
    merge();

    const auto merged = mergedLayer();
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->drawings.size(), 1u);
    const auto drawing = clip().getDrawing(merged->drawings[0]);
    ASSERT_EQ(drawing->layers.size(), 1u);
    const auto group = std::dynamic_pointer_cast<GroupLayer>(clip().layers[drawing->layers[0]]);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name, "b group") << "named after the first group, the bottom one";
    ASSERT_EQ(group->children.size(), 2u);
    // Both children must be new layers that point at the merged drawing and the new group. A link
    // still leading to a source would refer to something the merge has removed.
    for (const GUID& id : group->children) {
        SCOPED_TRACE(id.text());
        const auto child = std::dynamic_pointer_cast<VectorLayer>(clip().layers[id]);
        ASSERT_TRUE(child);
        EXPECT_NE(id, GUID("u.g.v"));
        EXPECT_NE(id, GUID("b.g.v"));
        EXPECT_EQ(child->shapes.size(), 1u);
        EXPECT_EQ(child->drawingId, drawing->id());
        EXPECT_EQ(child->parentGroupId, group->id());
    }
    EXPECT_LE(maxDifference(renderClip(2), expected), 2);
    expectUndoAndRedoRestore(before);
}

TEST_F(MergeAnimationLayersTest, InATimelineGroupTheMergedLayerTakesTheUpperPlaceAmongItsChildren) {
    makeLayers({{1, 4}}, {{1, 4}});
    addSquare(clip(), *drawingOf(*upper, 0), "u.v", Rect{{0, 0}, {8, 8}});
    auto above = addTimelineLayer(clip(), "A", {{1, 2}});
    auto group = std::make_shared<GroupLayer>(GUID("G"));
    clip().layers.add(group);
    for (const auto& layer : {bottom, upper, above}) {
        // Each layer is moved, not just added: it leaves the timeline order before the group lists
        // it, so that it has a single place. The children then read B, U, A from bottom to top.
        std::erase(clip().data.animationLayerOrder, layer->id());
        group->children.push_back(layer->id());
        layer->parentGroupId = group->id();
    }
    clip().data.animationLayerOrder.push_back(group->id());
    const auto before = record();
    merge();

    // Three children become two: the merged layer at index 0 and A above it. It is looked up by
    // its place here, because mergedLayer() searches only the top level.
    ASSERT_EQ(group->children.size(), 2u);
    const auto merged = std::dynamic_pointer_cast<StandardAnimationLayer>(clip().layers[group->children[0]]);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->name, "U");
    EXPECT_EQ(merged->parentGroupId, group->id());
    EXPECT_EQ(group->children[1], above->id());
    // The merged layer must not turn up a second time at the top level, next to its place in the
    // group.
    EXPECT_EQ(std::count(clip().data.animationLayerOrder.begin(), clip().data.animationLayerOrder.end(), merged->id()), 0);
    pemlark::undo(*editor().editor());
    EXPECT_EQ(record(), before);
}

TEST_F(MergeAnimationLayersTest, RenderedFramesMatchTheTwoLayersCompositeAndUndoRedoRestoreTheClip) {
    makeLayers({{1, 3}}, {{1, 3}});
    addSquare(clip(), *drawingOf(*upper, 0), "u.v", Rect{{10, 10}, {30, 20}});
    addSquare(clip(), *drawingOf(*bottom, 0), "b.v", Rect{{20, 16}, {40, 30}});
    // The animation and the translucent layer work together here: the opacity of the whole layer
    // rules out keeping the drawings as vectors, and the keyframes make every frame look
    // different. Three frames therefore need three rendered drawings.
    clip().layers[GUID("u.v")]->keyframes = animatedOpacity();
    upper->opacity = 0.5f;
    std::vector<std::vector<std::byte>> expected;
    // The reference frames have to be rendered now, since the merge removes the two layers they
    // show.
    for (int64_t f = 1; f <= 3; ++f) expected.push_back(renderClip(f));
    ASSERT_GT(opaquePixels(expected[0]), 0);
    const auto before = record();

    merge();
    const auto merged = mergedLayer();
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->drawings.size(), 3u);
    for (int64_t f = 1; f <= 3; ++f) {
        SCOPED_TRACE(f);
        // Each drawing covers a single frame and the range starts at 1, so frame f belongs to
        // index f - 1.
        const auto d = clip().getDrawing(merged->drawings[size_t(f - 1)]);
        ASSERT_EQ(d->layers.size(), 1u);
        const auto pixels = std::dynamic_pointer_cast<PixelLayer>(clip().layers[d->layers[0]]);
        ASSERT_TRUE(pixels);
        EXPECT_TRUE(pixels->getTexture(*project->resources()));
        const std::vector<std::byte> frame = renderClip(f);
        EXPECT_LE(maxDifference(frame, expected[size_t(f - 1)]), 2);
        const Int2 size{clip().resolution.width, clip().resolution.height};
        // A second comparison through ImageMagick, made only when the helper returns a count.
        if (const auto differing = test::imageMagickDifferingPixels(expected[size_t(f - 1)], frame, size))
            EXPECT_EQ(*differing, 0);
    }
    // This leaves the clip redone, so the render that follows shows that the redo brings back the
    // pixel textures as well as the stored layers.
    expectUndoAndRedoRestore(before);
    EXPECT_LE(maxDifference(renderClip(2), expected[1]), 2);
}

TEST_F(MergeAnimationLayersTest, ALockedSourceRefusesTheMergeBeforeAnythingChanges) {
    for (const bool lockUpper : {true, false}) {
        SCOPED_TRACE(lockUpper);
        makeLayers({{1, 4}}, {{1, 4}});
        addSquare(clip(), *drawingOf(*upper, 0), "u.v", Rect{{0, 0}, {8, 8}});
        (lockUpper ? upper : bottom)->locked = true;
        // Recorded after the lock is set, so the lock itself does not count as a change.
        const auto before = record();
        const size_t steps = history().undoStack().size();
        int alerts = 0;
        // What is kept here is the function that ends the subscription. It has to be called in the
        // same round, because the callback refers to the local alert counter, which ends with the
        // round.
        const NotificationManager::Remover counting =
            Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] { ++alerts; });
        // A refused merge still has to finish its task, otherwise the wait inside merge() would
        // never see it done.
        merge();
        counting();
        EXPECT_EQ(alerts, 1);
        EXPECT_EQ(record(), before);
        EXPECT_EQ(history().undoStack().size(), steps);
        EXPECT_FALSE(history().currentEditContext());
        // The locks come off before the deletion, and both layers go because the second round
        // makes layers with the same ids.
        for (const GUID& id : std::vector(clip().data.animationLayerOrder)) clip().layers[id]->locked = false;
        for (const GUID& id : {upper->id(), bottom->id()}) deleteLayer(editor(), DeleteLayerAction{{id}});
    }
}

TEST_F(MergeAnimationLayersTest, AnEmptyRenderedSegmentLeavesItsPixelLayerWithoutTexture) {
    makeLayers({{1, 3}}, {{1, 3}});
    addSquare(clip(), *drawingOf(*upper, 0), "u.v");
    // A translucent upper layer calls for rendering, so the empty content goes through the pixel
    // path and does not end up as an empty vector layer.
    upper->opacity = 0.5f;
    merge();
    const auto merged = mergedLayer();
    ASSERT_TRUE(merged);
    // Nothing in these layers is animated, so a single drawing stands for all three frames.
    ASSERT_EQ(merged->drawings.size(), 1u);
    const auto d = clip().getDrawing(merged->drawings[0]);
    const auto pixels = std::dynamic_pointer_cast<PixelLayer>(clip().layers[d->layers.at(0)]);
    ASSERT_TRUE(pixels);
    // The pixel layer exists even though nothing was painted, so code that reads a rendered layer
    // has to allow for a missing texture.
    EXPECT_FALSE(pixels->getTexture(*project->resources()));
}

TEST_F(MergeAnimationLayersTest, OneAsynchronousEditRunsAtATimeBehindTheMergeProgressScreen) {
    makeLayers({{1, 3}}, {{1, 3}});
    addSquare(clip(), *drawingOf(*upper, 0), "u.v", Rect{{0, 0}, {8, 8}});
    upper->opacity = 0.5f;
    // The count before the merge. At the end exactly one fewer is expected, which would also
    // reveal a layer added by the requests that should be ignored.
    const size_t timelineLayers = clip().data.animationLayerOrder.size();
    mergeAnimationLayersWithProgressScreen(editor(), action());
    // The edit starts once the screen has slid in, which may take a display frame past the
    // transition's length.
    wait(ui::ViewController::TRANSITION_DURATION);
    ASSERT_TRUE(waitUntil([&] { return editor().currentAsyncEditTask() != nullptr; }));
    // The pointer is kept so that the final progress value can still be read after the screen has
    // been dismissed.
    const auto shown = std::dynamic_pointer_cast<ProgressViewController>(screen->host->presentedViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->taskName(), localized("progress.layer_merge"));
    EXPECT_FALSE(shown->autoDismiss);
    EXPECT_FALSE(shown->canCancel());

    // A second merge and a rasterising asked for meanwhile are both ignored.
    mergeAnimationLayersWithProgressScreen(editor(), action());
    // Both requests name the upper layer that the running merge is working on. Starting either
    // would change the source under the merge, so they must neither present a screen nor start an
    // edit.
    rasterizeAnimationLayersWithProgressScreen(editor(), {{upper->id()}});
    EXPECT_EQ(screen->host->presentedViewController(), shown) << "no second screen";
    // The screen slides out on the clock meanwhile.
    testkit::drainUntil([&] {
        // The condition also moves the clock on by a sixtieth of a second each time it finds the
        // task still running, because draining the queue alone would not let the screen finish its
        // transition.
        if (!editor().currentAsyncEditTask()) return true;
        wait(1.0 / 60);
        return false;
    });

    EXPECT_FALSE(editor().currentAsyncEditTask());
    EXPECT_FALSE(screen->host->presentedViewController()) << "the screen is dismissed";
    // The screen does not close by itself at full progress, so the value must have reached 1 by
    // the time the merge dismisses it.
    EXPECT_FLOAT_EQ(shown->shownValue(), 1);
    EXPECT_TRUE(mergedLayer());
    EXPECT_FALSE(clip().layers[upper->id()]);
    EXPECT_EQ(clip().data.animationLayerOrder.size(), timelineLayers - 1) << "two layers became one, nothing else added";
}

TEST_F(MergeAnimationLayersTest, DisposingTheEditorMidRunLetsTheMergeEndItsStep) {
    makeLayers({{1, 3}}, {{1, 3}});
    addSquare(clip(), *drawingOf(*upper, 0), "u.v", Rect{{0, 0}, {8, 8}});
    // Keyframes and half opacity make each of the three frames a separate rendering, so work is
    // still left when the editor is closed.
    clip().layers[GUID("u.v")]->keyframes = animatedOpacity();
    upper->opacity = 0.5f;
    const size_t steps = history().undoStack().size();
    const auto task = mergeAnimationLayers(screen->editor, action(), progress);
    // The call returns with the merge unfinished and its edit context open. Without these two
    // checks, the test could pass on a merge that was over before the editor was left.
    EXPECT_FALSE(task.isDone());
    EXPECT_TRUE(history().currentEditContext());
    // Taken before leaving, so that the clip can still be reached through this editor after the
    // screen has let it go.
    const auto merging = screen->editor;
    screen->leave();
    testkit::drainUntil([&] { return task.isDone(); });

    EXPECT_FALSE(history().currentEditContext());
    // Closing the editor neither drops the step nor splits it: the history gains exactly one, and
    // both sources are gone from the clip as after an undisturbed merge.
    EXPECT_EQ(history().undoStack().size(), steps + 1);
    EXPECT_FALSE(merging->currentClip()->layers[upper->id()]);
    EXPECT_FALSE(merging->currentClip()->layers[bottom->id()]);
}

}  // namespace
}  // namespace pemlark
