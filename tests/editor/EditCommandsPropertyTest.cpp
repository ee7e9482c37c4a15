// Seeded random sequences of the animation editor's commands on a real project: layers added,
// deleted, moved, duplicated, hidden and locked; drawings added, split, extended, duplicated,
// reversed, deleted, cleared, retimed and dragged; keyframes inserted and deleted; rasterising,
// merging, vector conversions, clearing pixel layers, and copies and pastes. After every command
// one undo gives back the stored clip and the texture owners of before and one redo those of
// after; the drawings of a layer never overlap; and every shared-texture owner is a pixel layer
// of the clip, a clipboard copy or a live history record, also once the history is trimmed.
#include "tests/editor/PixelTextureTestSupport.hpp"

#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Clear.hpp"
#include "engine/editor/commands/Conversion.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/DrawingMoves.hpp"
#include "engine/editor/commands/DrawingRecords.hpp"
#include "engine/editor/commands/Drawings.hpp"
#include "engine/editor/commands/Keyframes.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Merge.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/commands/Rasterize.hpp"
#include "engine/editor/history/UndoableAction.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/keyframes/KeyframeTrack.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "platform/ui/input/Pasteboard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pemlark {
namespace {

// The one channel that the keyframe commands insert, delete, copy and paste, and that keyed()
// looks for. Keeping to a single channel makes a later delete or copy likely to meet keyframes
// that an earlier insert made.
const KeyframeChannel EDIT_PROPERTY_X = KeyframeChannel::channel("x");

// What one undo must give back: the clip as stored (modification dates aside) and the texture
// owners of the layers in the clip, the clipboard and the history. A layer that only the history
// keeps (deleted, or added by an undone step) keeps its owner until its record goes, so it is
// left out here and audited apart.
struct EditPropertyState {
    std::map<std::string, std::string> stored;
    // Keyed by the owner's type number and layer id, with the content area and a pixel hash as the
    // value. A texture replaced by another with the same pixels and area therefore counts as
    // unchanged.
    std::map<std::string, std::string> owners;
    bool operator==(const EditPropertyState&) const = default;
};

// The first keys in which two maps differ, for a readable failure.
std::string editPropertyDiff(const std::map<std::string, std::string>& expected,
                             const std::map<std::string, std::string>& actual) {
    // Stays empty when the maps are equal, so the test compares the result with "" and a failure
    // prints the differences themselves.
    std::string out;
    // Counts over both loops: with three changed keys and two extra ones, the text names the
    // three, then the first extra key, then the dots.
    int shown = 0;
    for (const auto& [key, value] : expected) {
        const auto it = actual.find(key);
        if (it == actual.end()) out += "\n  missing " + key + ": " + value;
        else if (it->second != value) out += "\n  changed " + key + ":\n    was " + value + "\n    now " + it->second;
        else continue;
        if (++shown == 4) return out + "\n  ...";
    }
    // Only keys absent from the expected map are left to find here; a key in both maps with
    // different values was reported by the first loop.
    for (const auto& [key, value] : actual)
        if (!expected.contains(key)) {
            out += "\n  extra " + key + ": " + value;
            if (++shown == 4) return out + "\n  ...";
        }
    return out;
}

// The parameter is the seed of the random sequence. The fixture holds the start clip, the snapshot
// and audit functions and the command list; the test body drives them in a fixed rhythm of
// snapshot, command, audit, undo and redo.
class EditCommandsPropertyTest : public test::PixelTextureFixture,
                                 public ::testing::WithParamInterface<uint32_t> {
protected:
    // Builds a clip with something for every kind of command: three timeline layers, pixel layers,
    // vector squares, a path and a group, with free frames between and after the drawings so that
    // adding, extending and dragging have room.
    void SetUp() override {
        PixelTextureFixture::SetUp();
        // The general pasteboard outlives a single test, so it is emptied here and again in
        // TearDown; images left by one sequence must not reach the pastes of the next.
        ui::Pasteboard::general().setImages({});
        // The fixture's layer "paint" with drawing paint.1 over frames 1 to 4.
        painted(*drawing, "px.a", 1, {{2, 2}, {12, 10}});
        addSquare(clip(), *drawing, "sq.a", Rect{{20, 20}, {16, 12}});
        auto path = std::make_shared<PathLayer>(GUID("path.a"));
        path->path = squareShape(Rect{{40, 10}, {10, 10}}).path;
        path->fill = Fill::color({0, 0, 1, 1});
        drawing->add(*path);
        clip().layers.add(path);
        clip().markLayerAsAdded(path->id());

        // The drawings cover frames 1 to 3 and 6 to 9, which leaves 4 and 5 free. A drawing's id
        // is the layer's name and its first frame, hence "ink.1" and "ink.6" below.
        const auto ink = addTimelineLayer(clip(), "ink", {{1, 3}, {6, 9}});
        const auto inkFirst = clip().getDrawing(GUID("ink.1"));
        const auto left = addSquare(clip(), *inkFirst, "grp.l", Rect{{4, 40}, {10, 10}});
        const auto right = addSquare(clip(), *inkFirst, "grp.r", Rect{{30, 40}, {10, 10}});
        group(*inkFirst, "grp", {left->id(), right->id()});
        painted(*inkFirst, "px.b", 2, {{50, 30}, {8, 8}});
        addSquare(clip(), *clip().getDrawing(GUID("ink.6")), "sq.b", Rect{{60, 60}, {20, 8}});

        addTimelineLayer(clip(), "wash", {{2, 5}});
        painted(*clip().getDrawing(GUID("wash.2")), "px.c", 3, {{0, 0}, {16, 16}});
        // Comes last, so that each sequence starts with the same drawing selected and the same
        // frame shown.
        focusDrawing(*drawing);
    }
    void TearDown() override {
        ui::Pasteboard::general().setImages({});
        PixelTextureFixture::TearDown();
    }

    // A group on top of the drawing holding the layers, taken from the drawing's list.
    void group(AnimationDrawing& d, const std::string& id, std::vector<GUID> children) {
        // The children must be in the clip and on this drawing already: their layers are
        // dereferenced without a null test.
        auto g = std::make_shared<GroupLayer>(GUID(id));
        for (const GUID& child : children) {
            // A child belongs to one list at a time. Left in the drawing's list as well,
            // walkContent would reach it twice, once directly and once through the group, and it
            // would be picked twice as often.
            std::erase(d.layers, child);
            clip().layers[child]->parentGroupId = g->id();
        }
        // Moved only after the loop, which still reads the ids.
        g->children = std::move(children);
        d.add(*g);
        clip().layers.add(g);
        clip().markLayerAsAdded(g->id());
    }

    [[nodiscard]] Clipboard& clipboard() const { return screen->editContext->clipboard; }
    // The test takes the difference of this count before and after a command as the number of undo
    // steps the command pushed.
    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }

    // --- The clip walked in its own order (new layers get random ids: their order is not) -----
    struct Walk {
        // Shared pointers keep a picked layer alive while a command takes it out of the clip. The
        // lists themselves go stale with the first edit, so each command takes a walk of its own.
        std::vector<std::shared_ptr<BaseLayer>> timeline;  // timeline layers and groups, top level first
        std::vector<std::shared_ptr<StandardAnimationLayer>> sequences;
        std::vector<std::shared_ptr<AnimationDrawing>> drawings;
        std::vector<std::shared_ptr<BaseLayer>> content;  // content layers, groups before their children
    };
    // Goes depth first, in the order of the id lists. An id without a layer in the clip is passed
    // over, so a walk yields no null entries.
    void walkContent(const std::vector<GUID>& ids, Walk& w) const {
        for (const GUID& id : ids) {
            const auto layer = clip().layers[id];
            if (!layer) continue;
            w.content.push_back(layer);
            if (const auto g = std::dynamic_pointer_cast<GroupLayer>(layer)) walkContent(g->children, w);
        }
    }
    void walkTimeline(const std::vector<GUID>& ids, Walk& w) const {
        for (const GUID& id : ids) {
            const auto layer = clip().layers[id];
            if (!layer) continue;
            w.timeline.push_back(layer);
            // A group's children land in the same flat list right after it, so a pick from it can
            // hit a nested layer as well as a top-level one.
            if (const auto g = std::dynamic_pointer_cast<GroupLayer>(layer)) walkTimeline(g->children, w);
            const auto sequence = std::dynamic_pointer_cast<StandardAnimationLayer>(layer);
            if (!sequence) continue;
            w.sequences.push_back(sequence);
            for (const GUID& d : sequence->drawings)
                if (const auto drawing = clip().getDrawing(d)) {
                    w.drawings.push_back(drawing);
                    walkContent(drawing->layers, w);
                }
        }
    }
    // The order comes from the clip's own lists and not from the layer map. Since pick() chooses
    // by index, this is what lets a seed choose the same layers again although new ids differ from
    // run to run.
    [[nodiscard]] Walk walk() const {
        Walk w;
        walkTimeline(clip().data.animationLayerOrder, w);
        return w;
    }

    // The drawing shown and selected on its layer at its first frame, nothing else selected.
    void focusDrawing(const AnimationDrawing& d) {
        // Must come first, because it resets the very fields that are set next.
        clearSelection();
        state().selectedAnimationLayer = d.layerId;
        state().selectedDrawing = d.id();
        // Frames are shown from 1 on: a drawing that starts at -2 is focused at frame 1, one that
        // starts at 6 at frame 6.
        editor().setCurrentFrame(std::max<int64_t>(d.start, 1));
    }
    void focusContent(const BaseLayer& layer) {
        if (layer.drawingId)
            if (const auto d = clip().getDrawing(*layer.drawingId)) focusDrawing(*d);
        // Set after focusDrawing, which clears the selection and would drop it. For a layer
        // without a drawing, the rest of the selection stays as the previous command left it.
        state().selectedDrawingLayer = layer.id();
    }
    // The edit state lives on through the whole sequence. Without clearing the secondary
    // selections too, a drawing added by "duplicate drawing" would still be selected when a later
    // command runs.
    void clearSelection() {
        ProjectEditState& s = state();
        s.selectedAnimationLayer.reset();
        s.selectedDrawingLayer.reset();
        s.selectedDrawing.reset();
        s.selectedEffect.reset();
        s.secondarySelectedAnimationLayers.clear();
        s.secondarySelectedDrawingLayers.clear();
        s.secondarySelectedAnimationDrawings.clear();
        s.secondarySelectedEffects.clear();
        s.selectedChannelsOrGroups.clear();
    }

    // --- What is compared and audited ----------------------------------------------------------
    // The texture's pixels as a number (FNV-1a over the words), read once the queued GPU work ran.
    std::string pixelHash(const TextureHandle& handle) {
        const auto t = manager().tryGetAndCapture(std::make_shared<TextureHandle>(handle), false);
        // A word in place of a number still takes part in the comparison, so a texture that could
        // be loaded before a command and not after its undo shows up as changed.
        if (!t) return "unloadable";
        // One 32-bit word per pixel; the buffer must match the texture's size exactly, as the read
        // below fills it as raw bytes.
        std::vector<uint32_t> pixels(size_t(t->size().x * t->size().y));
        Texture::getPixelData(*t, std::nullopt, 0, std::as_writable_bytes(std::span(pixels)));
        // Pairs with the capture above and runs once the pixels are copied out; the hash needs
        // only the local buffer.
        manager().release(*t);
        uint64_t hash = 14695981039346656037ull;
        // Each step mixes in a whole pixel and multiplies, so the position of a pixel matters as
        // well as its value. The unsigned product wraps at 64 bits, which is well defined.
        for (const uint32_t p : pixels) hash = (hash ^ p) * 1099511628211ull;
        return std::to_string(hash);
    }
    // A redo of a pixel edit may install its pixels as a new texture: the owners compare by the
    // content area and the pixels.
    [[nodiscard]] EditPropertyState current() {
        EditPropertyState s;
        s.stored = test::storedClipRecords(clip());
        // Pixel edits may still be queued at this point; flushing before the hashes are taken
        // makes them describe the finished command.
        canvas->flush();
        // The entries are copied out first, so that pixelHash, which loads textures through the
        // manager, runs after the read callback has returned.
        std::vector<std::pair<SharedTexture::Owner, SharedTexture>> owned;
        resources().sharedTextures.read([&](const auto& map) { owned.assign(map.begin(), map.end()); });
        {
            for (const auto& [owner, shared] : owned) {
                // Such an owner belongs to a layer that only the history still holds. Deleting a
                // pixel layer would otherwise show as a difference; expectOwnersAccountedFor
                // checks these owners instead.
                if (owner.type == SharedTexture::Owner::OwnerType::layer && !clip().layers[owner.layer]) continue;
                // A redo clears with a fresh history token: the cleared layer's id before "##" names it.
                std::string name = owner.layer.text();
                // "px.a##7" becomes "px.a". Without a "##", find gives npos and substr keeps the
                // whole name.
                if (owner.type == SharedTexture::Owner::OwnerType::history) name = name.substr(0, name.find("##"));
                // The type in front keeps a layer and its clipboard copy apart when both carry the
                // same id. Two clears of one layer shorten to the same key, so the second gets an
                // apostrophe and does not overwrite the first.
                std::string key = std::to_string(int(owner.type)) + " " + name;
                while (s.owners.contains(key)) key += "'";
                s.owners[key] = shared.contentArea.description() + " pixels " + pixelHash(shared.texture);
            }
        }
        return s;
    }

    // Every owner of a shared texture is accounted for: a pixel layer of the clip or one a history
    // record still holds, a copy on the clipboard, or a done clear of the undo stack; and the
    // owner lists name exactly the textures of two or more owners.
    void expectOwnersAccountedFor(const std::string& when) {
        SCOPED_TRACE(when);
        // Pixel layers that are gone from the clip but that an undo or redo could bring back;
        // their textures must stay owned until the record goes.
        std::unordered_set<GUID> heldByHistory;
        history().deletedPixelLayerIds(heldByHistory);
        std::unordered_set<SharedTexture::Owner> onClipboard;
        for (const auto& owner : clipboard().textureOwners()) onClipboard.insert(owner);
        // Counts clears on the undo stack only. A clear that was undone has given its pixels back
        // to the layer, so it may not account for a history owner.
        size_t doneClears = 0;
        for (const auto& group : history().undoStack())
            for (const auto& record : group.actions)
                if (record->type() == int64_t(EditorActionType::clearPixelLayer)) ++doneClears;

        // The owners grouped by texture, worked out afresh from the owner map. The loops at the
        // end compare this with sharedTextureOwners in both directions.
        std::unordered_map<GUID, std::set<std::string>> ownersPerTexture;
        size_t historyOwners = 0;
        const auto textures = resources().textures.value();
        resources().sharedTextures.read([&](const auto& map) {
            for (const auto& [owner, shared] : map) {
                ownersPerTexture[shared.id()].insert(owner.layer.text() + "/" + std::to_string(int(owner.type)));
                EXPECT_TRUE(textures.contains(shared.texture)) << "texture " << shared.id().text() << " is registered";
                switch (owner.type) {
                    case SharedTexture::Owner::OwnerType::layer: {
                        // The cast makes the kind count too: an owner whose id now names a layer
                        // of another kind, say after a conversion, is accepted only if the history
                        // holds that id.
                        const bool inClip = bool(std::dynamic_pointer_cast<PixelLayer>(clip().layers[owner.layer]));
                        EXPECT_TRUE(inClip || heldByHistory.contains(owner.layer))
                            << "owner " << owner.layer.text() << " is no pixel layer of the clip or the history";
                        break;
                    }
                    case SharedTexture::Owner::OwnerType::clipboard:
                        EXPECT_TRUE(onClipboard.contains(owner))
                            << "clipboard owner " << owner.layer.text() << " is no copy on the clipboard";
                        break;
                    // These owners carry a token in their id, so they are counted here and
                    // compared with the number of done clears after the loop.
                    case SharedTexture::Owner::OwnerType::history: ++historyOwners; break;
                    case SharedTexture::Owner::OwnerType::video:
                        ADD_FAILURE() << "a video owner in a clip without videos";
                        break;
                }
            }
        });
        // An upper bound and not an equality: each history owner needs a clear to account for it,
        // but a clear need not have an owner.
        EXPECT_LE(historyOwners, doneClears) << "history owners without a clear to undo";
        for (const auto& [texture, owners] : ownersPerTexture) {
            const auto it = resources().sharedTextureOwners.find(texture);
            // Owner lists exist for textures that are really shared. When the second-last owner
            // lets go, the list has to disappear with it, or this check fails.
            if (owners.size() < 2) {
                EXPECT_TRUE(it == resources().sharedTextureOwners.end())
                    << "texture " << texture.text() << " of one owner has an owner list";
                continue;
            }
            // An ASSERT, because the lines below dereference the iterator. It leaves only this
            // function; the test's loop then ends through HasFailure().
            ASSERT_TRUE(it != resources().sharedTextureOwners.end())
                << "texture " << texture.text() << " of " << owners.size() << " owners has no owner list";
            std::set<std::string> listed;
            for (const auto& o : it->second) listed.insert(o.layer.text() + "/" + std::to_string(int(o.type)));
            EXPECT_EQ(listed, owners) << "owner list of texture " << texture.text();
            // The set above hides repeats, so the sizes are compared as well: a list of a, a, b
            // makes a set of two but has three entries.
            EXPECT_EQ(listed.size(), it->second.size()) << "an owner listed twice";
        }
        // The opposite direction: the loop above visits only textures that some owner holds, so a
        // list left behind for a texture without owners would go unnoticed there.
        for (const auto& [texture, list] : resources().sharedTextureOwners)
            EXPECT_TRUE(ownersPerTexture.contains(texture))
                << "owner list of texture " << texture.text() << " that no owner holds";
    }

    // No two drawings of a layer share a frame; each listed drawing is in the clip, on that layer.
    void expectDrawingsApart() {
        // Goes over the clip's layer map and not over a walk, so a layer that is in the clip but
        // no longer reachable from the timeline order is checked too.
        for (const auto& [id, layer] : clip().layers) {
            const auto sequence = std::dynamic_pointer_cast<StandardAnimationLayer>(layer);
            if (!sequence) continue;
            std::vector<std::pair<int64_t, int64_t>> ranges;
            for (const GUID& d : sequence->drawings) {
                const auto drawing = clip().getDrawing(d);
                if (!drawing) {
                    // Reports the missing drawing and goes on, so that one failure still shows the
                    // state of the layer's other drawings.
                    ADD_FAILURE() << "layer " << sequence->name << " lists drawing " << d.text() << " the clip lacks";
                    continue;
                }
                EXPECT_EQ(drawing->layerId, sequence->id()) << "drawing " << d.text() << " of another layer";
                EXPECT_LE(drawing->start, drawing->end) << "drawing " << d.text();
                ranges.emplace_back(drawing->start, drawing->end);
            }
            // Sorted by first frame, neighbours are enough to compare. The last frame is
            // inclusive, hence the strict comparison: 1...3 and 4...6 pass, 1...4 and 4...6 fail.
            std::sort(ranges.begin(), ranges.end());
            for (size_t i = 1; i < ranges.size(); ++i)
                EXPECT_LT(ranges[i - 1].second, ranges[i].first)
                    << "layer " << sequence->name << ": drawings over " << ranges[i - 1].first << "..."
                    << ranges[i - 1].second << " and " << ranges[i].first << "..." << ranges[i].second << " overlap";
        }
    }

    // The timeline's rows as the timeline lists them, and a layer's row.
    int64_t rowOf(const FlattenedHierarchy& rows, const GUID& layer) const {
        const auto& nodes = rows.nodes();
        const auto it =
            std::find_if(nodes.begin(), nodes.end(), [&](const FlatHierarchyNode& n) { return n.id == layer; });
        // A layer that the rows don't list gives -1, on which the drag command gives up.
        return it == nodes.end() ? -1 : int64_t(it - nodes.begin());
    }

    // --- The commands ------------------------------------------------------------------------
    struct Command {
        // Also the key under which the test counts the commands that recorded a step, so names
        // must differ from one another.
        const char* name;
        std::function<void()> run;
    };

    // The state an undo must give back: taken before each command, and again by a command
    // after its copy (the clipboard is no part of the undo step).
    void checkpoint() { mBefore = current(); }
    // The test copies this only after the command has run, since a copy-and-paste command replaces
    // it halfway. A command that returns early leaves the snapshot the test took.
    EditPropertyState mBefore;

    // Every random choice draws from this one generator, so a seed repeats its sequence. One more
    // pick() or one more command shifts all later choices, and the distribution's results may
    // differ between standard libraries.
    std::mt19937 rng;
    // Gives 0 to n - 1. For n of 0 or less it gives 0 without drawing, which is no valid index
    // into an empty list; any() tests for that itself.
    int pick(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng); }
    template <class T>
    std::shared_ptr<T> any(const std::vector<std::shared_ptr<T>>& items) {
        // Null for an empty list, so callers test the result before they use it.
        return items.empty() ? nullptr : items[size_t(pick(int(items.size())))];
    }
    // A content layer of the kind, or any one.
    template <class T = BaseLayer>
    std::shared_ptr<T> anyContent(const Walk& w) {
        std::vector<std::shared_ptr<T>> of;
        for (const auto& l : w.content)
            if (auto t = std::dynamic_pointer_cast<T>(l)) of.push_back(t);
        return any(of);
    }

    // A content layer with keyframes of the edited channel, else any one.
    std::shared_ptr<BaseLayer> keyed(const Walk& w) {
        std::vector<std::shared_ptr<BaseLayer>> with;
        for (const auto& l : w.content)
            if (l->keyframes && l->keyframes->get(EDIT_PROPERTY_X)) with.push_back(l);
        // Falls back to any content layer, so that deleting and copying are also tried on layers
        // without keyframes.
        return with.empty() ? anyContent(w) : any(with);
    }

    std::vector<Command> commands() {
        using Mode = AddDrawingAction::ContentMode;
        // Each entry is equally likely. The picks happen when a lambda runs, not when the list is
        // built. A lambda that finds nothing to work on returns without an edit, and the test then
        // expects the stored clip to be unchanged.
        return {
            {"add timeline layer",
             [this] {
                 const LayerType type = pick(3) == 0 ? LayerType::group : LayerType::standard;
                 (void)addLayer(editor(), AddLayerAction{type, {}, std::nullopt, std::nullopt, pick(4), pick(2) == 0});
             }},
            {"add content layer",
             [this] {
                 const auto d = any(walk().drawings);
                 if (!d) return;
                 const LayerType types[] = {LayerType::vector, LayerType::pixel, LayerType::path, LayerType::group};
                 (void)addLayer(editor(), AddLayerAction{types[pick(4)], {}, d->id(), std::nullopt, pick(3), false});
             }},
            {"delete layers",
             [this] {
                 const Walk w = walk();
                 DeleteLayerAction action;
                 // One or two draws, content layers twice as often as timeline ones. The two can
                 // be related, for example a timeline layer and a content layer inside it, so one
                 // deletion may already cover the other.
                 for (int i = 0, n = 1 + pick(2); i < n; ++i) {
                     const auto layer = pick(3) == 0 ? any(w.timeline) : any(w.content);
                     if (layer) action.layers.insert(layer->id());
                 }
                 deleteLayer(editor(), action);
             }},
            {"move layer",
             [this] {
                 const Walk w = walk();
                 if (pick(2) == 0) {
                     const auto layer = any(w.timeline);
                     if (!layer) return;
                     // Half of the moves stay on the timeline, with no destination group named and
                     // a target index from 0 to 4, which may lie past the last layer.
                     moveLayer(editor(), {{{layer->id(), layer->parentGroupId, std::nullopt, pick(5)}}});
                     return;
                 }
                 const auto layer = any(w.content);
                 if (!layer) return;
                 // The last eligible group whose coin falls right wins: with two groups the first
                 // is taken in 1 of 4 cases, the second in 1 of 2, none in 1 of 4. A group nested
                 // inside the moved layer is not ruled out, so moveLayer meets that request too.
                 std::optional<GUID> into;
                 for (const auto& g : w.content)
                     if (g->type() == LayerType::group && g->drawingId == layer->drawingId && g != layer && pick(2) == 0)
                         into = g->id();
                 moveLayer(editor(), {{{layer->id(), layer->parentGroupId, into, pick(4)}}});
             }},
            {"duplicate layer",
             [this] {
                 const Walk w = walk();
                 const auto layer = pick(2) == 0 ? any(w.timeline) : any(w.content);
                 if (layer) duplicateLayer(editor(), {{layer->id()}});
             }},
            {"hide or show layer",
             [this] {
                 const Walk w = walk();
                 const auto layer = pick(2) == 0 ? any(w.timeline) : any(w.content);
                 if (layer) changeLayerVisibility(editor(), {layer->id(), !layer->visible});
             }},
            {"lock or unlock layer",
             [this] {
                 const Walk w = walk();
                 // Locks are undone at once more often than not, so that most commands can edit.
                 std::vector<std::shared_ptr<BaseLayer>> locked;
                 for (const auto& l : w.timeline)
                     if (l->locked) locked.push_back(l);
                 for (const auto& l : w.content)
                     if (l->locked) locked.push_back(l);
                 // With some layer locked, two runs in three unlock one; otherwise a random layer
                 // is locked, which may be one that is locked already.
                 if (!locked.empty() && pick(3) != 0) {
                     changeLayerLock(editor(), {{any(locked)->id()}, false});
                     return;
                 }
                 const auto layer = pick(2) == 0 ? any(w.timeline) : any(w.content);
                 if (layer) changeLayerLock(editor(), {{layer->id()}, true});
             }},
            {"add drawing",
             [this] {
                 const auto layer = any(walk().sequences);
                 if (!layer) return;
                 // The fixture's drawings end at frame 9 at the latest, so frames 1 to 24 hit
                 // existing drawings, the gaps between them and the empty space behind.
                 const int64_t frame = 1 + pick(24);
                 AddDrawingAction action(layer->id(), frame, pick(2) == 0 ? Mode::empty() : Mode::placeholder());
                 pemlark::addDrawing(editor(), action, false);
             }},
            {"split drawing",
             [this] {
                 const auto d = any(walk().drawings);
                 if (!d || !d->layerId) return;
                 // Any frame of the drawing, the first and last included: over frames 6 to 9,
                 // pick(4) gives 0 to 3 and so a split at 6, 7, 8 or 9.
                 AddDrawingAction action(*d->layerId, d->start + pick(int(d->end - d->start + 1)), Mode::copy());
                 pemlark::addDrawing(editor(), action, true);
             }},
            {"extend drawing",
             [this] {
                 const auto d = any(walk().drawings);
                 if (!d || !d->layerId) return;
                 // The action below names the layer but no drawing, so the drawing is selected and
                 // its frame shown first.
                 focusDrawing(*d);
                 extendDrawing(editor(), ExtendDrawingAction{{*d->layerId}});
             }},
            {"duplicate drawing",
             [this] {
                 const Walk w = walk();
                 const auto d = any(w.drawings);
                 if (!d) return;
                 focusDrawing(*d);
                 if (pick(2) == 0)
                     if (const auto other = any(w.drawings); other && other != d)
                         state().secondarySelectedAnimationDrawings.insert(other->id());
                 duplicateDrawing(editor());
             }},
            {"reverse drawings",
             [this] {
                 std::vector<std::shared_ptr<StandardAnimationLayer>> several;
                 for (const auto& l : walk().sequences)
                     if (l->drawings.size() >= 2) several.push_back(l);
                 const auto layer = any(several);
                 if (!layer) return;
                 ReverseDrawingsAction action;
                 // Leaves out about one drawing in three, so the chosen ones may have unchosen
                 // drawings between them, and now and then fewer than two are left to reverse.
                 for (const GUID& d : layer->drawings)
                     if (pick(3) != 0) action.drawings.insert(d);
                 reverseDrawings(editor(), action);
             }},
            {"delete drawing",
             [this] {
                 const auto d = any(walk().drawings);
                 if (d) deleteDrawing(editor(), DeleteDrawingAction{{d->id()}});
             }},
            {"clear drawing",
             [this] {
                 const auto d = any(walk().drawings);
                 if (!d) return;
                 focusDrawing(*d);
                 clearSelectedDrawingsAndTimelineGroups(editor());
             }},
            {"insert keyframe",
             [this] {
                 const auto layer = anyContent(walk());
                 if (!layer) return;
                 focusContent(*layer);
                 addChannelKeyframes(editor(), {KeyframeTrack{layer->id(), EDIT_PROPERTY_X}}, pick(6));
             }},
            {"delete keyframes",
             [this] {
                 const auto layer = keyed(walk());
                 if (!layer) return;
                 focusContent(*layer);
                 // The range starts at 1 to 6 and runs up to 5 frames further, while inserts use 0
                 // to 5; a range can hold several keyframes, one or none. With picks of 2 and 3 it
                 // covers 3 to 6.
                 const int64_t first = 1 + pick(6);
                 deleteChannelKeyframes(editor(), {KeyframeTrack{layer->id(), EDIT_PROPERTY_X}},
                                        {first, first + pick(6)}, std::nullopt);
             }},
            {"retime drawing",
             [this] {
                 const auto d = any(walk().drawings);
                 if (!d || !d->layerId) return;
                 // Stays set for the commands that follow, until the next retiming throws the coin
                 // again.
                 state().magneticTimeline = pick(2) == 0;
                 RetimeDrawingAction action;
                 action.drawings.push_back({d->id(), *d->layerId});
                 // Moves one end by -3 to 3 frames. Zero asks for no change, and an end change of
                 // -3 on a drawing over frames 1 to 3 would leave it no frame; expectDrawingsApart
                 // then checks that no drawing ends before it starts.
                 if (pick(2) == 0) action.startFrameChange = pick(7) - 3;
                 else action.endFrameChange = pick(7) - 3;
                 tryRetimeDrawings(editor(), action);
             }},
            {"drag drawing",
             [this] {
                 const Walk w = walk();
                 const auto d = any(w.drawings);
                 const auto over = any(w.sequences);
                 if (!d || !d->layerId || !over) return;
                 // Built anew for each drag, because earlier commands have added, moved or deleted
                 // layers and a kept list would give wrong row numbers.
                 FlattenedHierarchy rows(std::make_shared<AnimationLayerVisualHierarchyResolver>(screen->editor),
                                         nullptr, FlattenedHierarchy::Order::bottomToTop, false);
                 const int64_t from = rowOf(rows, *d->layerId), to = rowOf(rows, over->id());
                 if (from < 0 || to < 0) return;
                 DrawingsMoveData data({{d->id(), *d->layerId, {0, from}, 0}}, 0);
                 const int64_t frame = 1 + pick(14);
                 const bool magnetic = pick(2) == 0;
                 updateMoveData(editor(), frame, to, magnetic, rows, data);
                 // A move is carried out only if updateMoveData allows it. A refused drag leaves
                 // no undo step and must leave the stored clip as it was.
                 if (data.moveIsAllowed && !data.moves.empty()) moveDrawings(editor(), {data.moves});
             }},
            {"rasterise layer",
             [this] {
                 const auto layer = anyContent(walk());
                 if (!layer || layer->type() == LayerType::pixel) return;
                 focusContent(*layer);
                 rasterizeLayer(editor(), {layer->id()});
             }},
            {"merge down",
             [this] {
                 const auto layer = anyContent(walk());
                 if (!layer) return;
                 focusContent(*layer);
                 mergeDown(editor(), {layer->id()});
             }},
            {"merge visible",
             [this] {
                 const auto layer = anyContent(walk());
                 if (!layer) return;
                 focusContent(*layer);
                 mergeAllVisibleLayers(editor(), {layer->id()});
             }},
            {"vector conversion",
             [this] {
                 const Walk w = walk();
                 if (pick(2) == 0) {
                     const auto vector = anyContent<VectorLayer>(w);
                     if (!vector) return;
                     focusContent(*vector);
                     convertToVectorGroup(editor(), *vector);
                     return;
                 }
                 const auto g = anyContent<GroupLayer>(w);
                 if (!g) return;
                 focusContent(*g);
                 convertToVectorLayerIfPossible(editor(), *g);
             }},
            {"clear layer",
             [this] {
                 const auto layer = anyContent(walk());
                 if (!layer) return;
                 focusContent(*layer);
                 // On a pixel layer this can record the clearPixelLayer step that
                 // expectOwnersAccountedFor matches against the history owners.
                 clearLayer(editor(), {layer->id()});
             }},
            {"copy and paste animation layer",
             [this] {
                 const Walk w = walk();
                 const auto layer = any(w.timeline);
                 const auto at = any(w.sequences);
                 if (!layer || !at) return;
                 copyAnimationLayers(editor(), {layer->id()});
                 checkpoint();
                 clearSelection();
                 state().selectedAnimationLayer = at->id();
                 pasteAnimationLayers(editor(), pick(2) == 0);
             }},
            {"copy and paste drawing",
             [this] {
                 const Walk w = walk();
                 const auto d = any(w.drawings);
                 const auto at = any(w.sequences);
                 // Both picks are tested before the copy. A return between the copy and its
                 // checkpoint would leave a snapshot with the old clipboard owners.
                 if (!d || !at) return;
                 copyDrawings(editor(), {d->id()});
                 checkpoint();
                 clearSelection();
                 state().selectedAnimationLayer = at->id();
                 // May fall inside a drawing of the target layer, so the paste has to make room or
                 // give way; the check for overlaps follows.
                 editor().setCurrentFrame(1 + pick(12));
                 pasteDrawings(editor());
             }},
            {"copy and paste content layer",
             [this] {
                 const Walk w = walk();
                 const auto layer = anyContent(w);
                 const auto d = any(w.drawings);
                 if (!layer || !d) return;
                 focusContent(*layer);
                 copyContentLayers(editor(), {layer->id()});
                 checkpoint();
                 focusDrawing(*d);
                 pasteContentLayers(editor());
             }},
            {"copy and paste keyframes",
             [this] {
                 const Walk w = walk();
                 const auto from = keyed(w);
                 const auto to = anyContent(w);
                 if (!from || !to) return;
                 copyKeyframes(editor(), {KeyframeTrack{from->id(), EDIT_PROPERTY_X}}, std::nullopt);
                 checkpoint();
                 focusContent(*to);
                 // The paste gets its target from this selection. Source and target can be the
                 // same layer.
                 state().selectedChannelsOrGroups = {KeyframeTrack{to->id(), EDIT_PROPERTY_X}};
                 pasteKeyframes(editor(), pick(2) == 0 ? std::nullopt : std::optional<int64_t>(1 + pick(6)));
             }},
        };
    }
};

TEST_P(EditCommandsPropertyTest, EveryCommandUndoesAndRedoesExactlyAndKeepsDrawingsAndOwnersSound) {
    rng.seed(GetParam());
    const std::vector<Command> all = commands();
    std::map<std::string, int> recorded;
    // Audits the fixture's own clip first, so that a fault in the setup is not blamed on the first
    // command.
    expectOwnersAccountedFor("at the start");
    // Ends at the first failure: the steps after it would start from a broken clip and only bury
    // the cause.
    for (int step = 0; step < 40 && !HasFailure(); ++step) {
        const Command& command = all[size_t(pick(int(all.size())))];
        SCOPED_TRACE(::testing::Message() << "seed " << GetParam() << ", step " << step << ": " << command.name);
        checkpoint();
        const size_t stepsBefore = steps();
        command.run();
        // Taken after the run, because a command with a copy has renewed mBefore by then.
        const EditPropertyState before = mBefore;
        // A group left open would take in the records of the next command, and the count of steps
        // would no longer match the commands.
        EXPECT_FALSE(history().currentEditContext()) << "the command left its edit group open";
        expectDrawingsApart();
        expectOwnersAccountedFor("after the command");
        const EditPropertyState after = current();
        // Guards the subtraction below, which is unsigned and would wrap to a huge number of
        // undos.
        ASSERT_LE(stepsBefore, steps());
        const size_t pushed = steps() - stepsBefore;
        if (pushed == 0) {
            EXPECT_EQ(editPropertyDiff(before.stored, after.stored), "") << "changed without an undo step";
            // Undoing here would take back a step of an earlier command, so the rest of the round
            // is skipped.
            continue;
        }
        ++recorded[command.name];
        // One command may push several steps; all of them are undone before the comparison and
        // redone in the same number after it.
        for (size_t i = 0; i < pushed; ++i) pemlark::undo(*editor().editor());
        const EditPropertyState undone = current();
        EXPECT_EQ(editPropertyDiff(before.stored, undone.stored), "") << "undo";
        EXPECT_EQ(editPropertyDiff(before.owners, undone.owners), "") << "undo, texture owners";
        expectDrawingsApart();
        expectOwnersAccountedFor("after the undo");
        for (size_t i = 0; i < pushed; ++i) pemlark::redo(*editor().editor());
        const EditPropertyState redone = current();
        EXPECT_EQ(editPropertyDiff(after.stored, redone.stored), "") << "redo";
        EXPECT_EQ(editPropertyDiff(after.owners, redone.owners), "") << "redo, texture owners";
        expectOwnersAccountedFor("after the redo");
        // About one recorded step in eight is followed by a trim, so records go in the middle of a
        // sequence and must release their textures. The next round reads the shortened stack
        // afresh, so its count still holds.
        if (pick(8) == 0) {
            history().trimHistory(pick(4));
            expectOwnersAccountedFor("after trimming the history");
        }
    }
    // Every step undone, then the history dropped: what its records held is given back.
    while (history().canUndo() && !HasFailure()) pemlark::undo(*editor().editor());
    expectOwnersAccountedFor("after undoing everything");
    history().trimHistory(1);
    expectOwnersAccountedFor("with one redo step left");
    history().reset();
    expectOwnersAccountedFor("after resetting the history");
    std::unordered_set<GUID> held;
    history().deletedPixelLayerIds(held);
    EXPECT_TRUE(held.empty());
    // A guard against a run that proves little: if most commands found nothing to do, the checks
    // above would pass without testing undo. Eight different commands must have recorded a step
    // within the 40 rounds.
    EXPECT_GE(recorded.size(), 8u) << "the seed recorded steps of too few commands";
}

// Each seed becomes a test of its own with a fresh fixture, so a failing sequence can be run alone
// and new seeds can be added without changing the others.
INSTANTIATE_TEST_SUITE_P(Seeds, EditCommandsPropertyTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

}  // namespace
}  // namespace pemlark
