// The paste commands on a real project: content layers into a drawing, pasteboard images as pixel
// layers in 8-bit and 16-bit projects (and refused with a word when none gives a layer, another
// program's PNG past the picture limits or damaged among them), drawings onto frame-by-frame
// layers and whole animation layers onto the timeline; each one undo step whose undo and redo
// restore the stored clip.
#include "tests/editor/DrawingCommandsTestSupport.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/QuantityText.hpp"
#include "engine/editor/AnimationEditorLifecycle.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/Duplication.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/ui/input/Pasteboard.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "tests/testkit/ImageTestFiles.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pemlark {
namespace {

using Owner = SharedTexture::Owner;
using OwnerType = SharedTexture::Owner::OwnerType;

// Most tests follow one path: build layers or rows by hand, copy them or put images on the
// pasteboard, set the selection that decides where the paste lands, paste, and read the result
// back from the clip. Where a table of cases shares one clip, freshDrawing starts a new row and
// changes the prefix that id() puts before names, so cases do not collide. expectOneUndoableStep
// wraps a paste in snapshots, undo and redo and leaves the paste applied for the checks that
// follow. Refused pastes are recognised by what stays the same: layers, undo steps, the tool, and
// the alerts a listener collects.
class PasteCommandsTest : public test::PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        // Images left on the pasteboard from elsewhere could be pasted in place of what a test
        // copies.
        ui::Pasteboard::general().setImages({});
        selectPaintDrawing();
    }
    void TearDown() override {
        ui::Pasteboard::general().setImages({});
        PixelTextureFixture::TearDown();
    }

    // Empty until freshDrawing is called, so in tests that do not call it an id equals the plain
    // name.
    std::string prefix;
    int rows = 0;
    // The title and message of each alert shown while alerts are off.
    std::vector<std::pair<std::string, std::string>> alerts;
    // Declared after the alerts list it writes to, so the list exists when the callback is
    // registered. The callback holds this, so it has to be removed before the fixture goes.
    NotificationManager::Remover watchAlerts = Alert::notifications().on<std::shared_ptr<ui::AlertController>>(
        std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [this](const std::shared_ptr<ui::AlertController>& alert) {
            // Title and message are optional; a missing one is stored as an empty string.
            alerts.emplace_back(alert->title().value_or(""), alert->message().value_or(""));
        });
    // Calls the remover that registering gave back, while the alerts list still exists.
    ~PasteCommandsTest() override { watchAlerts(); }

    // A reference to the live clipboard: tests save it by value and assign it back to swap its
    // contents.
    [[nodiscard]] Clipboard& clipboard() const { return screen->editContext->clipboard; }
    void undo() { pemlark::undo(ed()); }
    void redo() { pemlark::redo(ed()); }
    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }

    // A vector layer of the drawing named as its id, on top.
    std::shared_ptr<VectorLayer> vector(const std::string& name) {
        // The prefix goes into the id only. The name stays plain, so expected lists such as \"A G
        // X Y\" read the same in each case.
        auto layer = addSquare(clip(), *drawing, prefix + name, Rect{{1, 1}, {4, 4}});
        layer->name = name;
        return layer;
    }
    // A group of the drawing, on top, with the given layers moved into it.
    std::shared_ptr<GroupLayer> group(const std::string& name, std::vector<GUID> children) {
        auto g = std::make_shared<GroupLayer>(id(name));
        g->name = name;
        for (const GUID& child : children) {
            // A layer belongs to one list at a time, so the child leaves the drawing's list before
            // the group takes it, and its parent id is set to match. The children must already be
            // layers of the clip.
            std::erase(drawing->layers, child);
            clip().layers[child]->parentGroupId = g->id();
        }
        // Moved only now, since the loop above still reads the list.
        g->children = std::move(children);
        drawing->add(*g);
        clip().layers.add(g);
        clip().markLayerAsAdded(g->id());
        return g;
    }
    // A new frame-by-frame layer on top with a drawing over frames 1 to 4, selected; the ids
    // made by name from here on are its own.
    void freshDrawing() {
        // The prefix changes first because the row's own id is built from it. The first call gives
        // the row \"r1.row\" and, since its drawing starts at frame 1, the drawing \"r1.row.1\".
        prefix = "r" + std::to_string(++rows) + ".";
        const auto layer = addTimelineLayer(clip(), prefix + "row", {{1, 4}});
        drawing = clip().drawings[GUID(prefix + "row.1")];
        state().selectedAnimationLayer = layer->id();
        state().selectedDrawing = drawing->id();
        // Without a selected content layer a paste is appended to the drawing; a selection kept
        // from the last case would change where it lands.
        state().selectedDrawingLayer.reset();
    }
    [[nodiscard]] GUID id(const std::string& name) const { return GUID(prefix + name); }
    [[nodiscard]] static bool entryHolds(const CopiedContentLayers& copied, const GUID& id) {
        return std::any_of(copied.layers.begin(), copied.layers.end(),
                           [&](const auto& entry) { return entry.duplicationData.layers[id] != nullptr; });
    }
    // Whether one of the clipboard owners shows that texture.
    [[nodiscard]] bool sharesAClipboardTexture(const TextureHandle& texture, const std::unordered_set<GUID>& owners) const {
        // The map is only reached inside the callback, so the search runs there and just the
        // answer comes out. Clipboard owners are keyed by the id of the copied layer together with
        // the clipboard type.
        return resources().sharedTextures.read([&](const auto& map) {
            for (const GUID& owner : owners) {
                const auto found = map.find(Owner{OwnerType::clipboard, owner});
                if (found != map.end() && found->second.id() == texture.id()) return true;
            }
            return false;
        });
    }
    // The ranges come in the order of the row's own list and are not sorted, so a drawing inserted
    // at the wrong place fails a comparison.
    [[nodiscard]] test::Ranges rangesOf(const StandardAnimationLayer& layer) const {
        test::Ranges r;
        for (const GUID& d : layer.drawings)
            if (const auto found = clip().getDrawing(d)) r.emplace_back(found->start, found->end);
        return r;
    }
    // An id without a layer becomes \"?\", so a dangling entry shows up in the comparison and does
    // not crash it.
    [[nodiscard]] std::string names(const std::vector<GUID>& ids) const {
        std::string out;
        for (const GUID& id : ids) {
            const auto layer = clip().layers[id];
            out += (out.empty() ? "" : " ") + (layer ? layer->name : "?");
        }
        return out;
    }

    using Stored = test::StoredClip;
    [[nodiscard]] Stored stored() const { return test::storedClip(clip()); }
    // The paste is one step named name; undo gives back before, redo the pasted clip.
    template <class F>
    void expectOneUndoableStep(std::string_view name, F paste) {
        // Compares the clip at three points: before, after the paste and again after undo and
        // redo. The check that after differs from before matters, since a paste that did nothing
        // would pass the other two. The helper ends with the paste redone, so checks after a call
        // see what redo produced. A failed assertion leaves only this helper, not the test.
        const Stored before = stored();
        const size_t count = steps();
        paste();
        ASSERT_EQ(steps(), count + 1);
        EXPECT_EQ(history().undoStack().back().localizationKey, name);
        const Stored after = stored();
        EXPECT_NE(after, before);
        undo();
        EXPECT_EQ(stored(), before) << "undo restores the clip";
        redo();
        EXPECT_EQ(stored(), after) << "redo pastes again";
    }
};

// --- Content layers ---------------------------------------------------------------------------

TEST_F(PasteCommandsTest, ContentLayersLandAfterTheSelectedLayerInClipboardOrder) {
    struct Case {
        const char* name;
        std::optional<std::string> selectedLayer;
        std::string drawingLayers;  // bottom first, after the paste
        std::string groupChildren;
    };
    // Before the paste the drawing holds A G X Y, with B and C inside G. The first X Y or the last
    // one in an expected list is therefore the copied pair itself, depending on where the paste
    // went.
    const Case cases[] = {
        {"no content layer: appended", std::nullopt, "A G X Y X Y", "B C"},
        {"a top-level layer: after it", "A", "A X Y G X Y", "B C"},
        {"a layer in a group: after it, in the group", "B", "A G X Y", "B X Y C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshDrawing();
        vector("A");
        vector("B");
        vector("C");
        // The group is made before X and Y, so these end up above it.
        const auto g = group("G", {id("B"), id("C")});
        // One flagged source is enough to show that the flag is dropped on the copy and kept on
        // the original.
        vector("X")->fillReference = true;
        vector("Y");
        copyContentLayers(editor(), {id("X"), id("Y")});
        state().selectedDrawingLayer = c.selectedLayer ? std::optional(id(*c.selectedLayer)) : std::nullopt;

        // Collected before the paste, to tell the pasted layers from the sources, which have the
        // same names.
        std::unordered_set<GUID> existing;
        for (const auto& [layerId, _] : clip().layers) existing.insert(layerId);
        ASSERT_TRUE(canPasteContentLayers(editor()));
        expectOneUndoableStep("action.paste_layer", [&] { pasteContentLayers(editor()); });
        EXPECT_EQ(names(drawing->layers), c.drawingLayers);
        EXPECT_EQ(names(g->children), c.groupChildren);
        const GUID last = *ed().selectedLayer();
        EXPECT_EQ(clip().layers[last]->name, "Y") << "the last pasted entry, the top-most, is selected";
        EXPECT_EQ(ed().selectedTool(), ToolType::transform);
        for (const auto& [layerId, layer] : clip().layers) {
            if (existing.contains(layerId)) continue;
            EXPECT_FALSE(layer->fillReference) << "a pasted layer is no fill reference";
            EXPECT_EQ(layer->drawingId, drawing->id());
            // Of the three cases only the one that selects B, a child of the group, gives the
            // copies a parent.
            EXPECT_EQ(layer->parentGroupId, c.selectedLayer == "B" ? std::optional(g->id()) : std::nullopt);
        }
        EXPECT_TRUE(clip().layers[id("X")]->fillReference) << "the source keeps its flag";
    }
}

TEST_F(PasteCommandsTest, ContentLayerPasteIsRefusedForOtherEntriesAudioAndLockedLayers) {
    vector("A");
    copyContentLayers(editor(), {id("A")});
    // A copy by value, to be put back after the clipboard has been changed.
    const Clipboard layers = clipboard();
    ASSERT_TRUE(canPasteContentLayers(editor()));

    // Drawings or animation layers in the clipboard refuse it, even beside content layers.
    copyDrawings(editor(), {drawing->id()});
    // The mixed clipboard is put together by hand: the saved content layers are set beside the
    // drawings just copied.
    Clipboard both = clipboard();
    both.copiedContentLayers = layers.copiedContentLayers;
    clipboard() = both;
    EXPECT_FALSE(canPasteContentLayers(editor()));
    clipboard() = layers;

    // The cast is unchecked; it relies on the fixture's paint row being a frame-by-frame layer.
    auto& paint = static_cast<StandardAnimationLayer&>(*clip().layers[GUID("paint")]);
    paint.visible = false;
    EXPECT_TRUE(canPasteContentLayers(editor())) << "a hidden layer takes the paste";
    paint.locked = true;
    EXPECT_FALSE(canPasteContentLayers(editor()));
    // The override is tried on the locked row and switched off again at once, so that it cannot
    // hide the audio refusal checked next.
    setAllowAllEditsRegardlessOfLayerLockedStateOrVisibility(ed(), true);
    EXPECT_TRUE(canPasteContentLayers(editor()));
    setAllowAllEditsRegardlessOfLayerLockedStateOrVisibility(ed(), false);
    // Each condition is taken back before the next is set, so a refusal has a single cause.
    paint.locked = false;
    paint.isAudioLayer = true;
    EXPECT_FALSE(canPasteContentLayers(editor()));
    paint.isAudioLayer = false;

    const size_t count = steps();
    paint.locked = true;
    // Called without asking canPasteContentLayers first: the command has to refuse by itself.
    pasteContentLayers(editor());
    EXPECT_EQ(steps(), count) << "a refused paste records nothing";
    EXPECT_EQ(drawing->layers.size(), 1u);
}

TEST_F(PasteCommandsTest, WithoutADrawingTheEditorTriesToMakeOneAndAnEmptyStepPasses) {
    vector("A");
    copyContentLayers(editor(), {id("A")});
    // Clearing both selections leaves the paste without a target, although the clipboard has
    // something to give.
    state().selectedDrawing.reset();
    state().selectedDrawingLayer.reset();
    // The paint layer shows its drawing at the current frame, so no drawing is made.
    const size_t layers = clip().layers.count();
    // Both counts are taken after the copy, so equality afterwards means that neither a layer nor
    // an undo step came from the paste.
    const size_t count = steps();
    pasteContentLayers(editor());
    EXPECT_EQ(clip().layers.count(), layers);
    EXPECT_EQ(steps(), count);
    EXPECT_TRUE(ed().active()) << "the editor is active again";
}

TEST_F(PasteCommandsTest, AutoMergeArmsTheTransformToolOnlyForOnePastedLayer) {
    engine->preferences()->setAutoMergeLayerAfterPaste(true);
    // The tool object is fetched once and watched across both pastes, so the paste must arm this
    // same object.
    auto tool = std::dynamic_pointer_cast<TransformTool>(ed().getTool(ToolType::transform));
    ASSERT_TRUE(tool);
    vector("A");
    vector("B");
    // The same two sources serve both rounds. They are found by id, so the copy pasted in the
    // first round does not get in the way.
    for (const auto& [copied, armed] : std::vector<std::pair<std::unordered_set<GUID>, bool>>{
             {{id("A")}, true}, {{id("A"), id("B")}, false}}) {
        // Without the reset the value armed by the first round would still be there in the second,
        // where none is expected.
        tool->autoMergeLayerAfterEdit.reset();
        copyContentLayers(editor(), copied);
        pasteContentLayers(editor());
        EXPECT_EQ(tool->autoMergeLayerAfterEdit.has_value(), armed) << copied.size() << " copied";
        if (armed) {
            // The armed layer is the pasted one, which the paste has just selected, and not the
            // source.
            EXPECT_EQ(tool->autoMergeLayerAfterEdit, ed().selectedLayer());
        }
    }
    // Set back because the preference belongs to the engine and not to the editor under test.
    engine->preferences()->setAutoMergeLayerAfterPaste(false);
}

// Random drawings of pixel, vector and group layers, a random part copied and pasted twice:
// each paste equals the clipboard's copy up to the ids, no two pastes share an id, and the
// clipboard's texture owners are the copied pixel layers, whose pasted copies share the texture.
TEST_F(PasteCommandsTest, SeededPastesEqualTheClipboardUpToIdsAndShareNoId) {
    // Ids in the tree, first-met order, replaced by their rank; dates and the placement of the
    // root (its group, its flag) left out.
    const auto canonical = [](const ClipDataProvider& source, const GUID& root) {
        // Walks the tree depth first, a group before its children, and writes one record per line.
        // Two trees of the same shape thus list their layers in the same order, which makes the
        // ranks comparable. An id the source does not know is skipped.
        std::vector<GUID> order;
        std::string text;
        std::function<void(const GUID&)> visit = [&](const GUID& id) {
            const auto layer = source.getLayer(id);
            if (!layer) return;
            order.push_back(id);
            json::Value record = json::Value::object();
            const json::Value stored = layer->toJson();
            // PI is left out for the root only. Below the root it stays in the record, so a wrong
            // link inside a pasted group still shows.
            for (const auto& [key, value] : stored.members())
                if (key != "LD" && key != "Fr" && (key != "PI" || id != root)) record.set(key, value);
            text += record.dump() + "\n";
            if (const auto* g = dynamic_cast<const GroupLayer*>(layer.get()))
                for (const GUID& child : g->children) visit(child);
        };
        visit(root);
        // The root becomes #0, the next layer met #1, and so on, also where an id is mentioned
        // inside another layer's record. The search starts from the front after each replacement
        // and ends when the id's text no longer occurs.
        for (size_t i = 0; i < order.size(); ++i)
            for (size_t at = text.find(order[i].text()); at != std::string::npos; at = text.find(order[i].text()))
                text.replace(at, order[i].text().size(), "#" + std::to_string(i));
        return text;
    };

    for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        freshDrawing();
        // The sequence of mt19937 is fixed by the C++ standard, and only plain remainders are
        // taken from it, so a failing seed gives the same drawing again on another machine.
        std::mt19937 random(seed);
        std::vector<GUID> made;
        for (int i = 0; i < 6; ++i) {
            // pixelLayer takes the id as it is, without the prefix, so the seed is put into it to
            // keep the rounds apart in the shared clip.
            const std::string id = "L" + std::to_string(seed) + "." + std::to_string(i);
            if (random() % 2)
                made.push_back(
                    pixelLayer(id, filled(IntRect{int64_t(random() % 8), 0, 3, 2}, [&](Int2 p) { return paintColour(p, seed); }))
                        ->id());
            else
                made.push_back(vector(id)->id());
        }
        // Two of the six layers go into the group, which leaves five entries at the top level:
        // four layers and the group.
        group("G" + std::to_string(seed), {made[1], made[2]});
        std::unordered_set<GUID> chosen;
        // The test for an empty set forces the first entry in, so something is copied whatever the
        // seed gives.
        for (const GUID& id : drawing->layers)
            if (random() % 2 || chosen.empty()) chosen.insert(id);
        copyContentLayers(editor(), chosen);
        ASSERT_TRUE(clipboard().copiedContentLayers);
        const CopiedContentLayers& copied = *clipboard().copiedContentLayers;

        // Goes through the layers inside the entries and not just the entries, so pixel layers
        // within a copied group are counted as well.
        std::unordered_set<GUID> copiedPixelLayers;
        for (const auto& entry : copied.layers)
            for (const auto& [id, layer] : entry.duplicationData.layers)
                if (layer->type() == LayerType::pixel) copiedPixelLayers.insert(id);
        std::unordered_set<GUID> owners;
        for (const Owner& owner : clipboard().textureOwners()) owners.insert(owner.layer);
        // Equality works both ways: a copied pixel layer without an owner fails, and so does an
        // owner kept from the previous seed's copy.
        EXPECT_EQ(owners, copiedPixelLayers);

        // Starts with the ids already in the clip, those of earlier seeds included, and grows with
        // each paste. The second paste is so checked only by its own layers.
        std::unordered_set<GUID> seen;
        for (const auto& [id, _] : clip().layers) seen.insert(id);
        for (int paste = 0; paste < 2; ++paste) {
            const std::vector<GUID> beforeList = drawing->layers;
            pasteContentLayers(editor());
            // With no content layer selected the first paste is appended and its last entry
            // becomes selected, so the second goes after that one, again to the end. The new roots
            // are therefore the tail of the list in both rounds.
            const std::vector<GUID> roots(drawing->layers.begin() + int64_t(beforeList.size()), drawing->layers.end());
            ASSERT_EQ(roots.size(), copied.layers.size());
            for (size_t i = 0; i < roots.size(); ++i) {
                const DuplicationResult& entry = copied.layers[i].duplicationData;
                // Clip and clipboard entry both offer their layers through the same interface, so
                // one function can flatten either. The pairing by index also checks the order of
                // the pasted entries.
                EXPECT_EQ(canonical(clip(), roots[i]), canonical(entry, entry.id));
            }
            for (const auto& [id, layer] : clip().layers) {
                if (seen.contains(id)) continue;
                // The ids in the clipboard must not be reused either, or a second paste would
                // clash with the first.
                EXPECT_FALSE(entryHolds(copied, id)) << "a paste uses fresh ids";
                seen.insert(id);
                if (const auto* pixel = dynamic_cast<const PixelLayer*>(layer.get())) {
                    const auto texture = textureOf(*pixel);
                    ASSERT_TRUE(texture);
                    // Compares with the texture of a clipboard owner, so the pasted layer has to
                    // point at the very texture the copy holds.
                    EXPECT_TRUE(sharesAClipboardTexture(texture->texture, owners)) << "pixels are shared, not copied";
                }
            }
        }
    }
}

TEST_F(PasteCommandsTest, PasteboardImagesBecomeCentredPixelLayersInThePixelFormatOfTheProject) {
    for (const TexturePixelFormat format : {TexturePixelFormat::bgra8, TexturePixelFormat::rgba16}) {
        SCOPED_TRACE(std::string(toString(format)));
        // The fixture's project serves its own format; only the other one needs a project built
        // here.
        if (format != project->pixelFormat()) {
            // A project of this format, opened in place of the fixture's.
            closeScreen();
            // The drawing belongs to the project about to be closed, so the pointer is dropped
            // first. The screen is already closed at this point.
            drawing.reset();
            library().closeProject(*project, services());
            // The size of 128 by 96 has to match what the areas below are worked out from; the
            // same numbers are expected for both formats.
            project = library().createProject(
                ProjectConfig{"Deep", {128, 96}, 12, SmartSetupWorkflow::traditional, format}, std::nullopt, true,
                services());
            ASSERT_TRUE(project);
            library().openProject(project, services());
            makeScreen();
            open();
            // The row gets the name the fixture uses, so that paint and paint.1 can be looked up
            // in this project too.
            addTimelineLayer(clip(), "paint", {{1, 4}});
            drawing = clip().drawings[GUID("paint.1")];
            selectPaintDrawing();
        }
        ASSERT_EQ(project->pixelFormat(), format);
        vector("A");
        // Copied layers are taken out of the way, so that the pasteboard images are what gets
        // pasted.
        clearClipboard(editor());

        // Pixel i holds 10i, 100, 200 - i and 255 in blue, green, red, alpha order; pixel 3 is 30,
        // 100, 197, 255. The values differ by channel and by pixel, so swapped channels or a wrong
        // pixel order would be seen.
        image::Image small{4, 2, image::PixelOrder::bgra, image::Orientation::up, {}};
        for (int i = 0; i < 8; ++i)
            for (const uint8_t b : {uint8_t(10 * i), uint8_t(100), uint8_t(200 - i), uint8_t(255)})
                small.pixels.push_back(std::byte(b));
        // Wider than the clip, so it has to be scaled down. It is opaque white because only its
        // area is checked.
        image::Image wide{300, 100, image::PixelOrder::bgra, image::Orientation::up,
                          std::vector<std::byte>(300 * 100 * 4, std::byte(255))};
        ui::Pasteboard::general().setImages({small, wide});
        state().selectedDrawingLayer = id("A");
        ASSERT_TRUE(canPasteContentLayers(editor()));
        expectOneUndoableStep("action.paste_layer", [&] { pasteContentLayers(editor()); });

        ASSERT_EQ(drawing->layers.size(), 3u);
        // Each picture goes in directly above A, so the one pasted later pushes the earlier one
        // up: small ends at index 2 and wide at index 1.
        const auto first = std::dynamic_pointer_cast<PixelLayer>(clip().layers[drawing->layers[2]]);
        const auto second = std::dynamic_pointer_cast<PixelLayer>(clip().layers[drawing->layers[1]]);
        ASSERT_TRUE(first && second) << "both right after A: the second ends below the first";
        EXPECT_EQ(ed().selectedLayer(), second->id());
        const auto smallTexture = textureOf(*first), wideTexture = textureOf(*second);
        ASSERT_TRUE(smallTexture && wideTexture);
        // (128 - 4) / 2 = 62 and (96 - 2) / 2 = 47.
        EXPECT_EQ(smallTexture->contentArea, (IntRect{62, 47, 4, 2})) << "centred";
        // 300 x 100 into 128 x 96: 42.67 rows, rounded as every decoded picture is.
        EXPECT_EQ(wideTexture->contentArea, (IntRect{0, 26, 128, 43})) << "scaled down to fit, keeping its shape";

        // The texels hold the image's pixels in the project's format.
        canvas->flush();
        // The capture is paired with the release after the pixels are read. An assertion that
        // fails in between leaves the test without releasing.
        const auto t = manager().tryGetAndCapture(std::make_shared<TextureHandle>(smallTexture->texture), false);
        ASSERT_TRUE(t);
        ASSERT_EQ(t->size(), (Int2{4, 2}));
        const gpu::PixelFormat gpuFormat = t->mtlTexture()->pixelFormat();
        EXPECT_EQ(gpuFormat, mtlPixelFormat(format));
        const size_t bpp = gpu::bytesPerPixel(gpuFormat);
        // Room for eight pixels in whatever size the format needs, so the same code reads the
        // 8-bit and the 16-bit texture.
        std::vector<std::byte> texels(8 * bpp);
        Texture::getPixelData(*t, std::nullopt, 0, texels);
        manager().release(*t);
        for (size_t i = 0; i < 8; ++i) {
            const gpu::Rgba texel = gpu::readTexel(gpuFormat, texels.data() + i * bpp);
            // The source bytes are in blue, green, red, alpha order, while the texel read back
            // names its channels. Red is therefore compared with index 2 and blue with index 0.
            const auto channel = [&](size_t c) { return float(uint8_t(small.pixels[i * 4 + c])) / 255.0f; };
            // The tolerance is smaller than one 8-bit step, 1/255 or about 0.004, so a value off
            // by one level fails.
            EXPECT_NEAR(texel.r, channel(2), 1e-3) << "pixel " << i;
            EXPECT_NEAR(texel.g, channel(1), 1e-3);
            EXPECT_NEAR(texel.b, channel(0), 1e-3);
            EXPECT_NEAR(texel.a, channel(3), 1e-3);
        }
        freshDrawing();
    }
}

// Images without pixels are left out; when none is left the paste is refused with a word and
// changes nothing, the tool included.
TEST_F(PasteCommandsTest, UndecodableImagesAreSkippedAndAPasteOfNoneElseIsRefused) {
    vector("A");
    // A paste that succeeds switches to the transform tool. Starting from the brush makes it
    // visible whether a refused paste left the tool alone.
    chooseTool(ToolType::brush, id("A"));
    // 5 by 5 pixels of four bytes need 100 bytes and 7 are given; the second image has no width.
    // Both stand for pictures that yield no layer.
    image::Image broken{5, 5, image::PixelOrder::bgra, image::Orientation::up, std::vector<std::byte>(7)};
    image::Image empty{0, 3, image::PixelOrder::bgra, image::Orientation::up, {}};
    ui::Pasteboard::general().setImages({broken, empty});
    const size_t count = steps();
    pasteContentLayers(editor());
    EXPECT_EQ(drawing->layers.size(), 1u);
    EXPECT_EQ(steps(), count);
    EXPECT_EQ(ed().selectedTool(), ToolType::brush);
    // Two unusable pictures give one alert, not one each.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, localized("alert.error.pasted_picture.title"));
    EXPECT_EQ(alerts[0].second, localized("alert.error.pasted_picture.unreadable"));

    // 2 by 2 pixels of four bytes make the 16 bytes, so this one is complete.
    image::Image small{2, 2, image::PixelOrder::bgra, image::Orientation::up, std::vector<std::byte>(16, std::byte{200})};
    ui::Pasteboard::general().setImages({broken, small});
    pasteContentLayers(editor());
    EXPECT_EQ(drawing->layers.size(), 2u) << "the picture with pixels is pasted";
    EXPECT_EQ(ed().selectedTool(), ToolType::transform);
    // Still the single alert from the first paste: the broken picture is dropped silently when
    // another one can be pasted.
    EXPECT_EQ(alerts.size(), 1u) << "without a word";
}

// Another program's PNG on the desktop's clipboard (xclip under a virtual X server): a picture
// past the picture limits, by its header's claim or by its real pixels, is refused with the
// import's sentence, one that does not decode with a sentence of its own; either way nothing
// changes, the tool included. A small one is pasted.
TEST_F(PasteCommandsTest, AnotherProgramsPictureThatGivesNoLayerIsRefusedWithItsReason) {
    ui::test::VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb is needed (scripts/install-deps)";
    if (test::runShell("command -v xclip") != 0) PEMLARK_MISSING() << "no xclip (scripts/install-deps)";
    ASSERT_TRUE(ui::Pasteboard::connectToDesktop(display.name()).ok());
    // Disconnects on each way out of the test, a failed assertion included. It is declared after
    // the display and so destroyed before it, while the X server still runs.
    struct Disconnect {
        ~Disconnect() { ui::Pasteboard::disconnectFromDesktop(); }
    } disconnect;
    testing::TempDirectory dir;

    // The sentence takes two numbers, filled in by nested calls: the inner one puts in 65,535, the
    // outer one 268.
    const std::string pastLimits = formatted(
        formatted(localized("alert.error.failed_import.picture_past_limits"), countText(65'535)), countText(268));
    const std::vector<std::byte> whole = test::solidPNG(6, 4, {10, 200, 30, 255});
    struct Case {
        const char* label;
        std::vector<std::byte> png;
        std::optional<std::string> refusal;  // none: pasted
    };
    // The PNG signature takes 8 bytes and the header chunk 25, so the first 40 bytes keep the
    // picture's size readable but hold no usable pixels. That case has to fail in decoding,
    // whereas the first two are refused for their size.
    const Case cases[] = {
        {"a header claiming 60,000 x 60,000", test::pngClaiming(60'000, 60'000), pastLimits},
        {"20,000 x 20,000 real pixels", test::blackOneBitPNG(20'000, 20'000), pastLimits},
        {"cut off after its header", std::vector<std::byte>(whole.begin(), whole.begin() + 40),
         localized("alert.error.pasted_picture.unreadable")},
        {"6 x 4 pixels", whole, std::nullopt},
    };
    vector("A");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Chosen anew for each case, so the check on the tool does not depend on how the case
        // before it ended.
        chooseTool(ToolType::brush, id("A"));
        const std::filesystem::path file = dir.path() / ("picture" + std::to_string(++n) + ".png");
        // The stream is a temporary and is destroyed at the end of this statement, so the file is
        // written and closed before xclip reads it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(c.png.data()), std::streamsize(c.png.size()));
        // Read before xclip takes the selection, since the wait below looks for a count that
        // differs from this one.
        const int64_t changes = ui::Pasteboard::general().changeCount();
        // xclip stays in the background to serve the selection. Its output goes to /dev/null so
        // that it does not hold the shell's output open.
        ASSERT_EQ(test::runShell("DISPLAY=" + display.name() + " xclip -selection clipboard -i -target image/png " +
                                 test::shellQuoted(file.string()) + " > /dev/null 2>&1"),
                  0);
        // The owner change comes on the clipboard's thread: a guard of seconds, never a measure.
        for (int i = 0; i < 2000 && ui::Pasteboard::general().changeCount() == changes; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The wait gives up after 2000 rounds of 5 ms, about ten seconds, and these assertions
        // then stop the test. They also show that a picture to be refused still counts as
        // pasteable: the refusal comes with the paste, not before it.
        ASSERT_TRUE(ui::Pasteboard::general().hasImages());
        ASSERT_TRUE(canPasteContentLayers(editor()));

        // Layers, steps and alerts add up over the cases, so each case compares with its own
        // starting counts.
        const size_t layers = drawing->layers.size(), count = steps(), shown = alerts.size();
        pasteContentLayers(editor());
        if (c.refusal) {
            EXPECT_EQ(drawing->layers.size(), layers) << "no layer";
            EXPECT_EQ(steps(), count) << "no step";
            EXPECT_EQ(ed().selectedTool(), ToolType::brush) << "the tool stays";
            ASSERT_EQ(alerts.size(), shown + 1);
            EXPECT_EQ(alerts.back().first, localized("alert.error.pasted_picture.title"));
            EXPECT_EQ(alerts.back().second, *c.refusal);
        } else {
            EXPECT_EQ(drawing->layers.size(), layers + 1);
            EXPECT_EQ(steps(), count + 1);
            EXPECT_EQ(ed().selectedTool(), ToolType::transform);
            EXPECT_EQ(alerts.size(), shown);
        }
    }
}

// --- Drawings ---------------------------------------------------------------------------------

// One copied drawing of frames 3 to 5 pasted onto a row: where it lands and what moves.
TEST_F(PasteCommandsTest, DrawingsLandAtThePasteFrameAndPushLaterDrawingsOnlyAsFarAsTheyOverlap) {
    struct Case {
        const char* name;
        test::Ranges row;
        std::optional<size_t> selectedDrawing;  // of the row
        int64_t currentFrame;
        test::Ranges expected;
        int64_t frameAfter;
    };
    // Ranges include both ends, so frames 3 to 5 fill three frames and a paste at 10 covers 10 to
    // 12. In the first case the drawing at 11 has to start at 13, a shift of 2, and the one at 15
    // moves by the same 2 to 17, not just to the next free frame 16. In the second case 14 is
    // already past 12, so nothing shifts. In the last the paste follows frame 7 and starts at 8,
    // and the current frame goes there from 20.
    const Case cases[] = {
        {"the next drawing overlaps: it moves", {{1, 2}, {11, 13}, {15, 15}}, std::nullopt, 10,
         {{1, 2}, {10, 12}, {13, 15}, {17, 17}}, 10},
        {"the next drawing starts later: nothing moves", {{1, 2}, {14, 16}}, std::nullopt, 10, {{1, 2}, {10, 12}, {14, 16}}, 10},
        {"no later drawing: appended", {{1, 2}}, std::nullopt, 10, {{1, 2}, {10, 12}}, 10},
        {"after the selected drawing, whatever the frame", {{5, 7}, {9, 9}}, 0, 20, {{5, 7}, {8, 10}, {11, 11}}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshDrawing();
        auto source = addTimelineLayer(clip(), prefix + "src", {{3, 5}});
        vector("content");
        const auto copiedFrom = clip().drawings[GUID(prefix + "src.3")];
        // The content layer was made in the fresh drawing and is moved by hand to the source
        // drawing. Its drawing id and the two layer lists have to change together.
        clip().layers[id("content")]->drawingId = copiedFrom->id();
        std::erase(drawing->layers, id("content"));
        copiedFrom->layers.push_back(id("content"));
        clip().layers[id("content")]->fillReference = true;
        copyDrawings(editor(), {copiedFrom->id()});

        auto row = addTimelineLayer(clip(), prefix + "dst", c.row);
        state().selectedAnimationLayer = row->id();
        state().selectedDrawingLayer.reset();
        state().selectedDrawing.reset();
        editor().setCurrentFrame(c.currentFrame);
        // With a selected drawing the paste goes right after it; without one the current frame
        // decides.
        if (c.selectedDrawing) state().selectedDrawing = row->drawings[*c.selectedDrawing];
        ASSERT_TRUE(canPasteDrawings(editor()));
        expectOneUndoableStep("action.paste_drawing", [&] { pasteDrawings(editor()); });
        EXPECT_EQ(rangesOf(*row), c.expected);
        EXPECT_EQ(editor().currentFrame(), c.frameAfter);
        EXPECT_EQ(rangesOf(*source), (test::Ranges{{3, 5}})) << "the source row stays";
        // The pasted drawing holds a copy of the content, fill reference kept.
        size_t copies = 0;
        // Looks through the whole row, not just the pasted drawing. The row's own drawings were
        // made without content, so a total of one shows that the copy is in one place only.
        for (const GUID& d : row->drawings)
            for (const GUID& l : clip().getDrawing(d)->layers) {
                const auto layer = clip().layers[l];
                ASSERT_TRUE(layer);
                EXPECT_EQ(layer->drawingId, d);
                EXPECT_TRUE(layer->fillReference) << "a drawing paste keeps the flag";
                ++copies;
            }
        EXPECT_EQ(copies, 1u);
        // The pushed drawings are checked too: moving them must not change the row they belong to.
        for (const GUID& d : row->drawings) EXPECT_EQ(clip().getDrawing(d)->layerId, row->id());
    }
}

TEST_F(PasteCommandsTest, DrawingsOfSeveralRowsGoToTheSelectedRowAndTheRowsBelowItAndMissingRowsDropThem) {
    // Three source rows copied together, each with a drawing of its own span. The paste gives the
    // top copied row to the selected row and each next one to the next row down the timeline;
    // rows past its bottom take nothing.
    freshDrawing();
    std::vector<std::shared_ptr<StandardAnimationLayer>> sources;
    // The earliest copied start, frame 2, lands on the paste frame and the others keep their
    // distance to it: pasted at 6, the span 2 to 3 becomes 6 to 7.
    const std::vector<std::pair<int64_t, int64_t>> spans = {{3, 3}, {2, 2}, {2, 3}};  // s0 at the bottom
    std::unordered_set<GUID> copiedDrawings;
    for (int i = 0; i < 3; ++i) {
        sources.push_back(addTimelineLayer(clip(), prefix + "s" + std::to_string(i), {spans[size_t(i)]}));
        copiedDrawings.insert(sources.back()->drawings[0]);
    }
    copyDrawings(editor(), copiedDrawings);
    // The drawings were handed over as an unordered set, so the order of the rows has to come from
    // the timeline itself.
    ASSERT_TRUE(clipboard().copiedDrawings);
    EXPECT_EQ(clipboard().copiedDrawings->animationLayerOrderTopToBottom,
              (std::vector<GUID>{sources[2]->id(), sources[1]->id(), sources[0]->id()}));

    // The two bottom rows of the timeline, t1 over t0.
    std::vector<std::shared_ptr<StandardAnimationLayer>> targets;
    for (int i = 0; i < 2; ++i) targets.push_back(addTimelineLayer(clip(), prefix + "t" + std::to_string(i)));
    // The list runs from the bottom row to the top one. Putting t0 and t1 at its front makes them
    // the lowest two rows, so there is no third row to take s0.
    std::vector<GUID>& order = clip().data.animationLayerOrder;
    std::erase(order, targets[0]->id());
    std::erase(order, targets[1]->id());
    order.insert(order.begin(), {targets[0]->id(), targets[1]->id()});
    // A drawing of the second row runs into the paste frame: it ends before it.
    addDrawing(clip(), *targets[0], prefix + "t0.4", 4, 8);
    // Counted after t0.4 was added, so the difference at the end comes from the paste alone.
    const int64_t drawingsBefore = clip().drawings.count();
    state().selectedAnimationLayer = targets[1]->id();
    state().selectedDrawing.reset();
    state().selectedDrawingLayer.reset();
    editor().setCurrentFrame(6);
    pasteDrawings(editor());
    EXPECT_EQ(rangesOf(*targets[1]), (test::Ranges{{6, 7}})) << "the top row, s2";
    // t0.4 covered 4 to 8 and is cut to 4 to 5; the pasted drawing takes frame 6. The frames after
    // it stay empty, the cut drawing does not go on behind the paste.
    EXPECT_EQ(rangesOf(*targets[0]), (test::Ranges{{4, 5}, {6, 6}})) << "the next row, s1";
    for (size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(rangesOf(*sources[i]), (test::Ranges{spans[i]})) << i;
    EXPECT_EQ(clip().drawings.count(), drawingsBefore + 2) << "s0 has no row below t0 and is dropped";
}

TEST_F(PasteCommandsTest, DrawingPasteNeedsAMatchingAudioKindAndAnUnlockedRow) {
    freshDrawing();
    auto audio = addTimelineLayer(clip(), prefix + "audio", {{1, 2}});
    audio->isAudioLayer = true;
    auto plain = addTimelineLayer(clip(), prefix + "plain", {{1, 2}});
    struct Case {
        std::shared_ptr<StandardAnimationLayer> copiedFrom, pastedOn;
        bool locked;
        bool pasteable;
    };
    // Both equal pairs are accepted and both mixed pairs refused. The last case repeats the
    // accepted plain pair with a lock, so the lock is the only reason for its refusal.
    const Case cases[] = {
        {plain, plain, false, true},  {audio, audio, false, true}, {audio, plain, false, false},
        {plain, audio, false, false}, {plain, plain, true, false},
    };
    for (const Case& c : cases) {
        copyDrawings(editor(), {c.copiedFrom->drawings[0]});
        state().selectedAnimationLayer = c.pastedOn->id();
        c.pastedOn->locked = c.locked;
        EXPECT_EQ(canPasteDrawings(editor()), c.pasteable)
            << c.copiedFrom->name << " onto " << c.pastedOn->name << (c.locked ? " (locked)" : "");
        // The rows are shared by the cases, so a lock left on would carry over into a later one.
        c.pastedOn->locked = false;
    }
    copyDrawings(editor(), {plain->drawings[0]});
    // Saved before the content layers are copied, because that copy changes the live clipboard.
    // Its layers are then added to the saved one, which is put back with both kinds in it.
    Clipboard both = clipboard();
    vector("A");
    copyContentLayers(editor(), {id("A")});
    both.copiedContentLayers = clipboard().copiedContentLayers;
    clipboard() = both;
    state().selectedAnimationLayer = plain->id();
    EXPECT_FALSE(canPasteDrawings(editor())) << "content layers beside drawings refuse it";
}

// --- Animation layers -------------------------------------------------------------------------

TEST_F(PasteCommandsTest, AnimationLayersLandAfterTheSelectedLayerInClipboardOrder) {
    freshDrawing();
    auto a = addTimelineLayer(clip(), prefix + "A", {{1, 2}});
    a->name = "A";
    a->fillReference = true;
    auto b = addTimelineLayer(clip(), prefix + "B", {{3, 4}});
    b->name = "B";
    auto inGroup = addTimelineLayer(clip(), prefix + "C");
    inGroup->name = "C";
    auto g = std::make_shared<GroupLayer>(id("G"));
    g->name = "G";
    // addTimelineLayer puts the row into the top-level list. It has to leave that list before the
    // group holds it, or it would appear in the timeline twice.
    std::erase(clip().data.animationLayerOrder, inGroup->id());
    g->children = {inGroup->id()};
    inGroup->parentGroupId = g->id();
    clip().layers.add(g);
    clip().data.animationLayerOrder.push_back(g->id());
    clip().markLayerAsAdded(g->id());
    copyAnimationLayers(editor(), {a->id(), b->id()});
    ASSERT_TRUE(clipboard().copiedAnimationLayers);

    struct Case {
        const char* name;
        GUID selected;
        // Points at the live list and not at a copy, so it shows the order after the paste.
        std::vector<GUID>* list;
        std::vector<std::string> around;  // the selected layer's name and the names after it
    };
    // The list reads A, B, G before the paste. Copies of A and B go in after A, which gives A, A,
    // B, B from the selected layer on: the second and third are the copies, the fourth is the
    // original B.
    const Case cases[] = {
        {"a top-level layer", a->id(), &clip().data.animationLayerOrder, {"A", "A", "B", "B"}},
        {"a layer in a group", inGroup->id(), &g->children, {"C", "A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state().selectedAnimationLayer = c.selected;
        ASSERT_TRUE(canPasteAnimationLayers(editor()));
        expectOneUndoableStep("action.paste_layer", [&] { pasteAnimationLayers(editor(), false); });
        // Searched after the paste, undo and redo, since an iterator taken earlier may not survive
        // changes to the list.
        const auto at = std::find(c.list->begin(), c.list->end(), c.selected);
        ASSERT_NE(at, c.list->end());
        std::vector<std::string> names;
        for (auto it = at; it != c.list->end() && names.size() < c.around.size(); ++it) names.push_back(clip().layers[*it]->name);
        EXPECT_EQ(names, c.around);
        // The selection differs from that of a content layer paste, which selects its last entry.
        const GUID first = *(at + 1);
        EXPECT_EQ(state().selectedAnimationLayer, first) << "the copy of the first clipboard entry is selected";
        // Exactly the two entries after the selected one are copies; whatever follows was there
        // before.
        for (auto it = at + 1; it != at + 3 && it != c.list->end(); ++it) {
            const auto copy = std::dynamic_pointer_cast<StandardAnimationLayer>(clip().layers[*it]);
            ASSERT_TRUE(copy);
            EXPECT_FALSE(copy->fillReference);
            EXPECT_EQ(copy->parentGroupId, c.list == &g->children ? std::optional(g->id()) : std::nullopt);
            ASSERT_EQ(copy->drawings.size(), 1u) << "with its drawing";
            // The link has to hold both ways: the copied row lists the drawing, and the drawing
            // names the copy and not the source row.
            EXPECT_EQ(clip().getDrawing(copy->drawings[0])->layerId, copy->id());
        }
    }
}

TEST_F(PasteCommandsTest, PastedGroupsStartAtTheCurrentFrameOnlyWhenAsked) {
    freshDrawing();
    auto g = std::make_shared<GroupLayer>(id("G"));
    g->name = "G";
    // A start frame other than the current frame 9, so that a kept value and a changed one can be
    // told apart.
    g->startFrame = 3;
    clip().layers.add(g);
    clip().data.animationLayerOrder.push_back(g->id());
    clip().markLayerAsAdded(g->id());
    copyAnimationLayers(editor(), {g->id()});
    state().selectedAnimationLayer = g->id();
    editor().setCurrentFrame(9);
    for (const bool retime : {false, true}) {
        pasteAnimationLayers(editor(), retime);
        // The paste selects its copy, so the copy is reached through the selection. The check for
        // a different id makes sure the selection has really left the source.
        const auto copy = std::dynamic_pointer_cast<GroupLayer>(clip().layers[*state().selectedAnimationLayer]);
        ASSERT_TRUE(copy && copy->id() != g->id());
        EXPECT_EQ(copy->startFrame, retime ? 9 : 3);
        // The source is selected again, so both rounds start from the same place and the second
        // does not build on the first copy.
        state().selectedAnimationLayer = g->id();
    }
}

}  // namespace
}  // namespace pemlark
