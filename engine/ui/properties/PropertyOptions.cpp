/*
 * Turns enum values into what a dropdown shows: a localised title, an icon for some types, and the
 * value itself as the item's data, which the choice handlers read back. Switches map values to
 * keys and icons, and two builders wrap them into groups. Finished lists sit in function-local
 * statics, built on first request and handed out by const reference, so their titles stay as they
 * were localised then. DummyLoopMode bridges the model's optional loop mode and a menu that needs
 * a real row for none.
 */
#include "engine/ui/properties/PropertyOptions.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/model/values/Loop.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/render/TextDescriptor.hpp"
#include "engine/toolkit/icons/Icon.hpp"

#include <any>
#include <array>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace pemlark {

namespace {

// Serves both as the row order of the loop menu and as the search list of dummyLoopModeFromRaw, so
// a mode left out here can be neither picked nor parsed.
constexpr std::array<DummyLoopMode, 3> kDummyLoopModes{DummyLoopMode::none, DummyLoopMode::normal,
                                                       DummyLoopMode::boomerang};

// The center case leaves the switch for the shared return, so a value outside the named cases also
// gets that key and the function cannot run off its end. The overloads below work alike, falling
// back to butt, miter and left.
std::string_view localizationKey(StrokeAlignment alignment) {
    switch (alignment) {
        case StrokeAlignment::inside: return "editor.enum.stroke_alignments.inside";
        case StrokeAlignment::outside: return "editor.enum.stroke_alignments.outside";
        case StrokeAlignment::center: break;
    }
    return "editor.enum.stroke_alignments.center";
}

std::string_view localizationKey(LineCapStyle style) {
    switch (style) {
        case LineCapStyle::round: return "editor.enum.cap_styles.round";
        case LineCapStyle::square: return "editor.enum.cap_styles.square";
        case LineCapStyle::butt: break;
    }
    return "editor.enum.cap_styles.butt";
}

std::string_view localizationKey(LineJoinStyle style) {
    switch (style) {
        case LineJoinStyle::round: return "editor.enum.join_styles.round";
        case LineJoinStyle::bevel: return "editor.enum.join_styles.bevel";
        case LineJoinStyle::miter: break;
    }
    return "editor.enum.join_styles.miter";
}

std::string_view localizationKey(TextAlignment alignment) {
    switch (alignment) {
        case TextAlignment::center: return "editor.enum.text_alignments.center";
        case TextAlignment::right: return "editor.enum.text_alignments.right";
        case TextAlignment::left: break;
    }
    return "editor.enum.text_alignments.left";
}

// Falls back to the same value as the matching localizationKey, as do the cap and join overloads,
// so a title and its icon cannot disagree. Text alignment has no icons.
const Icon& iconOf(StrokeAlignment alignment) {
    switch (alignment) {
        case StrokeAlignment::inside: return Icon::path_inside_alignment;
        case StrokeAlignment::outside: return Icon::path_outside_alignment;
        case StrokeAlignment::center: break;
    }
    return Icon::path_center_alignment;
}

const Icon& iconOf(LineCapStyle style) {
    switch (style) {
        case LineCapStyle::round: return Icon::path_cap_style_round;
        case LineCapStyle::square: return Icon::path_cap_style_square;
        case LineCapStyle::butt: break;
    }
    return Icon::path_cap_style_butt;
}

const Icon& iconOf(LineJoinStyle style) {
    switch (style) {
        case LineJoinStyle::round: return Icon::path_join_style_round;
        case LineJoinStyle::bevel: return Icon::path_join_style_bevel;
        case LineJoinStyle::miter: break;
    }
    return Icon::path_join_style_miter;
}

// The any holds a BlendMode, so a reader must cast to exactly that type.
DropdownControl::Item blendModeItem(BlendMode mode) {
    return {.title = localized(localizationKey(mode)), .icon = nullptr, .font = nullptr, .data = std::any(mode)};
}

// Rows appear in the order the modes are passed.
DropdownControl::Group blendModeGroup(std::optional<std::string> title, std::initializer_list<BlendMode> modes) {
    DropdownControl::Group group{.title = std::move(title), .items = {}};
    group.items.reserve(modes.size());
    for (BlendMode mode : modes) group.items.push_back(blendModeItem(mode));
    return group;
}

// One group titled by key of the cases in order, with their icons when withIcons.
template <class E, size_t N>
DropdownOptions enumOptions(std::string_view titleKey, const std::array<E, N>& cases, bool withIcons) {
    DropdownControl::Group group{.title = localized(titleKey), .items = {}};
    group.items.reserve(N);
    for (E value : cases) {
        // The any holds E itself, not its underlying integer; a cap style row, for example, is
        // read back with any_cast to LineCapStyle.
        DropdownControl::Item item{.title = description(value), .icon = nullptr, .font = nullptr, .data = std::any(value)};
        // There is no icon overload for DummyLoopMode, so the call has to vanish at compile time.
        // Testing withIcons alone would not do, as the call would still have to compile.
        if constexpr (!std::is_same_v<E, DummyLoopMode>) {
            if (withIcons) item.icon = icon(value);
        }
        group.items.push_back(std::move(item));
    }
    return {std::move(group)};
}

}  // namespace

// The raw value doubles as the localisation key, so changing one of these strings alters both the
// text that is looked up and what dummyLoopModeFromRaw accepts.
std::string_view rawValue(DummyLoopMode mode) {
    switch (mode) {
        case DummyLoopMode::none: return "editor.enum.loop_modes.none";
        case DummyLoopMode::boomerang: return "editor.enum.loop_modes.boomerang";
        case DummyLoopMode::normal: break;
    }
    return "editor.enum.loop_modes.normal";
}

// Compares the full key: "editor.enum.loop_modes.boomerang" gives boomerang, while a bare
// "boomerang" gives nullopt.
std::optional<DummyLoopMode> dummyLoopModeFromRaw(std::string_view raw) {
    for (DummyLoopMode mode : kDummyLoopModes)
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

// The inverse of dummyLoopMode for the three modes: none becomes nullopt and comes back as none,
// and normal and boomerang map to their namesakes. Code that writes a mode must handle the empty
// result.
std::optional<LoopMode> loopMode(DummyLoopMode mode) {
    switch (mode) {
        case DummyLoopMode::none: return std::nullopt;
        case DummyLoopMode::boomerang: return LoopMode::boomerang;
        case DummyLoopMode::normal: break;
    }
    return LoopMode::normal;
}

// Any mode other than boomerang reads as normal, so a further LoopMode would need its own branch
// here and in loopMode.
DummyLoopMode dummyLoopMode(std::optional<LoopMode> mode) {
    if (!mode) return DummyLoopMode::none;
    return *mode == LoopMode::boomerang ? DummyLoopMode::boomerang : DummyLoopMode::normal;
}

// These look the text up anew on every call, unlike the titles kept in the static lists below.
std::string description(DummyLoopMode mode) { return localized(rawValue(mode)); }
std::string description(StrokeAlignment alignment) { return localized(localizationKey(alignment)); }
std::string description(LineCapStyle style) { return localized(localizationKey(style)); }
std::string description(LineJoinStyle style) { return localized(localizationKey(style)); }
std::string description(TextAlignment alignment) { return localized(localizationKey(alignment)); }

std::shared_ptr<const ui::Image> icon(StrokeAlignment alignment) { return iconOf(alignment).image(); }
std::shared_ptr<const ui::Image> icon(LineCapStyle style) { return iconOf(style).image(); }
std::shared_ptr<const ui::Image> icon(LineJoinStyle style) { return iconOf(style).image(); }

const DropdownOptions& layerBlendModeOptions() {
    using enum BlendMode;
    // Initialised once, on the first call; later calls skip every localized lookup. The height
    // modes are absent here and appear only in the brush lists.
    static const DropdownOptions options{
        blendModeGroup(localized("blend_mode.group.normal"), {normal}),
        blendModeGroup(localized("blend_mode.group.darken"), {darken, multiply, colorBurn, linearBurn, darkerColor}),
        blendModeGroup(localized("blend_mode.group.lighten"), {lighten, screen, colorDodge, add, lighterColor}),
        blendModeGroup(localized("blend_mode.group.overlay"),
                       {overlay, softLight, hardLight, vividLight, linearLight, pinLight, hardMix}),
        blendModeGroup(localized("blend_mode.group.inversion"), {difference, exclusion, subtract, divide}),
        blendModeGroup(localized("blend_mode.group.component"), {hue, saturation, color, luminosity}),
    };
    return options;
}

const DropdownOptions& brushBlendModeOptions() {
    using enum BlendMode;
    // Unlike the other two blend lists, this one has no normal row. It is also the only one to
    // offer height.
    static const DropdownOptions options{
        blendModeGroup(localized("brush.blend_mode"), {multiply, subtract, darken, overlay, colorDodge, colorBurn,
                                                       linearBurn, hardMix, linearHeight, height}),
    };
    return options;
}

const DropdownOptions& dualBrushBlendModeOptions() {
    using enum BlendMode;
    // Includes normal and linearHeight but not height, so the two brush lists are not
    // interchangeable.
    static const DropdownOptions options{
        blendModeGroup(localized("brush.dual_brush.blend_mode"),
                       {normal, darken, multiply, colorBurn, linearBurn, lighten, colorDodge, overlay, hardMix,
                        difference, subtract, divide, linearHeight}),
    };
    return options;
}

template <>
const DropdownOptions& dropdownOptions<DummyLoopMode>() {
    // The order comes from kDummyLoopModes, which puts none first.
    static const DropdownOptions options = enumOptions("editor.enum.loop_modes", kDummyLoopModes, false);
    return options;
}

template <>
const DropdownOptions& dropdownOptions<StrokeAlignment>() {
    // Center stands between inside and outside, although it is the fallback value. The array's
    // size is deduced from its values, so a new row needs no count changed.
    static const DropdownOptions options = enumOptions(
        "editor.enum.stroke_alignments",
        std::array{StrokeAlignment::inside, StrokeAlignment::center, StrokeAlignment::outside}, true);
    return options;
}

template <>
const DropdownOptions& dropdownOptions<LineJoinStyle>() {
    // The fallback style, miter, comes first, as butt does in the cap list below.
    static const DropdownOptions options = enumOptions(
        "editor.enum.join_styles", std::array{LineJoinStyle::miter, LineJoinStyle::round, LineJoinStyle::bevel},
        true);
    return options;
}

template <>
const DropdownOptions& dropdownOptions<LineCapStyle>() {
    static const DropdownOptions options = enumOptions(
        "editor.enum.cap_styles", std::array{LineCapStyle::butt, LineCapStyle::round, LineCapStyle::square}, true);
    return options;
}

}  // namespace pemlark
