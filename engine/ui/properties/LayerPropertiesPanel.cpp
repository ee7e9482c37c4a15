#include "engine/ui/properties/LayerPropertiesPanel.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationPlaybackEngine.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer+Properties.hpp"
#include "engine/model/layers/symbol/SymbolLayer+Properties.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/render/TextDescriptor.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/toolkit/inspector/LibraryResourceHandle.hpp"
#include "engine/ui/inspector/EffectInspectorControls.hpp"
#include "engine/ui/inspector/EffectsListControlCell.hpp"
#include "engine/ui/inspector/FrameMarkerPickerControlCell.hpp"
#include "engine/ui/properties/BlendingControls.hpp"
#include "engine/ui/properties/FontPickers.hpp"
#include "engine/ui/properties/LayerPropertiesHost+Resolve.hpp"
#include "engine/ui/properties/LayerPropertyPickers.hpp"
#include "engine/ui/properties/PropertyOptions.hpp"
#include "engine/ui/properties/TextAndTimeControls.hpp"
#include "engine/ui/properties/TransformControls.hpp"
#include "platform/ui/Label.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pemlark {
namespace {

GUID panelControlId(std::string_view prefix, const GUID& layerId) { return GUID(std::string(prefix) + layerId.text()); }

std::shared_ptr<const ValueFormat<float>> panelPercent() { return std::make_shared<PercentageFloatFormat>(0); }

std::shared_ptr<const ValueFormat<float>> panelAbsolute(int decimals, std::string suffix = {}) {
    AbsoluteFloatFormatOptions o;
    o.decimals = decimals;
    o.suffix = std::move(suffix);
    return std::make_shared<AbsoluteFloatFormat>(o);
}

SliderControl panelSlider(std::string_view prefix, const GUID& layerId, const char* labelKey, float min, float max,
                     std::shared_ptr<const ValueFormat<float>> format, std::function<float()> current,
                     std::function<void(const ContinuousValue<float>&)> onChange) {
    SliderControl s;
    s.id = panelControlId(prefix, layerId);
    s.label = localized(labelKey);
    s.min = min;
    s.max = max;
    s.format = std::move(format);
    s.current = std::move(current);
    s.onChange = std::move(onChange);
    s.disabledIf = [] { return false; };
    return s;
}

DropdownControl panelDropdown(std::string_view prefix, const GUID& layerId, const char* labelKey,
                         std::vector<DropdownControl::Group> options, std::function<std::string()> current,
                         std::function<void(const DropdownControl::Item&, const DropdownControl::DropdownContext&)>
                             onChange) {
    DropdownControl d;
    d.id = panelControlId(prefix, layerId);
    d.label = localized(labelKey);
    d.options = std::move(options);
    d.current = std::move(current);
    d.onChange = std::move(onChange);
    d.disabledIf = [] { return false; };
    return d;
}

// A toggle of a Boolean of class L, its id the action key and "_" before the layer id.
template <class L>
ToggleControl panelFlagToggle(const WeakLayerPropertiesHost& host, const GUID& layerId, std::string_view action,
                         const char* labelKey, const LayerProperty<L, bool>& property) {
    ToggleControl t;
    t.id = panelControlId(std::string(action) + "_", layerId);
    t.label = localized(labelKey);
    t.current = [host, layerId, property] { return layerFlag<L>(host, layerId, property); };
    t.onChange = [host, layerId, action = std::string(action), property](bool on) {
        applyLayerFlag<L>(host, on, layerId, action, property);
    };
    t.disabledIf = [] { return false; };
    return t;
}

InspectorControlGroup panelGroup(std::optional<std::string> titleKey, std::vector<AnyInspectorControl> controls) {
    return InspectorControlGroup(titleKey ? std::optional<std::string>(localized(*titleKey)) : std::nullopt, nullptr, 0,
                                 {}, std::move(controls));
}

// The kind's keyframed opacity reference, from the layer when it resolves (none: the slider shows
// its fallback and drops changes).
KeyframePropertyRefPtr panelOpacityRef(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    const ResolvedLayer<BaseLayer> r = resolveAnyLayer(host, layerId);
    return r ? r.layer->getKeyframePropertyRef(KeyframeChannel::channel("op")) : nullptr;
}

template <class L>
InspectorControlGroup panelBlendingGroup(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                    const LocalFrameProvider& frame, bool passthrough) {
    return panelGroup("property_group.blending",
                  {makeOpacityControl<L>(host, layerId, panelOpacityRef(host, layerId), frame),
                   makeBlendModeControl(
                       layerId, passthrough, [host, layerId] { return currentBlendModeTitle<L>(host, layerId); },
                       [host, layerId](const DropdownControl::Item& item, const DropdownControl::DropdownContext& c) {
                           setBlendMode<L>(host, item, c, layerId);
                       })});
}

template <class L>
InspectorControlGroup panelTransformGroup(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                     const LocalFrameProvider& frame) {
    return makeTransformGroup(layerId, makeTransformControl<L>(host, layerId, frame));
}

void appendTextGroups(const WeakLayerPropertiesHost& host, const GUID& id, const LocalFrameProvider& frame,
                      std::vector<InspectorControlGroup>& groups) {
    const auto textSlider = [&](std::string_view prefix, const char* label, float min, float max,
                                std::shared_ptr<const ValueFormat<float>> format, TextLayerSlider which) {
        return panelSlider(
            prefix, id, label, min, max, std::move(format),
            [host, id, which, frame] { return textLayerSliderValue(host, id, which, frame); },
            [host, id, which, frame](const ContinuousValue<float>& v) {
                applyTextLayerSlider(host, v, id, which, frame);
            });
    };
    const auto textColor = [&](std::string_view prefix, const char* label, TextLayerColor which) {
        ColorControl c;
        c.id = panelControlId(prefix, id);
        c.label = localized(label);
        c.canSelectAlpha = true;
        c.canSelectGradient = false;
        c.current = [host, id, which, frame] { return textLayerColorValue(host, id, which, frame); };
        c.onChange = [host, id, which, frame](const ContinuousValue<Fill>& v) {
            applyTextLayerColor(host, v, id, which, frame);
        };
        return c;
    };
    groups.push_back(panelGroup("property_group.font",
                            {makeTypefaceDropdown(host, id), makeFontStyleDropdown(host, id),
                             textSlider("font_size_", "property.font_size", 1, 512, panelAbsolute(1, "px"),
                                        TextLayerSlider::fontSize)}));
    groups.push_back(panelGroup("property_group.style",
                            {textColor("fill_color_", "property.color", TextLayerColor::fill),
                             textColor("stroke_color_", "property.stroke_color", TextLayerColor::stroke),
                             textSlider("stroke_width_", "property.stroke_width", 0, 1, panelPercent(),
                                        TextLayerSlider::strokeWidth)}));
    groups.push_back(panelGroup("property_group.layout",
                            {makeTextAlignmentDropdown(host, id),
                             textSlider("line_spacing_", "property.line_spacing", 0, 2, panelPercent(),
                                        TextLayerSlider::lineSpacing),
                             textSlider("letter_spacing_", "property.letter_spacing", -0.2f, 1, panelPercent(),
                                        TextLayerSlider::letterSpacing)}));
    groups.push_back(panelGroup("property_group.trim", {textSlider("end_trim_", "property.end_trim", 0, 1, panelPercent(),
                                                               TextLayerSlider::endTrim)}));
}

// Whether the clip the symbol shows has frame markers (looked up at every build).
bool symbolClipHasMarkers(const WeakLayerPropertiesHost& host, const GUID& id) {
    const ResolvedLayer<SymbolLayer> r = resolveLayer<SymbolLayer>(host, id);
    const auto animationEditor = r ? r.editor->animationEditor() : nullptr;
    if (!animationEditor || !animationEditor->project() || !r.editor->engine()) return false;
    const auto& clips = r.editor->engine()->animationClips();
    const auto clip = clips ? clips->get(r.layer->clip, animationEditor->project()->id()) : nullptr;
    return clip && !clip->data.markers.empty();
}

void appendSymbolGroups(const WeakLayerPropertiesHost& host, const GUID& id, const LocalFrameProvider& frame,
                        std::vector<InspectorControlGroup>& groups) {
    const SymbolLayerProperties& p = symbolLayerProperties();
    // Built first, appended last.
    std::vector<AnyInspectorControl> time{panelSlider(
        "symbol_time_", id, "property.time", 1, 100, panelAbsolute(1), [host, id, frame] { return symbolTimeValue(host, id, frame); },
        [host, id, frame](const ContinuousValue<float>& v) { applySymbolTime(host, v, id, frame); })};
    if (symbolClipHasMarkers(host, id)) time.emplace_back(FrameMarkerPickerControl{panelControlId("symbol_time_picker_", id), id});
    groups.push_back(panelBlendingGroup<SymbolLayer>(host, id, frame, true));
    groups.push_back(panelTransformGroup<SymbolLayer>(host, id, frame));
    groups.push_back(panelGroup("property_group.symbol",
                            {makeSymbolClipControl(host, id), makeLoopModeDropdown(host, id),
                             panelFlagToggle<SymbolLayer>(host, id, "action.layer_use_own_frame_rate",
                                                     "property.use_own_frame_rate", p.useOwnFrameRate),
                             panelFlagToggle<SymbolLayer>(host, id, "action.layer_toggle_mute", "property.muted", p.muted)}));
    groups.push_back(panelGroup("property.time", std::move(time)));
}

void appendStandardGroups(const WeakLayerPropertiesHost& host, const GUID& id, std::vector<InspectorControlGroup>& groups) {
    const StandardAnimationLayerProperties& p = standardAnimationLayerProperties();
    SliderControl opacity = panelSlider(
        "opacity_", id, "property.opacity", 0, 1, panelPercent(), [host, id] { return currentStandardLayerOpacity(host, id); },
        [host, id](const ContinuousValue<float>& v) { setStandardLayerOpacity(host, v, id); });
    DropdownControl blend = makeBlendModeControl(
        id, true, [host, id] { return currentBlendModeTitle<StandardAnimationLayer>(host, id); },
        [host, id](const DropdownControl::Item& item, const DropdownControl::DropdownContext& c) {
            setBlendMode<StandardAnimationLayer>(host, item, c, id);
        });
    groups.push_back(panelGroup("property_group.blending", {std::move(opacity), std::move(blend)}));
    groups.push_back(panelGroup("property_group.playback",
                            {panelFlagToggle<StandardAnimationLayer>(host, id, "action.layer_toggle_onion_skin",
                                                                "property.onion_skin_enabled", p.onionSkinEnabled),
                             panelFlagToggle<StandardAnimationLayer>(host, id, "action.layer_toggle_mute", "property.muted",
                                                                p.muted)}));
}

}  // namespace

InspectorControlGroup makeTransformGroup(const GUID& layerId, TransformControl control) {
    (void)layerId;
    return panelGroup("property_group.transform", {std::move(control)});
}

DropdownControl makeLoopModeDropdown(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    return panelDropdown(
        "loop_mode_", layerId, "property.loop_mode", dropdownOptions<DummyLoopMode>(),
        [host, layerId] { return loopModeText(host, layerId); },
        [host, layerId](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
            applyLoopMode(host, item, layerId);
        });
}

LibraryControl makeSymbolClipControl(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    LibraryControl c;
    c.id = panelControlId("clip_selection_", layerId);
    c.label = localized("property.clip");
    c.cellHeight = 47;
    c.resourceType = LibraryItemType::animationClip;
    c.current = [host, layerId] { return symbolClipName(host, layerId); };
    c.onChange = [host, layerId](const LibraryResourceHandle& picked) { applySymbolClip(host, picked, layerId); };
    return c;
}

DropdownControl makeTypefaceDropdown(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    DropdownControl d = panelDropdown(
        "typeface_dropdown_", layerId, "property.typeface", typefaceOptions(),
        [host, layerId] { return typefaceText(host, layerId); },
        [host, layerId](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
            applyTypeface(host, item, layerId);
        });
    d.lineBreakMode = ui::LineBreakMode::byClipping;
    auto button = Button::make(ui::ButtonType::system);
    button->setTitleText(localized("editor.import_font"));
    button->setOnPress([host] { presentFontImportPicker(host); });
    d.button = std::move(button);
    return d;
}

DropdownControl makeFontStyleDropdown(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    DropdownControl d = panelDropdown(
        "font_styleWeight_", layerId, "property.font_style", {}, [host, layerId] { return fontWeightText(host, layerId); },
        [host, layerId](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
            applyFontWeight(host, item, layerId);
        });
    d.options.reset();
    d.dynamicOptions = [host, layerId] { return fontWeightOptions(host, layerId); };
    return d;
}

DropdownControl makeTextAlignmentDropdown(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    DropdownControl::Group group;
    for (const TextAlignment a : {TextAlignment::left, TextAlignment::center, TextAlignment::right}) {
        DropdownControl::Item item;
        item.title = description(a);
        item.data = a;
        group.items.push_back(std::move(item));
    }
    return panelDropdown(
        "text_alignment_", layerId, "property.text_alignment", {std::move(group)},
        [host, layerId] { return textAlignmentText(host, layerId); },
        [host, layerId](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
            applyTextAlignment(host, item, layerId);
        });
}

bool addLayerEffectsGroup(const WeakLayerPropertiesHost& host, const GUID& layerId,
                          std::vector<InspectorControlGroup>& groups) {
    const ResolvedLayer<BaseLayer> r = resolveAnyLayer(host, layerId);
    if (!r) return false;
    auto add = Button::make(ui::ButtonType::system, {{0, 0}, {38, 38}});
    add->setImage(Icon::general_add.image());
    add->setTintColor(theme::colors().foreground_90);
    add->setOnPress([host] {
        if (const auto h = host.lock()) h->presentEffectsLibrary();
    });
    std::vector<AnyInspectorControl> controls;
    if (r.layer->effects && !r.layer->effects->empty())
        controls.emplace_back(EffectsListControl{panelControlId("effects_", layerId), layerId, r.editor});
    groups.emplace_back(localized("effects"), std::move(add), -4,
                        [host, layerId](ui::View& from) {
                            if (const auto h = host.lock()) h->presentLayerEffectActions(from, layerId);
                        },
                        std::move(controls));

    const auto animationEditor = r.editor->animationEditor();
    const std::optional<GUID> selected =
        animationEditor ? animationEditor->editState().selectedEffect : std::optional<GUID>{};
    const auto effect = selected && r.editor->layerResolver() ? r.editor->layerResolver()->getLayer(*selected) : nullptr;
    if (!effect || effect->effectTargetId != layerId) return false;
    buildLayerPropertiesPanel(host, effect->id(), effect->type(), groups);
    return true;
}

void buildLayerPropertiesPanel(const WeakLayerPropertiesHost& host, const GUID& layerId, LayerType type,
                               std::vector<InspectorControlGroup>& groups) {
    const auto h = host.lock();
    const auto editor = h ? h->getEditor() : nullptr;
    const LocalFrameProvider frame = currentLocalFrameOrZero(editor);
    switch (type) {
    case LayerType::pixel:
        groups.push_back(panelBlendingGroup<PixelLayer>(host, layerId, frame, false));
        groups.push_back(panelTransformGroup<PixelLayer>(host, layerId, frame));
        return;
    case LayerType::vector:
        groups.push_back(panelBlendingGroup<VectorLayer>(host, layerId, frame, true));
        groups.push_back(panelTransformGroup<VectorLayer>(host, layerId, frame));
        return;
    case LayerType::text:
        groups.push_back(panelBlendingGroup<TextLayer>(host, layerId, frame, false));
        groups.push_back(panelTransformGroup<TextLayer>(host, layerId, frame));
        appendTextGroups(host, layerId, frame, groups);
        return;
    case LayerType::symbol: appendSymbolGroups(host, layerId, frame, groups); return;
    case LayerType::group: {
        groups.push_back(panelBlendingGroup<GroupLayer>(host, layerId, frame, true));
        groups.push_back(panelTransformGroup<GroupLayer>(host, layerId, frame));
        const ResolvedLayer<GroupLayer> r = resolveLayer<GroupLayer>(host, layerId);
        if (!r || !r.layer->drawingId)
            groups.push_back(panelGroup("layer.group.short", {makeLoopModeDropdown(host, layerId)}));
        return;
    }
    case LayerType::transform: groups.push_back(panelTransformGroup<TransformLayer>(host, layerId, frame)); return;
    case LayerType::standard: appendStandardGroups(host, layerId, groups); return;
    case LayerType::placeholder:
    case LayerType::video: return;
    default:
        if (isEffect(type) && editor) addEffectInspectorControls(type, layerId, editor, groups);
        return;
    }
}

std::vector<InspectorControlGroup> layerPropertyGroups(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                                       LayerType type) {
    std::vector<InspectorControlGroup> groups;
    if (type == LayerType::placeholder || isEffect(type) || !addLayerEffectsGroup(host, layerId, groups))
        buildLayerPropertiesPanel(host, layerId, type, groups);
    return groups;
}

}  // namespace pemlark
