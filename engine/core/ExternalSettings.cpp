/*
 * Maps each setting to a text key in the settings store and converts between stored and typed
 * values. The getters and setters fetch the current store through ExternalSettings::store() at
 * each call, so a store swapped in with setStore serves the next one. Two switches are also copied
 * into atomics, where a newly stored value shows after the next refreshCachedProperties.
 */
#include "engine/core/ExternalSettings.hpp"

#include "engine/core/SettingsAppStore.hpp"

#include <mutex>
#include <string>

namespace pemlark {
namespace {

constexpr std::string_view HIDE_DEMO_PROJECT = "recovery_setting_hide_demo_project";
constexpr std::string_view RESET_CACHE = "recovery_setting_reset_cache";
constexpr std::string_view DEBUG_PENCIL_CALIBRATION = "recovery_setting_debug_pencil_calibration";
constexpr std::string_view PENCIL_IGNORE_UPDATED_TOUCHES = "recovery_setting_pencil_ignore_updated_touches";
constexpr std::string_view DECODER_LIMIT = "resources_decoder_limit";
constexpr std::string_view VECTOR_STROKE_FILL_GAP_CLOSING = "experimental_setting_vector_stroke_fill_gap_closing";
constexpr std::string_view HIGH_QUALITY_AA_IN_EDITOR = "quality_setting_high_quality_aa_in_editor";

using Usage = ExternalSettings::Resources::VideoDecoderMemoryUsage;
// Indexed by the enumerator's value, so the order must stay low, medium, high. The texts are what
// the store holds: after changing one, values stored earlier under it read as medium.
constexpr std::string_view USAGE_RAW_VALUES[] = {
    "resources_decoder_limit.low",
    "resources_decoder_limit.medium",
    "resources_decoder_limit.high",
};

struct StoreSlot {
    std::mutex mutex;
    std::shared_ptr<SettingsAppStore> store;  // guarded by mutex; null: the standard store
};

// A function-local static is built on first use, so a call made while other files' globals are
// still being initialised finds a ready mutex.
StoreSlot& slot() {
    static StoreSlot s;
    return s;
}

bool readBool(std::string_view key) { return ExternalSettings::store()->boolForKey(key); }
void writeBool(std::string_view key, bool value) { ExternalSettings::store()->setBool(key, value); }

}  // namespace

// The mutex guards only the pointer. The caller gets its own shared reference, so the store it
// uses stays alive even when setStore replaces it meanwhile. The standard store is fetched with
// this non-recursive mutex held, so SettingsAppStore::standard() must not call back here.
std::shared_ptr<SettingsAppStore> ExternalSettings::store() {
    StoreSlot& s = slot();
    std::lock_guard lock(s.mutex);
    return s.store ? s.store : SettingsAppStore::standard();
}

void ExternalSettings::setStore(std::shared_ptr<SettingsAppStore> store) {
    StoreSlot& s = slot();
    std::lock_guard lock(s.mutex);
    s.store = std::move(store);
}

bool ExternalSettings::Recovery::hideDemoProject() { return readBool(HIDE_DEMO_PROJECT); }
void ExternalSettings::Recovery::setHideDemoProject(bool value) { writeBool(HIDE_DEMO_PROJECT, value); }
bool ExternalSettings::Recovery::resetCache() { return readBool(RESET_CACHE); }
void ExternalSettings::Recovery::setResetCache(bool value) { writeBool(RESET_CACHE, value); }
bool ExternalSettings::Recovery::debugPencilCalibration() { return readBool(DEBUG_PENCIL_CALIBRATION); }
void ExternalSettings::Recovery::setDebugPencilCalibration(bool value) { writeBool(DEBUG_PENCIL_CALIBRATION, value); }
bool ExternalSettings::Recovery::_pencilShouldIgnoreUpdatedTouches() { return readBool(PENCIL_IGNORE_UPDATED_TOUCHES); }

std::string_view ExternalSettings::Resources::rawValue(VideoDecoderMemoryUsage usage) {
    // usage must be one of the three enumerators, as its value is the index.
    return USAGE_RAW_VALUES[static_cast<size_t>(usage)];
}

std::optional<ExternalSettings::Resources::VideoDecoderMemoryUsage>
ExternalSettings::Resources::videoDecoderMemoryUsageFromRaw(std::string_view raw) {
    // The match is exact and case-sensitive: "resources_decoder_limit.high" is found at index 2
    // and gives high, while "high" alone gives nothing.
    for (size_t i = 0; i < std::size(USAGE_RAW_VALUES); ++i)
        if (USAGE_RAW_VALUES[i] == raw) return static_cast<Usage>(i);
    return std::nullopt;
}

ExternalSettings::Resources::VideoDecoderMemoryUsage ExternalSettings::Resources::videoDecodingMemoryPressure() {
    const std::optional<std::string> text = store()->stringForKey(DECODER_LIMIT);
    if (!text) return Usage::medium;
    return videoDecoderMemoryUsageFromRaw(*text).value_or(Usage::medium);
}

void ExternalSettings::Resources::setVideoDecodingMemoryPressure(VideoDecoderMemoryUsage value) {
    store()->setString(DECODER_LIMIT, rawValue(value));
}

bool ExternalSettings::Experimental::vectorStrokeFillGapClosing() { return readBool(VECTOR_STROKE_FILL_GAP_CLOSING); }
void ExternalSettings::Experimental::setVectorStrokeFillGapClosing(bool value) {
    writeBool(VECTOR_STROKE_FILL_GAP_CLOSING, value);
}

bool ExternalSettings::Quality::_highQualityAAInEditor() { return readBool(HIGH_QUALITY_AA_IN_EDITOR); }

// Each flag stands alone and publishes no other data, so relaxed order is enough; a reader may
// briefly see one new and the other old.
void ExternalSettings::refreshCachedProperties() {
    Recovery::pencilShouldIgnoreUpdatedTouches.store(Recovery::_pencilShouldIgnoreUpdatedTouches(),
                                                     std::memory_order_relaxed);
    Quality::highQualityAAInEditor.store(Quality::_highQualityAAInEditor(), std::memory_order_relaxed);
}

}  // namespace pemlark
