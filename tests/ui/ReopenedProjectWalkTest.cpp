// Seeded random walks over the editor's commands on a real project, as its doors call them:
// brush and eraser strokes on new and existing layers, layers added from the panel, the timeline,
// the drawing commands and the first stroke, effects added, renamed, copied, pasted and deleted,
// shape presets, copy, cut, paste (of the program's layers and of a picture another program
// copied), Clear, deletions and duplicates, undo and redo, frame steps, the autosave's
// timer, and File ▸ Close Project followed by the project's card in the same run or by a
// relaunch. Layers are chosen as the timeline's and the layers panel's rows choose them. After
// every step no two pixel layers show one brush surface; after every opening each pixel layer
// holds what it held at the close, no texture record names a missing file, no texture file is
// left that nothing names or queues, nothing is set aside as damaged and no error is logged.
// FLICKMOTH_REOPEN_WALK_SEED runs one seed more and FLICKMOTH_REOPEN_WALK_STEPS sets the length
// of every walk; a failure names the seed and the walk's steps, and
// FLICKMOTH_REOPEN_WALK_VERBOSE prints each step as it starts.
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/ProjectAutosave.hpp"
#include "engine/editor/commands/Clear.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/Drawings.hpp"
#include "engine/editor/commands/Effects.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/commands/SelectionCut.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorShapePresets.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/tools/selection/SelectionTool.hpp"
#include "engine/ui/editor/EditorPanels.hpp"
#include "engine/ui/editor/EditorPopovers.hpp"
#include "engine/ui/layers/ClipLayerRowActions.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/input/Pasteboard.hpp"
#include "tests/ui/ReopenedProjectTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <string>

namespace pemlark::reopentest {
namespace {

// A walk's seed and its number of steps.
struct WalkSeed {
    uint64_t seed = 0;
    int steps = 0;
};
void PrintTo(const WalkSeed& walk, std::ostream* os) { *os << "seed " << walk.seed << ", " << walk.steps << " steps"; }

constexpr int WALK_STEPS = 60;
constexpr WalkSeed WALK_SEEDS[] = {{7, WALK_STEPS},  {9, WALK_STEPS},  {11, WALK_STEPS}, {13, WALK_STEPS},
                                   {18, WALK_STEPS}, {22, WALK_STEPS}, {1012, 2 * WALK_STEPS}};

// A whole number from the environment; none when unset or not a number.
std::optional<uint64_t> walkNumber(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (*end != '\0') return std::nullopt;
    return uint64_t(n);
}

// The seeds, the one from the environment added; the environment's length, when set, for all.
std::vector<WalkSeed> walkSeeds() {
    std::vector<WalkSeed> seeds(std::begin(WALK_SEEDS), std::end(WALK_SEEDS));
    if (const std::optional<uint64_t> extra = walkNumber("FLICKMOTH_REOPEN_WALK_SEED");
        extra && std::none_of(seeds.begin(), seeds.end(), [&](const WalkSeed& w) { return w.seed == *extra; }))
        seeds.push_back({*extra, WALK_STEPS});
    if (const std::optional<uint64_t> length = walkNumber("FLICKMOTH_REOPEN_WALK_STEPS"))
        for (WalkSeed& w : seeds) w.steps = int(*length);
    return seeds;
}

class ReopenedProjectWalk : public ReopenFixture, public ::testing::WithParamInterface<WalkSeed> {
protected:
    struct Step {
        const char* name;
        int weight;
        std::function<void()> run;
    };

    // A number from 0 to n - 1.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(mRandom); }
    float coordinate(float limit) { return std::uniform_real_distribution<float>(-20, limit + 20)(mRandom); }
    Float2 pagePoint() {
        const Resolution page = clip().resolution;
        return {coordinate(float(page.width)), coordinate(float(page.height))};
    }
    template <class T>
    std::optional<T> anyOf(const std::vector<T>& items) {
        if (items.empty()) return std::nullopt;
        return items[pick(items.size())];
    }

    // The layers a user reaches at the current frame, in the order the timeline and the drawings
    // list them (their ids are random: a walk picks by place), each followed by its effects, that
    // pass the test: the timeline's layers and the content of the drawings the frame shows.
    [[nodiscard]] std::vector<GUID> layersOfKind(const std::function<bool(const BaseLayer&)>& wanted) const {
        const AnimationClip& c = clip();
        const int64_t frame = animationEditor().currentFrame();
        std::vector<GUID> ordered;
        const auto take = [&](const GUID& id) {
            const std::shared_ptr<BaseLayer> layer = c.layers[id];
            if (!layer) return;
            ordered.push_back(id);
            for (const GUID& effect : layer->effects.value_or(std::vector<GUID>{})) ordered.push_back(effect);
        };
        for (const GUID& id : flatten(c.data.animationLayerOrder, c, false)) {
            take(id);
            if (const auto timeline = layerAs<StandardAnimationLayer>(c.layers[id]))
                for (const GUID& drawing : timeline->drawings)
                    if (const auto d = c.getDrawing(drawing); d && d->start <= frame && frame <= d->end)
                        for (const GUID& content : flatten(d->layers, c, false)) take(content);
        }
        std::vector<GUID> ids;
        for (const GUID& id : ordered)
            if (const auto layer = c.layers[id]; layer && wanted(*layer) && std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        return ids;
    }
    [[nodiscard]] std::vector<GUID> contentLayers() const {
        return layersOfKind([](const BaseLayer& l) {
            return l.drawingId && !isEffect(l.type()) && l.type() != LayerType::standard;
        });
    }
    [[nodiscard]] std::vector<GUID> pixelLayerIds() const {
        return layersOfKind([](const BaseLayer& l) { return l.type() == LayerType::pixel; });
    }
    [[nodiscard]] std::vector<GUID> effects() const {
        return layersOfKind([](const BaseLayer& l) { return isEffect(l.type()) && l.effectTargetId; });
    }
    // The layer chosen as a user chooses it, through the row actions the lists call: a tap on
    // its timeline layer's row in the timeline, then, for a layer of a drawing, on its row in
    // the layers panel (which lists the drawing the timeline layer shows).
    void tapRowsOf(const GUID& id) {
        const AnimationClip& c = clip();
        const std::shared_ptr<BaseLayer> layer = c.layers[id];
        if (!layer) return;
        const std::shared_ptr<AnimationDrawing> drawing = layer->drawingId ? c.getDrawing(*layer->drawingId) : nullptr;
        if (!layer->drawingId) {
            mTimelineRows.select(id, false);
        } else {
            if (drawing && drawing->layerId) mTimelineRows.select(*drawing->layerId, false);
            ed().refresh();
            mLayersPanelRows.select(id, false);
        }
        ed().refresh();
    }
    // No layer, as a tap on a timeline cell that shows no drawing chooses none: the first
    // frame-by-frame layer whose current frame shows none, else the selected one (or the first)
    // at the frame after its last drawing. Without a frame-by-frame layer the choice stays.
    void tapAnEmptyCell() {
        const AnimationClip& c = clip();
        const int64_t frame = animationEditor().currentFrame();
        std::vector<std::shared_ptr<StandardAnimationLayer>> timelines;
        for (const GUID& id : flatten(c.data.animationLayerOrder, c, false))
            if (auto timeline = layerAs<StandardAnimationLayer>(c.layers[id]); timeline && !timeline->isAudioLayer)
                timelines.push_back(std::move(timeline));
        if (timelines.empty()) return;
        for (const auto& timeline : timelines)
            if (!exposedDrawing(animationEditor(), *timeline, frame)) {
                tapRowsOf(timeline->id());
                return;
            }
        std::shared_ptr<StandardAnimationLayer> chosen = timelines.front();
        for (const auto& timeline : timelines)
            if (timeline->id() == animationEditor().editState().selectedAnimationLayer) chosen = timeline;
        int64_t last = frame;
        for (const GUID& id : chosen->drawings)
            if (const auto d = c.getDrawing(id)) last = std::max(last, d->end);
        animationEditor().setCurrentFrame(last + 1);
        tapRowsOf(chosen->id());
    }
    void choose(const std::optional<GUID>& layer) {
        if (layer) tapRowsOf(*layer);
        else tapAnEmptyCell();
    }
    void selectSomeLayer() {
        if (const std::optional<GUID> layer = anyOf(contentLayers())) tapRowsOf(*layer);
    }
    // The tool picked in the toolbox over the layer chosen (none: no layer).
    void chooseToolOver(ToolType tool, const std::optional<GUID>& layer) {
        choose(layer);
        ed().setSelectedTool(tool);
        ed().setNeedsRefresh(RefreshFlags::changeToolState);
        ed().refresh();
    }
    void strokeOn(ToolType tool, const std::optional<GUID>& layer, float size) {
        chooseToolOver(tool, layer);
        stroke(line(pagePoint(), pagePoint(), 12), size);
    }
    // Two pixel layers of the clip that show one brush surface: one of them is left out of the
    // project's picture at the close.
    [[nodiscard]] std::vector<std::string> layersSharingASurface() const {
        std::map<GUID, GUID> shownBy;
        std::vector<std::string> shared;
        for (const auto& layer : pixelLayers()) {
            if (!layer->temporaryTexture) continue;
            const GUID surface = layer->temporaryTexture->sharedTexture.texture.id();
            if (const auto [at, added] = shownBy.emplace(surface, layer->id()); !added)
                shared.push_back(at->second.text() + " and " + layer->id().text() + " show " + surface.text());
        }
        return shared;
    }

    std::vector<Step> steps() {
        return {
            {"brush stroke on an existing layer", 8, [this] { strokeOn(ToolType::brush, anyOf(contentLayers()), 30); }},
            {"brush stroke on no layer", 3, [this] { strokeOn(ToolType::brush, std::nullopt, 30); }},
            {"eraser stroke", 5, [this] { strokeOn(ToolType::eraser, anyOf(pixelLayerIds()), 60); }},
            {"eraser over the whole page",
             2,
             [this] {
                 chooseToolOver(ToolType::eraser, anyOf(pixelLayerIds()));
                 stroke(overThePage(), 200);
             }},
            {"layer from the layers panel", 2, [this] { view().panels().popovers().addLayerFromPanel(LayerType::placeholder); }},
            {"group from the layers panel", 1, [this] { view().panels().popovers().addLayerFromPanel(LayerType::group); }},
            {"pixel layer in the drawing",
             2,
             [this] {
                 (void)addLayer(animationEditor(),
                                AddLayerInDrawingAction{.layerType = LayerType::pixel, .selectNewLayer = true});
             }},
            {"timeline layer", 1, [this] { (void)addAnimationLayerAboveSelection(animationEditor(), false, nullptr); }},
            {"drawing added", 2, [this] { addDrawing(animationEditor()); }},
            {"drawing duplicated", 2, [this] { duplicateDrawing(animationEditor()); }},
            {"next frame", 2, [this] { animationEditor().setCurrentFrame(animationEditor().currentFrame() + 1 + int64_t(pick(3))); }},
            {"previous frame",
             2,
             [this] { animationEditor().setCurrentFrame(std::max<int64_t>(1, animationEditor().currentFrame() - 1 - int64_t(pick(3)))); }},
            {"effect added",
             2,
             [this] {
                 const std::optional<GUID> target = anyOf(contentLayers());
                 if (!target) return;
                 const std::span<const LayerType> kinds = effectTypes();
                 (void)addEffect(animationEditor(), kinds[pick(kinds.size())], *clip().layers[*target]);
             }},
            {"effect renamed",
             1,
             [this] {
                 if (const std::optional<GUID> effect = anyOf(effects()))
                     (void)edit(ed(), "action.rename_effect", *clip().layers[*effect], baseLayerProperties().name,
                                "Effect " + std::to_string(pick(100)));
             }},
            {"effect copied and pasted",
             1,
             [this] {
                 const std::optional<GUID> effect = anyOf(effects());
                 const std::optional<GUID> target = anyOf(contentLayers());
                 if (!effect || !target) return;
                 copyEffects(animationEditor(), {*effect});
                 if (canPasteEffects(animationEditor(), *target)) pasteEffects(animationEditor(), *target, std::nullopt);
             }},
            {"effect deleted",
             1,
             [this] {
                 if (const std::optional<GUID> effect = anyOf(effects())) deleteEffect(animationEditor(), *effect);
             }},
            {"shape preset", 2, [this] { (void)ed().shapePresetPopoverDelegate()->shapePresetPopoverInsertPreset(int64_t(pick(10))); }},
            {"Edit ▸ Copy",
             2,
             [this] {
                 selectSomeLayer();
                 copyPasteSelection(animationEditor(), {.addToClipboard = true});
             }},
            {"Edit ▸ Cut",
             2,
             [this] {
                 selectSomeLayer();
                 copyPasteSelection(animationEditor(), {.cut = true, .addToClipboard = true});
             }},
            {"select all and cut",
             2,
             [this] {
                 const std::optional<GUID> layer = anyOf(contentLayers());
                 if (!layer) return;
                 chooseToolOver(ToolType::selection, layer);
                 dynamic_cast<SelectionTool&>(*ed().activeTool()).selectAll();
                 copyPasteSelection(animationEditor(), {.cut = true, .addToClipboard = true});
             }},
            {"Edit ▸ Paste", 3, [this] { paste(animationEditor()); }},
            {"Edit ▸ Paste of a picture another program copied",
             1,
             [this] {
                 const int64_t side = 8 + int64_t(pick(40));
                 image::Image picture{side, side, image::PixelOrder::bgra, image::Orientation::up, {}};
                 for (int64_t i = 0; i < side * side; ++i)
                     for (const uint8_t b : {uint8_t(i), uint8_t(side), uint8_t(200), uint8_t(255)})
                         picture.pixels.push_back(std::byte(b));
                 ui::Pasteboard::general().setImages({picture});
                 paste(animationEditor());
                 ui::Pasteboard::general().setImages({});
             }},
            {"Clear",
             2,
             [this] {
                 if (const std::optional<GUID> layer = anyOf(contentLayers())) clearLayer(animationEditor(), {*layer});
             }},
            {"layer deleted",
             2,
             [this] {
                 selectSomeLayer();
                 quickLayerDelete(animationEditor());
             }},
            {"layer duplicated",
             2,
             [this] {
                 if (const std::optional<GUID> layer = anyOf(contentLayers()))
                     duplicateLayer(animationEditor(), DuplicateLayerAction{{*layer}});
             }},
            {"undo", 6, [this] { undo(ed()); }},
            {"undo three times",
             2,
             [this] {
                 for (int i = 0; i < 3; ++i) undo(ed());
             }},
            {"redo", 4, [this] { redo(ed()); }},
            {"the autosave's timer", 3, [this] { testkit::advanceAndDrainSeconds(clock, ProjectAutosave::INTERVAL + 1); }},
            {"File ▸ Close Project and its card again", 3, [this] { leaveAndCheck(false); }},
            {"File ▸ Close Project and a relaunch", 2, [this] { leaveAndCheck(true); }},
        };
    }

    // Leaves the project, opens it again, and checks what it holds.
    void leaveAndCheck(bool relaunch) {
        const std::map<GUID, std::optional<HeldPixels>> before = heldPixels();
        const test::LoggedLines log;
        closeProjectAsTheUserDoes();
        if (relaunch) relaunchAndOpen();
        else openAgainInThisRun();
        ASSERT_FALSE(HasFatalFailure());
        ++mOpenings;
        EXPECT_EQ(layersWhosePixelsDoNotLoad(before), std::vector<GUID>{}) << "at the close";
        const std::map<GUID, std::optional<HeldPixels>> after = heldPixels();
        EXPECT_EQ(layersWhosePixelsDoNotLoad(after), std::vector<GUID>{}) << "at the opening";
        EXPECT_EQ(after, before) << "every layer holds what it held at the close";
        EXPECT_EQ(recordsNamingNoFile(), std::vector<std::string>{});
        EXPECT_EQ(unaccountedTextureFiles(), std::vector<std::string>{});
        EXPECT_FALSE(somethingSetAside());
        EXPECT_EQ(project->damageFoundOnLoad(), std::vector<std::string>{});
        EXPECT_EQ(log.messages("ERROR"), std::vector<std::string>{});
    }
    // The texture files that no record names and no deletion queue holds.
    [[nodiscard]] std::vector<std::string> unaccountedTextureFiles() const {
        std::vector<std::string> files = textureFilesNoRecordNames();
        const ProjectResources& r = resources();
        std::erase_if(files, [&](const std::string& name) {
            const auto named = [&](const TextureHandle& t) { return t.id().text() == name; };
            return std::any_of(r.texturesToDelete.begin(), r.texturesToDelete.end(), named) ||
                   std::any_of(r.texturesSafeToDelete.begin(), r.texturesSafeToDelete.end(), named) ||
                   std::any_of(r.filesToRemoveAfterSave.begin(), r.filesToRemoveAfterSave.end(),
                               [&](const std::filesystem::path& file) { return file.filename() == name; });
        });
        return files;
    }

    std::mt19937_64 mRandom;
    int mOpenings = 0;
    // The rows of the timeline's layer column and of the layers panel, as the lists hand their
    // taps on.
    ClipLayerRowActions mTimelineRows{[this] { return ed().shared_from_this(); }, ClipLayerList::animationLayers, {}};
    ClipLayerRowActions mLayersPanelRows{[this] { return ed().shared_from_this(); }, ClipLayerList::drawingLayers, {}};
};

TEST_P(ReopenedProjectWalk, EveryOpeningFindsThePixelsOfTheCloseAndNoDamage) {
    const uint64_t seed = GetParam().seed;
    mRandom.seed(seed);
    const int length = GetParam().steps;
    std::vector<Step> table = steps();
    std::vector<int> weights;
    for (const Step& s : table) weights.push_back(s.weight);
    std::discrete_distribution<size_t> choose(weights.begin(), weights.end());
    const bool verbose = std::getenv("FLICKMOTH_REOPEN_WALK_VERBOSE") != nullptr;
    std::string walked;
    for (int i = 0; i < length && !HasFailure(); ++i) {
        const Step& step = table[choose(mRandom)];
        walked += std::to_string(i) + " " + step.name + "\n";
        // A walk that ends the program names its steps as it goes.
        if (verbose) {
            std::printf("%d %s\n", i, step.name);
            std::fflush(stdout);
        }
        SCOPED_TRACE("step " + std::to_string(i) + ": " + step.name);
        step.run();
        if (HasFatalFailure()) break;
        settle(1);
        EXPECT_EQ(layersSharingASurface(), std::vector<std::string>{});
    }
    if (!HasFatalFailure()) leaveAndCheck(true);
    if (HasFailure())
        ADD_FAILURE() << "replay with FLICKMOTH_REOPEN_WALK_SEED=" << seed << " FLICKMOTH_REOPEN_WALK_STEPS=" << length
                      << "; the walk:\n" << walked;
    std::printf("seed %llu: %d steps, %d openings\n", static_cast<unsigned long long>(seed), length, mOpenings);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReopenedProjectWalk, ::testing::ValuesIn(walkSeeds()),
                         [](const ::testing::TestParamInfo<WalkSeed>& info) { return "seed" + std::to_string(info.param.seed); });

}  // namespace
}  // namespace pemlark::reopentest
