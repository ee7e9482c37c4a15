/*
 * Ties each blend mode to its stored raw number and its localization key through one table. Raw
 * numbers come in two runs, 0...28 and 200...202, which the table holds back to back. Numbers from
 * outside enter through blendModeFromRaw, which admits just those two runs, so that the table
 * lookup can index without a check of its own.
 */
#include "engine/render/BlendMode.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/core/StoredForm.hpp"
#include "platform/json/Json.hpp"

#include <array>

namespace pemlark {

namespace {
struct ModeEntry {
    BlendMode mode;
    std::string_view key;
};
// Rows are found by position, not by searching for the mode: a row's index has to be the one
// entry() computes from its raw number. Inserting or moving a row shifts the keys of those after
// it.
constexpr std::array<ModeEntry, 32> MODES = {{
    {BlendMode::normal, "blend_mode.normal"},
    {BlendMode::erase, "blend_mode.erase"},
    {BlendMode::darken, "blend_mode.darken"},
    {BlendMode::multiply, "blend_mode.multiply"},
    {BlendMode::colorBurn, "blend_mode.color_burn"},
    {BlendMode::linearBurn, "blend_mode.linear_burn"},
    {BlendMode::darkerColor, "blend_mode.darker_color"},
    {BlendMode::lighten, "blend_mode.lighten"},
    {BlendMode::screen, "blend_mode.screen"},
    {BlendMode::colorDodge, "blend_mode.color_dodge"},
    {BlendMode::add, "blend_mode.add"},
    {BlendMode::lighterColor, "blend_mode.lighter_color"},
    {BlendMode::overlay, "blend_mode.overlay"},
    {BlendMode::softLight, "blend_mode.soft_light"},
    {BlendMode::hardLight, "blend_mode.hard_light"},
    {BlendMode::vividLight, "blend_mode.vivid_light"},
    {BlendMode::linearLight, "blend_mode.linear_light"},
    {BlendMode::pinLight, "blend_mode.pin_light"},
    {BlendMode::hardMix, "blend_mode.hard_mix"},
    {BlendMode::difference, "blend_mode.difference"},
    {BlendMode::exclusion, "blend_mode.exclusion"},
    {BlendMode::subtract, "blend_mode.subtract"},
    {BlendMode::divide, "blend_mode.divide"},
    {BlendMode::hue, "blend_mode.hue"},
    {BlendMode::saturation, "blend_mode.saturation"},
    {BlendMode::color, "blend_mode.color"},
    {BlendMode::luminosity, "blend_mode.luminosity"},
    {BlendMode::height, "blend_mode.height"},
    {BlendMode::linearHeight, "blend_mode.linear_height"},
    {BlendMode::passthrough, "blend_mode.passthrough"},
    {BlendMode::ignoreAlpha, ""},
    {BlendMode::invertedNormal, ""},
}};

// Built from the table at compile time, so the list cannot drift from it. Its static storage keeps
// the span from allBlendModes valid for the whole run.
constexpr std::array<BlendMode, 32> ALL = [] {
    std::array<BlendMode, 32> all{};
    for (size_t i = 0; i < MODES.size(); ++i) all[i] = MODES[i].mode;
    return all;
}();

const ModeEntry& entry(BlendMode mode) {
    const auto raw = static_cast<uint8_t>(mode);
    // Raw 28 is row 28, and 201 is row 29 + 1 = 30. The mode must lie in one of the two runs,
    // since a number between them would index outside the table.
    return raw <= 28 ? MODES[raw] : MODES[29 + (raw - 200)];
}
}  // namespace

std::optional<BlendMode> blendModeFromRaw(int64_t raw) {
    // Checked before the cast, which would narrow 256 to 0 and pass it off as a valid mode. These
    // bounds and those in entry() have to change together.
    if ((raw >= 0 && raw <= 28) || (raw >= 200 && raw <= 202)) return static_cast<BlendMode>(raw);
    return std::nullopt;
}

std::span<const BlendMode> allBlendModes() { return ALL; }

std::string_view localizationKey(BlendMode mode) { return entry(mode).key; }

std::string description(BlendMode mode) {
    const std::string_view key = localizationKey(mode);
    // A mode without a key gives an empty text and no lookup.
    return key.empty() ? std::string() : localized(key);
}

json::Value blendModeToJson(BlendMode mode) { return stored::raw(mode); }

Result<BlendMode> blendModeFromJson(const json::Value& value) {
    return stored::decodeRaw<BlendMode>(value, blendModeFromRaw, "BlendMode");
}

}  // namespace pemlark
