// The enumerated settings choices: every case in declaration order with its own key, the texts
// the shipped English table gives them, and the fallback to English and then to the key.
#include "engine/ui/settings/SettingsOptions.hpp"

#include "platform/system/Bundle.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// The keys of an enumeration's cases, in the order allCases gives them.
template <SettingsEnum E>
std::vector<std::string> keysOf() {
    std::vector<std::string> keys;
    // allCases decides the order, so comparing this list with a literal one checks the order as
    // well as the spelling.
    for (const E value : allCases<E>()) keys.emplace_back(SettingsOption<E>::key(value));
    return keys;
}

TEST(SettingsOptions, EveryEnumerationOffersItsCasesInDeclarationOrderUnderTheirKeys) {
    // The enumeration is a template argument and can't be picked in a loop at run time. Each row
    // therefore calls keysOf for its own type and stores plain strings, which lets one loop check
    // them all.
    struct Case {
        const char* name;
        std::vector<std::string> keys, expected;
    };
    using P = Preferences;
    // A case added to one of these enumerations needs its key here at the same position, and a
    // text in the English table.
    const Case cases[] = {
        {"quick delete", keysOf<P::QuickDeleteBehaviour>(),
         {"settings.quick_delete.content_layer", "settings.quick_delete.animation_layer"}},
        {"keyframe visibility", keysOf<P::TimelineKeyframeVisibility>(),
         {"settings.keyframe_visibility.selected", "settings.keyframe_visibility.all"}},
        {"text drag", keysOf<P::Gestures::TextLayerDragBehaviour>(),
         {"settings.text_drag.move", "settings.text_drag.selection"}},
        {"forward and back", keysOf<P::ForwardsBackwardsButtonBehaviour>(),
         {"settings.forward_backward_mode.frames", "settings.forward_backward_mode.drawings"}},
        {"vector workflow", keysOf<P::VectorWorkflowPreference>(),
         {"settings.vector_workflow_preference.layer", "settings.vector_workflow_preference.group"}},
        {"merge", keysOf<P::AnimationLayerMergeBehaviour>(),
         {"settings.merge_behaviour.keep_separate", "settings.merge_behaviour.keep_animated_separate",
          "settings.merge_behaviour.always_rasterize"}},
        {"theme", keysOf<Theme>(), {"settings.theme.dark", "settings.theme.light"}},
        {"new drawing start", keysOf<NewDrawingStartLocation>(),
         {"settings.new_drawing_start.first", "settings.new_drawing_start.current"}},
        {"fill source", keysOf<FillToolState::SamplingMode>(),
         {"settings.fill.source.selected_layer", "settings.fill.source.all_layers"}},
        {"fill blend", keysOf<FillToolState::BlendMode>(),
         {"settings.fill.blend_mode.automatic", "settings.fill.blend_mode.in_front", "settings.fill.blend_mode.behind",
          "settings.fill.blend_mode.erase"}},
        {"vector fill", keysOf<VectorFillMode>(),
         {"settings.fill.vector_fill_mode.recolor_connected_shapes",
          "settings.fill.vector_fill_mode.recolor_only_tapped_shape", "settings.fill.vector_fill_mode.add_fill_shapes"}},
        {"effect quality", keysOf<EffectRenderQuality>(),
         {"settings.effect_render_quality.low", "settings.effect_render_quality.medium",
          "settings.effect_render_quality.high", "settings.effect_render_quality.ultra"}},
        {"PSD content", keysOf<PSDImportOptions::ContentImportMode>(),
         {"settings.import.psd.content_import_mode.layers", "settings.import.psd.content_import_mode.image"}},
        {"PSD resolution limit", keysOf<PSDImportOptions::ResolutionLimitStrategy>(),
         {"settings.import.psd.resolution_limit_behaviour.downscale",
          "settings.import.psd.resolution_limit_behaviour.clip"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Vector equality covers length, order and spelling. It isn't fatal, so the texts are
        // still checked after a mismatch.
        EXPECT_EQ(c.keys, c.expected);
        // The shipped English table names every case, each differently.
        std::set<std::string> texts;
        for (const std::string& key : c.keys) {
            const std::string text = localized(key);
            // localized hands back the key when it finds no text, so a result equal to the key
            // means the entry is missing.
            EXPECT_NE(text, key) << "no English text";
            texts.insert(text);
        }
        // Equal texts merge in the set: the three merge behaviours must leave three texts. Two
        // different enumerations may still share a wording, since the set starts afresh for each
        // case.
        EXPECT_EQ(texts.size(), c.keys.size());
    }
    // The raw values are the declaration order: the stored numbers stay as they were.
    EXPECT_EQ(int64_t(allCases<FillToolState::BlendMode>()[3]), 3);
    // Here the position is checked and not a number: the second theme offered must be light.
    EXPECT_EQ(int64_t(allCases<Theme>()[1]), int64_t(Theme::light));
}

// Uses its own small tables, so the outcome doesn't depend on the shipped translations. Three
// lookups cover the three steps: a key in both tables, one in English alone and one in neither.
TEST(SettingsOptions, AKeyMissingInTheLanguageShowsTheEnglishTextThenTheKey) {
    testing::TempDirectory dir;
    dir.write("localization/en.json",
              R"({"settings.fill.source.selected_layer":"Selected Layer","settings.fill.source.all_layers":"All Layers"})");
    // all_layers is left out on purpose, so that looking it up has to fall through to the English
    // table.
    dir.write("localization/de.json", R"({"settings.fill.source.selected_layer":"Ausgewählte Ebene"})");
    // German is the one language asked for; English is not listed and still serves as the
    // fallback.
    const Bundle german(dir.path(), {"de"});
    // Both tables hold this key, and the German text wins.
    EXPECT_EQ(description(FillToolState::SamplingMode::selectedLayer, german), "Ausgewählte Ebene");
    EXPECT_EQ(description(FillToolState::SamplingMode::allLayers, german), "All Layers");
    // Neither table: the key itself.
    EXPECT_EQ(description(Theme::light, german), "settings.theme.light");
}

}  // namespace
}  // namespace pemlark
