#pragma once
// The settings the user sets outside the app, in the settings file of SettingsAppStore: recovery
// switches, the video decoder limit, an experimental and a quality switch. Live members read the
// store at every call (it caches the parsed file); the two switches read per touch update and per
// editor frame are cached in atomics that refreshCachedProperties() fills, so those paths never
// touch the store. Any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace pemlark {
class SettingsAppStore;

class ExternalSettings {
public:
    ExternalSettings() = delete;

    class Recovery {
    public:
        Recovery() = delete;
        static constexpr bool disableRendering = false;

        // "recovery_setting_hide_demo_project": the demo project is not copied to the library.
        [[nodiscard]] static bool hideDemoProject();
        static void setHideDemoProject(bool value);
        // "recovery_setting_reset_cache": read once at launch; the caches are emptied when set.
        [[nodiscard]] static bool resetCache();
        static void setResetCache(bool value);
        // "recovery_setting_debug_pencil_calibration".
        [[nodiscard]] static bool debugPencilCalibration();
        static void setDebugPencilCalibration(bool value);
        // "recovery_setting_pencil_ignore_updated_touches", read from the store.
        [[nodiscard]] static bool _pencilShouldIgnoreUpdatedTouches();
        // Its cached value: false until the first refreshCachedProperties().
        static inline std::atomic<bool> pencilShouldIgnoreUpdatedTouches{false};
    };

    class Resources {
    public:
        Resources() = delete;
        enum class VideoDecoderMemoryUsage : uint8_t { low, medium, high };
        // "resources_decoder_limit.low", ".medium", ".high".
        [[nodiscard]] static std::string_view rawValue(VideoDecoderMemoryUsage usage);
        // Exactly one of the three raw values, else none.
        [[nodiscard]] static std::optional<VideoDecoderMemoryUsage> videoDecoderMemoryUsageFromRaw(std::string_view raw);

        // "resources_decoder_limit": medium when unset or unrecognised (the store is not corrected).
        [[nodiscard]] static VideoDecoderMemoryUsage videoDecodingMemoryPressure();
        static void setVideoDecodingMemoryPressure(VideoDecoderMemoryUsage value);
    };

    class Experimental {
    public:
        Experimental() = delete;
        // "experimental_setting_vector_stroke_fill_gap_closing".
        [[nodiscard]] static bool vectorStrokeFillGapClosing();
        static void setVectorStrokeFillGapClosing(bool value);
    };

    class Quality {
    public:
        Quality() = delete;
        static constexpr int64_t HIGH_QUALITY_AA_IN_EDITOR_AA_STEP_COUNT = 8;

        // "quality_setting_high_quality_aa_in_editor", read from the store.
        [[nodiscard]] static bool _highQualityAAInEditor();
        // Its cached value: false until the first refreshCachedProperties().
        static inline std::atomic<bool> highQualityAAInEditor{false};
    };

    // Reads the two cached switches from the store; the app shell calls it each time its window
    // becomes active.
    static void refreshCachedProperties();

    // The store read and written: SettingsAppStore::standard() unless another was set (tests).
    [[nodiscard]] static std::shared_ptr<SettingsAppStore> store();
    // Null restores the standard store.
    static void setStore(std::shared_ptr<SettingsAppStore> store);
};

}  // namespace pemlark
