// Random programs of value, list, keyframe and placeholder edits in nested groups: undoing every
// step gives each layer's stored record of the start (dates aside) and redoing them the end; a
// group keeps one record per layer and property. And every registered property, edited once,
// undone and redone.
#include "tests/editor/EditorEditsTestSupport.hpp"

#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/editor/toolhost/EditorActiveStateActions.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorPlaceholders.hpp"
#include "engine/editor/toolhost/EditorSmartActions.hpp"
#include "engine/model/layers/audio/AudioClipLayer+Properties.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"
#include "engine/model/layers/camera/CameraLayer+Properties.hpp"
#include "engine/model/layers/effects/EffectLayers+Properties.hpp"
#include "engine/model/layers/effects/MeshEffect+Properties.hpp"
#include "engine/model/layers/group/GroupLayer+Properties.hpp"
#include "engine/model/layers/pixel/PixelLayer+Properties.hpp"
#include "engine/model/layers/symbol/SymbolLayer+Properties.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/layers/transform/TransformLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"

#include <gtest/gtest.h>

#include <any>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using test::EditorEditsFixture;

// Random edits run against four fixed layers and three placeholders, whose ids are collected so
// that records() can look each one up in the clip again. The lookup goes by id rather than by held
// pointer because replacing a placeholder puts another layer object under the same id.
class EditorEditsPropertyTest : public EditorEditsFixture {
public:
    void SetUp() override {
        EditorEditsFixture::SetUp();
        vector = addLayer<VectorLayer>("vector");
        for (int i = 0; i < 3; ++i) {
            auto slot = addLayer<PlaceholderLayer>("slot" + std::to_string(i));
            slot->name = "Slot " + std::to_string(i);
            slots.push_back(slot->id());
        }
        ids = {path->id(), text->id(), bones->id(), vector->id()};
        ids.insert(ids.end(), slots.begin(), slots.end());
    }

    // Each layer's record by id, its date left out.
    [[nodiscard]] std::map<std::string, std::string> records() const {
        // Two of these maps are equal only if both hold the same ids with the same text, so a
        // layer that came back under the right id but with a different "t" also shows up as a
        // difference.
        std::map<std::string, std::string> out;
        for (const GUID& id : ids) {
            const json::Value record = AnyLayer(clip().layers[id]).toJson();
            json::Value layer = *record.find("l");
            // Edits, undo and redo stamp this field, so it is set to a constant; otherwise a
            // correctly undone layer would still differ from its start.
            layer.set("LD", json::Value(int64_t(0)));
            out[id.text()] = record.find("t")->dump() + layer.dump();
        }
        return out;
    }

    std::shared_ptr<VectorLayer> vector;
    std::vector<GUID> slots;
    std::vector<GUID> ids;
};

// Each seed builds one history of up to eight steps, walks it fully back and fully forward, and
// compares both ends with snapshots. Along the way, groups that had no merge reset are checked for
// duplicate property records.
TEST_F(EditorEditsPropertyTest, UndoingAndRedoingEveryStepOfARandomProgramRestoresBothEnds) {
    const auto& p = pathLayerProperties();
    const auto& t = textLayerProperties();
    const auto& v = vectorLayerProperties();
    const auto& base = baseLayerProperties();
    const KeyframeChannel x = KeyframeChannel::channel("x");
    const auto xRef = path->getKeyframePropertyRef(x);
    int checkedGroups = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        // The seed fixes the engine's numbers, but the standard leaves the algorithm of
        // uniform_int_distribution to the library, so a seed can give another program on another
        // platform.
        std::mt19937 rng(seed);
        const auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
        const auto start = records();
        const auto startActionKeys = bones->actions[0].keyframes;  // memory only: compared apart
        size_t replaced = 0;
        for (int step = 0; step < 8; ++step) {
            // Opens the outer group of this step. Whatever is nested inside, the matching end()
            // after the loop makes it one entry on the undo stack.
            begin();
            // A third of the groups edit values and lists only: nothing resets their merging.
            const bool valuesOnly = pick(3) == 0;
            bool mergeReset = false;
            int depth = 0;
            for (int op = 0; op < 12; ++op) {
                // A nested group opens with a chance of 1 in 4 and otherwise, if one is open,
                // closes with a chance of 1 in 4. Depth counts the nested groups only, so the
                // outer group can't be closed in here.
                if (pick(4) == 0) {
                    begin();
                    ++depth;
                } else if (depth > 0 && pick(4) == 0) {
                    end();
                    --depth;
                }
                // pick(5) gives 0 to 4, which are the value and list edits, while pick(9) also
                // reaches keyframes, smart actions and placeholders. A values-only group therefore
                // never sets mergeReset.
                switch (valuesOnly ? pick(5) : pick(9)) {
                    case 0: pemlark::edit(ed(), "", *path, p.strokeWidth, float(pick(10))); break;
                    case 1: {
                        Transform moved = path->transform;
                        moved.position = {float(pick(5)), 1};
                        moved.rotation = float(pick(3));
                        pemlark::edit(ed(), "", *path, p.transform, moved);
                        break;
                    }
                    case 2: pemlark::edit(ed(), "", *text, t.text, std::string(size_t(pick(4)), 'a')); break;
                    case 3: pemlark::edit(ed(), "", *text, base.visible, pick(2) == 0); break;
                    case 4: {
                        using Op = EditArrayOperation<VectorLayerShape>;
                        VectorLayerShape s;
                        s.strokeWidth = float(pick(9));
                        const auto n = int64_t(vector->shapes.size());
                        // An empty list allows only an append. With n = 2, an insert may use index
                        // 0 to 2, where 2 is the end, but remove and edit only 0 or 1.
                        const int kind = n == 0 ? 0 : pick(4);
                        if (kind == 0) editArray(ed(), "", *vector, v.shapes, Op::append(s));
                        else if (kind == 1) editArray(ed(), "", *vector, v.shapes, Op::insert(pick(int(n) + 1), s));
                        else if (kind == 2) editArray(ed(), "", *vector, v.shapes, Op::remove(pick(int(n))));
                        else editArray(ed(), "", *vector, v.shapes, Op::edit(pick(int(n)), s));
                        break;
                    }
                    case 5:
                        mergeReset = true;  // an insert may reset the group's merge candidates
                        editKeyframe(ed(), "", *path, pick(12), pick(2) == 0, xRef, {float(pick(7))});
                        break;
                    case 6:
                        mergeReset = true;
                        // The first bound is 0 to 11 and the second 4 to 15, drawn independently,
                        // so a range may also be inverted, such as 11 to 4.
                        removeKeyframes(ed(), *path, x, pick(12), pick(12) + 4);
                        break;
                    case 7:
                        mergeReset = true;
                        // The keyframes are for the text layer but are stored in the bone layer's
                        // action 0, which is why that action is compared separately from
                        // records().
                        editSmartActionKeyframes(ed(), "", *text, {bones->id(), 0}, pick(10), x, {float(pick(7))});
                        break;
                    case 8:
                        // The counter runs over all steps of a seed, so each placeholder is
                        // replaced at most once. After the third replacement this case does
                        // nothing and leaves mergeReset as it is.
                        if (replaced < slots.size()) {
                            mergeReset = true;
                            const auto slot =
                                std::dynamic_pointer_cast<PlaceholderLayer>(clip().layers[slots[replaced]]);
                            ASSERT_TRUE(slot);
                            // The new layer takes the placeholder's id, so records() finds the
                            // text layer here after the edit and the placeholder again after undo.
                            auto made = std::make_shared<TextLayer>(slot->id());
                            made->text = "made";
                            replacePlaceholder(ed(), std::make_shared<ReplacePlaceholderAction>(*slot, made));
                            ++replaced;
                        }
                        break;
                }
            }
            while (depth-- > 0) end();
            // The loop above has closed the nested groups still open; this closes the outer one
            // and completes the step. The undo stack must not be read for this step before that.
            end();
            if (valuesOnly) ++checkedGroups;
            // A mixed group that happened to draw no resetting edit is checked here too, although
            // only values-only groups are counted.
            if (!mergeReset && !history().undoStack().empty()) {
                std::set<int64_t> keys;
                for (const auto& r : history().undoStack().back().actions) {
                    if (r->type() == int64_t(EditorActionType::editLayerProperty)) {
                        // The payload of the merge id stands for one layer and property. Two
                        // stroke width edits in a group must have merged into one record; if they
                        // had not, the second insert would find the payload present and return
                        // false.
                        EXPECT_TRUE(keys.insert(r->mergeId().payload).second)
                            << "two records of one layer and property";
                    }
                }
            }
        }
        // The end is captured before the first undo, since the loops below change the same layers
        // in place.
        const auto endState = records();
        const auto actionKeys = bones->actions[0].keyframes;
        while (history().canUndo()) undo();
        EXPECT_EQ(records(), start);
        EXPECT_EQ(bones->actions[0].keyframes, startActionKeys);
        while (history().canRedo()) redo();
        EXPECT_EQ(records(), endState);
        EXPECT_EQ(bones->actions[0].keyframes, actionKeys);
        // The next seed starts from here.
        history().reset();
        // After the redo, the used placeholders are text layers, so the next seed needs new ones.
        // The old ids stay in the list and their layers are still compared: 7 layers for seed 1,
        // 10 for seed 2 and 40 for seed 12.
        replaced = 0;
        slots.clear();
        for (int i = 0; i < 3; ++i) {
            // The seed in the id keeps it distinct from the ids of SetUp and of other seeds: seed
            // 1 adds "slot1.0", which does not clash with "slot1".
            auto slot = addLayer<PlaceholderLayer>("slot" + std::to_string(seed) + "." + std::to_string(i));
            slots.push_back(slot->id());
            ids.push_back(slot->id());
        }
    }
    // 12 seeds with 8 steps make 96 groups, of which about 32 are expected to be values-only. The
    // bound makes sure the duplicate check did not pass merely because it hardly ran.
    EXPECT_GT(checkedGroups, 10);
}

// A value of the type that differs from the one given, where the type is known here.
std::any editsPropertyOtherValue(const std::any& value) {
    // The pointer form of any_cast gives null unless the stored type matches exactly, so the chain
    // tries one type after another without throwing. A plain int, for example, does not match
    // int64_t.
    if (const auto* f = std::any_cast<float>(&value)) return *f + 1;
    if (const auto* b = std::any_cast<bool>(&value)) return !*b;
    if (const auto* i = std::any_cast<int64_t>(&value)) return *i + 1;
    if (const auto* u = std::any_cast<uint64_t>(&value)) return *u + 1;
    if (const auto* v = std::any_cast<Float2>(&value)) return Float2{v->x + 1, v->y - 1};
    if (const auto* blend = std::any_cast<BlendMode>(&value))
        return *blend == BlendMode::normal ? BlendMode::multiply : BlendMode::normal;
    if (const auto* s = std::any_cast<std::string>(&value)) return *s + "x";
    if (const auto* g = std::any_cast<std::optional<GUID>>(&value)) return std::optional<GUID>(GUID(g ? "other" : "x"));
    if (const auto* t = std::any_cast<Transform>(&value)) {
        Transform moved = *t;
        moved.position.x += 3;
        return moved;
    }
    if (const auto* c = std::any_cast<RGBAColor>(&value)) {
        RGBAColor other = *c;
        // An alpha between 0 and 1 stays between 0.25 and 0.75, so 1 becomes 0.75 and 0 becomes
        // 0.25.
        other.a = c->a * 0.5f + 0.25f;
        return other;
    }
    if (const auto* c = std::any_cast<RGBColor>(&value)) return RGBColor(0.25f, 0.5f, c->rgb.z * 0.5f);
    if (const auto* shapes = std::any_cast<std::vector<VectorLayerShape>>(&value)) {
        auto more = *shapes;
        more.emplace_back();
        return more;
    }
    if (const auto* bones = std::any_cast<std::vector<Bone>>(&value)) {
        auto more = *bones;
        more.emplace_back();
        return more;
    }
    // Types not listed above end here. For them the test still proves that an edit makes one step
    // and that undo and redo leave the record as it was.
    return value;  // unchanged values are recorded all the same
}

// Walks every pairing of a registered property with a layer it applies to. Each edit stays redone,
// so later properties start from a layer that already carries the earlier changes, and the start
// record is taken anew for each one.
TEST_F(EditorEditsPropertyTest, EveryRegisteredPropertyEditsUndoesAndRedoes) {
    const auto transformLayer = addLayer<TransformLayer>("transform");
    const auto background = addLayer<BackgroundLayer>("background");
    const auto group = addLayer<GroupLayer>("group");
    const auto pixel = addLayer<PixelLayer>("pixel");
    const auto camera = addLayer<CameraLayer>("camera");
    // This constructor takes a clip handle before the id, which addLayer can't supply, so the
    // layer is added and marked as added by hand.
    auto symbol = std::make_shared<SymbolLayer>(AnimationClipHandle{GUID("inner")}, GUID("symbol"));
    clip().layers.add(symbol);
    clip().markLayerAsAdded(symbol->id());
    // Every kind's registrations are made before the walk.
    (void)groupLayerProperties();
    (void)pixelLayerProperties();
    (void)cameraLayerProperties();
    (void)symbolLayerProperties();
    (void)effectLayerProperties();
    (void)meshEffectProperties();
    (void)audioClipLayerProperties();
    std::vector<std::shared_ptr<BaseLayer>> layers = {path,  text,   bones,  vector, transformLayer, background,
                                                      group, pixel, camera, symbol};
    layers.push_back(addLayer<AudioClipLayer>("sound"));
    layers.push_back(addLayer<GaussianBlurEffect>("blur"));
    layers.push_back(addLayer<DropShadowEffect>("shadow"));
    layers.push_back(addLayer<PixelateEffect>("pixelate"));
    layers.push_back(addLayer<ChromaKeyEffect>("key"));
    layers.push_back(addLayer<AdjustmentsEffect>("adjust"));
    layers.push_back(addLayer<SharpnessEffect>("sharp"));
    layers.push_back(addLayer<HalftoneEffect>("halftone"));
    layers.push_back(addLayer<StrokeEffect>("stroke"));
    layers.push_back(addLayer<PropertyNoiseEffect>("noise"));
    layers.push_back(addLayer<SpinEffect>("spin"));
    layers.push_back(addLayer<ParallaxEffect>("parallax"));
    layers.push_back(addLayer<MeshEffect>("mesh"));
    size_t edited = 0;
    for (const AnyLayerProperty* property : registeredLayerProperties()) {
        for (const auto& layer : layers) {
            if (!property->appliesTo(*layer)) continue;
            // A property bound to one layer type is kept to exactly that type; one without a type
            // goes on to every layer it applies to.
            if (property->layerType() && *property->layerType() != layer->type()) continue;
            SCOPED_TRACE(property->path().text() + " on " + layer->id().text());
            const std::any before = property->getAny(*layer);
            const std::any after = editsPropertyOtherValue(before);
            // Undo and redo stamp the layer modified now: its date is left out.
            const std::string start = test::recordWithoutDate(layer->toJson(), "LD");
            const size_t stepsBefore = steps();
            // Through the record the editor makes for any value type.
            const PropertyId id(property->path().text());
            // The getter and setter go through the type-erased property, so this one call serves
            // every value type without naming it. The lambdas capture a pointer to the registered
            // property, which must outlive the history that may call them.
            pemlark::edit<std::any>(ed(),
                "", *layer, [property](const BaseLayer& l) { return property->getAny(l); },
                [property](BaseLayer& l, const std::any& value) { property->setAny(l, value); }, id, after);
            // This stops the test if the edit made no step, as the undo below would then take back
            // the previous property's edit.
            ASSERT_EQ(steps(), stepsBefore + 1);
            const std::string changed = test::recordWithoutDate(layer->toJson(), "LD");
            undo();
            EXPECT_EQ(test::recordWithoutDate(layer->toJson(), "LD"), start);
            redo();
            EXPECT_EQ(test::recordWithoutDate(layer->toJson(), "LD"), changed);
            ++edited;
        }
    }
    // The count is of property and layer pairs, so a property shared by several kinds adds more
    // than one.
    EXPECT_GE(edited, registeredLayerProperties().size());
}

}  // namespace
}  // namespace pemlark
