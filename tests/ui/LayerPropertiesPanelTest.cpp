// The layer properties panel's groups for each layer kind on a real project: titles and control
// ids in order, ids kept across rebuilds, labels, ranges and formats of the sliders, the effects
// group (empty with its add button, the list when the layer has effects), a selected effect's
// groups in place of its layer's, the frame-marker row of a symbol whose clip has markers, a group
// inside a drawing without its loop section, and an effect kind's own controls.
#include "InspectorGroupsTestSupport.hpp"
#include "LayerPanelTestSupport.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/root/Engine.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/inspector/EffectsListControlCell.hpp"
#include "engine/ui/properties/LayerPropertiesPanel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark {
namespace {

// The fixture supplies the project, the text and path layers and the host that reaches the editor.
// Tests change layers, selection or host in place and then build the groups again, so the order of
// change and build is what each one checks.
class LayerPropertiesPanel : public test::LayerPanelFixture {
protected:
    // Builds the groups anew at each call from the layer's id and type, with only a weak reference
    // to the host. A vector returned earlier does not pick up a later change to the layer, so call
    // this again after an edit.
    [[nodiscard]] std::vector<InspectorControlGroup> panelOf(const BaseLayer& layer) const {
        return layerPropertyGroups(weakHost(), layer.id(), layer.type());
    }
    // "title: prefix prefix …" per group, each control id without the layer id.
    static std::vector<std::string> outline(const std::vector<InspectorControlGroup>& groups, const GUID& layerId) {
        std::vector<std::string> out;
        for (const auto& g : groups) {
            // The resolution control's id differs between two builds, so this group is reduced to
            // one fixed word that an expected list can hold.
            if (g.title == localized("property.resolution")) {
                out.push_back("resolution");
                continue;
            }
            // A group without a title shows as "-:", and one without controls ends at its colon
            // with no space after it, which is why the expected effects line is just the title and
            // ":".
            std::string line = g.title.value_or("-") + ":";
            for (const AnyInspectorControl& c : g.controls) {
                std::string id = c.id().text();
                // With the layer "pixel", "opacity_pixel" becomes "opacity_". The strict size
                // check keeps an id that equals the layer id from being cut to nothing, and an id
                // ending in another layer's id stays whole.
                if (id.size() > layerId.text().size() && id.ends_with(layerId.text()))
                    id.resize(id.size() - layerId.text().size());
                line += " " + id;
            }
            out.push_back(line);
        }
        return out;
    }
    static std::string t(const char* key) { return localized(key); }
    template <class C>
    static const C& control(const std::vector<InspectorControlGroup>& groups, const std::string& id) {
        // The result is a reference, so callers keep the groups in a local variable for as long as
        // they read the control.
        return inspectortest::controlWithId<C>(groups, id);
    }
    // A symbol needs the handle of the clip it shows when it is constructed, so it is made here
    // and appended to the clip's layers by hand. The first argument is the layer's id, the second
    // the shown clip's.
    std::shared_ptr<SymbolLayer> addSymbol(const std::string& id, const GUID& clip) {
        auto symbol = std::make_shared<SymbolLayer>(AnimationClipHandle{clip}, GUID(id));
        // The parameter hides the fixture's method of the same name, so this-> is needed to reach
        // the edited clip.
        this->clip().layers.add(symbol);
        return symbol;
    }
};

TEST_F(LayerPropertiesPanel, EachKindGetsItsGroupsInOrder) {
    const auto pixel = addLayer<PixelLayer>("pixel");
    const auto vector = addLayer<VectorLayer>("vector");
    const auto group = addLayer<GroupLayer>("group");
    const auto transformLayer = addLayer<TransformLayer>("transform");
    const auto animation = addLayer<StandardAnimationLayer>("animation");
    const auto placeholder = addLayer<PlaceholderLayer>("placeholder");
    // The effect is put in the clip but in no layer's effects list, so the effects groups below
    // stay empty. It also gets a row of its own, which has no effects group.
    const auto blur = addLayer<GaussianBlurEffect>("blur");
    const auto camera = addLayer<CameraLayer>("camera");
    const auto background = addLayer<BackgroundLayer>("background");
    const auto video = std::make_shared<VideoLayer>(VideoClipHandle{GUID("film")}, GUID("video"));
    clip().layers.add(video);
    // The inner clip gets no markers here, so the symbol's time group is expected to hold
    // symbol_time_ alone.
    const auto inner = engine->animationClips()->createAnimationClip(GUID("inner"), "inner", 12, {64, 48}, false, true);
    const auto symbol = addSymbol("symbol", inner->id());
    const std::string effects = t("effects") + ":";
    const std::string blending = t("property_group.blending") + ": opacity_ blend_mode_";
    const std::string transform = t("property_group.transform") + ": transform_";
    struct Case {
        std::shared_ptr<BaseLayer> layer;
        std::vector<std::string> groups;
    };
    // Both the order of the groups and the order of the controls within each count, since whole
    // outlines are compared. A placeholder yields no groups at all.
    const Case cases[] = {
        {pixel, {effects, blending, transform}},
        {vector, {effects, blending, transform}},
        {text,
         {effects, blending, transform, t("property_group.font") + ": typeface_dropdown_ font_styleWeight_ font_size_",
          t("property_group.style") + ": fill_color_ stroke_color_ stroke_width_",
          t("property_group.layout") + ": text_alignment_ line_spacing_ letter_spacing_",
          t("property_group.trim") + ": end_trim_"}},
        {symbol,
         {effects, blending, transform,
          t("property_group.symbol") +
              ": clip_selection_ loop_mode_ action.layer_use_own_frame_rate_ action.layer_toggle_mute_",
          t("property.time") + ": symbol_time_"}},
        {group, {effects, blending, transform, t("layer.group.short") + ": loop_mode_"}},
        {transformLayer, {effects, transform}},
        {animation,
         {effects, blending,
          t("property_group.playback") + ": action.layer_toggle_onion_skin_ action.layer_toggle_mute_"}},
        {path,
         {effects, blending, transform, "-: corner_radius_",
          t("property_group.path_style") +
              ": fill_color_ stroke_color_ stroke_width_ stroke_alignment_ cap_style_ join_style_",
          t("property_group.trim") + ": start_trim_ end_trim_"}},
        {camera,
         {effects, transform, "resolution",
          t("property.camera_darkening") + ": camera_darkening_ action.layer_property_"}},
        {background, {effects, "-: fill_color_", "-: infinite_background_ include_in_symbols_"}},
        {video, {effects}},
        {placeholder, {}},
        {blur, {t("layer.gaussian") + ": gaussian.radius_ gaussian.clipToBounds_"}},
    };
    for (const Case& c : cases) {
        // Names the layer in a failure message, as all the rows share the same checks.
        SCOPED_TRACE(c.layer->id().text());
        const std::vector<InspectorControlGroup> groups = panelOf(*c.layer);
        EXPECT_EQ(outline(groups, c.layer->id()), c.groups);
        // A rebuild keeps every id, so the inspector keeps its cells.
        std::vector<std::string> again, first;
        for (const auto& g : panelOf(*c.layer))
            for (const auto& control : g.controls) again.push_back(control.id().text());
        for (const auto& g : groups)
            for (const auto& control : g.controls) first.push_back(control.id().text());
        // The camera is left out because its resolution id changes with each build, which the
        // check after the loop covers.
        if (c.layer != camera) EXPECT_EQ(again, first);
    }
    // The camera's resolution control takes a new id at every build.
    const auto resolutionId = [&] {
        // The id is returned by value, as the vector it is read from lives only as long as this
        // loop.
        for (const auto& g : panelOf(*camera))
            if (g.title == t("property.resolution")) return g.controls.front().id();
        // If the resolution group were missing, both calls would return this same id and the
        // inequality below would fail, so its absence can't pass unnoticed.
        return GUID("none");
    };
    EXPECT_NE(resolutionId(), resolutionId());
}

TEST_F(LayerPropertiesPanel, SlidersCarryTheirLabelsRangesAndFormats) {
    const std::vector<InspectorControlGroup> groups = panelOf(*text);
    // One row per slider: the sample is a raw value handed to the slider's format, and shown is
    // the text expected back. So 0.25 reads "25%" for opacity, while 24.31 is rounded to "24.3px"
    // for the font size.
    struct Case {
        const char* prefix;
        const char* label;
        float min;
        float max;
        float sample;
        std::string shown;
    };
    const Case cases[] = {
        {"opacity_", "property.opacity", 0, 1, 0.25f, "25%"},
        {"font_size_", "property.font_size", 1, 512, 24.31f, "24.3px"},
        {"stroke_width_", "property.stroke_width", 0, 1, 0.5f, "50%"},
        {"line_spacing_", "property.line_spacing", 0, 2, 1.5f, "150%"},
        {"letter_spacing_", "property.letter_spacing", -0.2f, 1, -0.1f, "-10%"},
        {"end_trim_", "property.end_trim", 0, 1, 1, "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        const SliderControl& s = control<SliderControl>(groups, c.prefix + text->id().text());
        EXPECT_EQ(s.label, t(c.label));
        // The bounds are compared without a tolerance, so a row must give exactly the value the
        // control is built with, including the negative lower bound of the letter spacing.
        EXPECT_EQ(s.min, c.min);
        EXPECT_EQ(s.max, c.max);
        // The next check dereferences the format, so a missing one has to end the test here.
        ASSERT_TRUE(s.format);
        EXPECT_EQ(s.format->format(c.sample), c.shown);
        EXPECT_FALSE(s.disabledIf());
    }
    const DropdownControl& alignment = control<DropdownControl>(groups, "text_alignment_" + text->id().text());
    // The alignments are a fixed list: a single section without a title, whose items are checked
    // in order.
    ASSERT_EQ(alignment.options->size(), 1u);
    EXPECT_EQ(alignment.options->front().title, std::nullopt);
    std::vector<std::string> titles;
    for (const auto& item : alignment.options->front().items) titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{t("editor.enum.text_alignments.left"),
                                                t("editor.enum.text_alignments.center"),
                                                t("editor.enum.text_alignments.right")}));
    const DropdownControl& style = control<DropdownControl>(groups, "font_styleWeight_" + text->id().text());
    // The style list is not stored in the control but supplied through dynamicOptions, so options
    // must not be dereferenced for this dropdown.
    EXPECT_FALSE(style.options);
    EXPECT_TRUE(style.dynamicOptions);
    const DropdownControl& typeface = control<DropdownControl>(groups, "typeface_dropdown_" + text->id().text());
    EXPECT_TRUE(typeface.button);
    const ColorControl& fill = control<ColorControl>(groups, "fill_color_" + text->id().text());
    EXPECT_TRUE(fill.canSelectAlpha);
    // Text fills take alpha but no gradient, unlike a path's fill, which allows one.
    EXPECT_FALSE(fill.canSelectGradient);
    // The frame-by-frame layer's blend modes offer pass-through first.
    const auto animation = addLayer<StandardAnimationLayer>("animation");
    const std::vector<InspectorControlGroup> animationGroups = panelOf(*animation);
    const DropdownControl& blend = control<DropdownControl>(animationGroups, "blend_mode_" + animation->id().text());
    EXPECT_EQ(blend.options->front().items.front().title, t("blend_mode.passthrough"));
}

// One pixel layer is taken through four states: without effects, with one listed, with that one
// selected, and with the selected one aimed at another layer. Each state builds on the one before,
// so the steps can't be reordered.
TEST_F(LayerPropertiesPanel, TheEffectsGroupListsTheEffectsAndASelectedOneReplacesTheLayersGroups) {
    const auto pixel = addLayer<PixelLayer>("pixel");
    const std::vector<InspectorControlGroup> plain = panelOf(*pixel);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain.front().title, t("effects"));
    EXPECT_TRUE(plain.front().controls.empty()) << "no effects: the group without a control";
    ASSERT_TRUE(plain.front().titleButton);
    EXPECT_EQ(plain.front().titleButtonPadding, -4);
    EXPECT_TRUE(plain.front().onTap);

    const auto blur = addLayer<GaussianBlurEffect>("blur");
    // The link is set on both sides: the effect names its target and the layer lists the effect.
    // The last step below changes only the target.
    blur->effectTargetId = pixel->id();
    pixel->effects = std::vector<GUID>{blur->id()};
    const std::vector<InspectorControlGroup> listed = panelOf(*pixel);
    ASSERT_EQ(listed.front().controls.size(), 1u);
    // The control is held as a general inspector control, so the cast has to be checked before its
    // fields are read.
    const auto* list = listed.front().controls.front().as<EffectsListControl>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->id.text(), "effects_" + pixel->id().text());
    EXPECT_EQ(list->layerId, pixel->id());

    state().selectedEffect = blur->id();
    // The outline is given the effect's id, not the layer's. The effect's own controls are
    // therefore shortened, while the list control keeps its full "effects_pixel". The effects
    // group stays in front, and blending and transform give way to the effect's group.
    EXPECT_EQ(outline(panelOf(*pixel), blur->id()),
              (std::vector<std::string>{t("effects") + ": effects_" + pixel->id().text(),
                                        t("layer.gaussian") + ": gaussian.radius_ gaussian.clipToBounds_"}));
    // An effect of another layer leaves this one's groups.
    blur->effectTargetId = path->id();
    // The effect is still selected and still in the layer's list, but its target now decides:
    // effects, blending and transform return, three groups instead of two.
    EXPECT_EQ(panelOf(*pixel).size(), 3u);
}

TEST_F(LayerPropertiesPanel, ASymbolWhoseClipHasMarkersGetsTheMarkerRow) {
    const auto inner = engine->animationClips()->createAnimationClip(GUID("inner"), "inner", 12, {64, 48}, false, true);
    const auto symbol = addSymbol("symbol", inner->id());
    // The time group comes last for a symbol, so back() reaches it. Without markers it has one
    // control.
    EXPECT_EQ(panelOf(*symbol).back().controls.size(), 1u);
    // The marker goes into the shown clip's data, not into the symbol layer, so the row depends on
    // the clip that the layer refers to.
    inner->data.markers.push_back(FrameMarker{1, 4, "walk", std::nullopt, false});
    const std::vector<InspectorControlGroup> groups = panelOf(*symbol);
    EXPECT_EQ(outline({groups.back()}, symbol->id()),
              (std::vector<std::string>{t("property.time") + ": symbol_time_ symbol_time_picker_"}));
}

TEST_F(LayerPropertiesPanel, PathLimitsFollowTheCanvasAndCameraParallaxNeedsAParallaxEffect) {
    // The 128 × 96 canvas: its larger side.
    const std::vector<InspectorControlGroup> groups = panelOf(*path);
    // The larger of 128 and 96 is 128, and the stroke width and corner radius share that limit.
    EXPECT_EQ(control<SliderControl>(groups, "stroke_width_" + path->id().text()).max, 128);
    EXPECT_EQ(control<SliderControl>(groups, "corner_radius_" + path->id().text()).max, 128);
    EXPECT_TRUE(control<ColorControl>(groups, "fill_color_" + path->id().text()).canSelectGradient);
    // With the host gone, weakHost() has nothing to lock, so the canvas size can't be read and the
    // control falls back to a fixed limit.
    host.reset();
    EXPECT_EQ(makeCornerRadiusControl(weakHost(), path->id()).max, 500) << "without the editor";
    // The camera panels below need a live host again, so it is replaced before they are built.
    host = std::make_shared<test::PanelHost>(editor().editor());

    const auto camera = addLayer<CameraLayer>("camera");
    // Builds the panel at each call, so the second use sees the effect added in between. An
    // untitled group gives an empty string and keeps its place.
    const auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& g : panelOf(*camera)) out.push_back(g.title.value_or(""));
        return out;
    };
    EXPECT_EQ(titles().back(), t("property.camera_darkening"));
    // Adding the effect to the clip is enough: the test sets no target on it and does not touch
    // the camera.
    addLayer<ParallaxEffect>("parallax");
    EXPECT_EQ(titles().back(), t("property.camera_parallax"));
}

TEST_F(LayerPropertiesPanel, AnAudioLayerShowsItsGroupOnlyWithItsDrawingInTheClip) {
    const auto audio = addLayer<AudioClipLayer>("audio");
    EXPECT_EQ(panelOf(*audio).size(), 1u) << "the effects group only";
    const auto animation = addTimelineLayer(clip(), "track", {{3, 12}});
    // The audio group appears once the layer's drawing id names a drawing that a layer of this
    // clip holds, here the first one of the new track.
    audio->drawingId = animation->drawings.front();
    const std::vector<InspectorControlGroup> groups = panelOf(*audio);
    // The effects group and the audio group. The assertion stops the test before the sliders are
    // looked up in a panel that lacks them.
    ASSERT_EQ(groups.size(), 2u);
    const SliderControl& offset = control<SliderControl>(groups, "audio_offset_" + audio->id().text());
    EXPECT_EQ(offset.max, 10);
    const SliderControl& volume = control<SliderControl>(groups, "volume_" + audio->id().text());
    EXPECT_EQ(volume.min, -30);
    EXPECT_EQ(volume.max, 10);
}

TEST_F(LayerPropertiesPanel, AGroupInsideADrawingHasNoLoopSection) {
    const auto group = addLayer<GroupLayer>("group");
    // The test creates no drawing with this id, so having the id set is enough to drop the loop
    // group. Effects, blending and transform remain, and transform becomes the last.
    group->drawingId = GUID("drawing");
    const std::vector<InspectorControlGroup> groups = panelOf(*group);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups.back().title, t("property_group.transform"));
}

TEST_F(LayerPropertiesPanel, WithoutTheEditorTheGroupsAreStillBuiltButShowFallbacks) {
    const GUID id = path->id();
    host.reset();
    std::vector<InspectorControlGroup> groups;
    // Without a host the function reports false and leaves the vector as it was.
    EXPECT_FALSE(addLayerEffectsGroup(weakHost(), id, groups));
    EXPECT_TRUE(groups.empty());
    // This builder appends to the vector it is given and takes the layer's type as an argument, so
    // it can choose the groups without looking up the layer.
    buildLayerPropertiesPanel(weakHost(), text->id(), LayerType::text, groups);
    // The text layer's seven groups less the effects group: blending, transform, font, style,
    // layout and trim.
    EXPECT_EQ(groups.size(), 6u);
    // Both fallbacks equal the lower bound of their slider: 0 for an opacity of 0 to 1, and 1 for
    // a font size of 1 to 512.
    EXPECT_EQ(control<SliderControl>(groups, "opacity_" + text->id().text()).current(), 0);
    EXPECT_EQ(control<SliderControl>(groups, "font_size_" + text->id().text()).current(), 1);
}

}  // namespace
}  // namespace pemlark
