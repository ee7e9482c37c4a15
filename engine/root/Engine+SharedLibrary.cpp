// The shared library of the app (its preferences and the brush library), the settings applied
// from it, and the user's fonts.
#include "engine/root/Engine.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/brush/ColorPaletteManager.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/root/EngineThumbnailServices.hpp"
#include "platform/text/FontRegistry.hpp"

#include <string>
#include "platform/ui/core/DesktopAppearance.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

namespace pemlark {

void Engine::loadSharedLibrary() {
    mColorPaletteManager->load(*mResourceManager);
    std::error_code ec;
    const bool firstStart = !std::filesystem::exists(Preferences::fileURL(), ec) && !ec;
    // No file, a read error or a file that does not decode keeps the defaults.
    Preferences::load([this](std::unique_ptr<Preferences> stored) {
        if (stored)
            mPreferences = std::move(stored);
    });
    mThumbnailServices->setPreferences(mPreferences);
    // At the first start the desktop's dark-style setting, where it has one, picks the theme;
    // from then on the stored choice rules.
    if (firstStart) {
        const auto scheme = ui::readDesktopColorScheme(std::chrono::milliseconds(300));
        if (const auto seeded = themeForDesktopColorScheme(scheme ? std::optional<int64_t>(int64_t(*scheme)) : std::nullopt)) {
            Preferences::Appearance appearance = mPreferences->appearance();
            appearance.theme = *seeded;
            mPreferences->setAppearance(appearance);
        }
    }
    registerFonts();
    setCurrentTheme(mPreferences->appearance().theme);
    mPreferences->refreshTouchMajorRadiusLimit();
    mBrushManager->load();
}

Status Engine::saveSharedLibrary() {
    const Status results[] = {mColorPaletteManager->save(), mBrushManager->save(), Preferences::save(*mPreferences)};
    std::optional<Error> failure;
    for (const Status& result : results) {
        if (result) continue;
        if (!failure)
            failure = result.error();
        else
            failure->message += "; " + result.error().message;
    }
    if (failure) return *failure;
    return {};
}

void Engine::registerFonts() {
    const std::filesystem::path& dir = fontDir();
    (void)FileIO::createAllIntermediateDirectories(dir / "");
    for (const std::filesystem::path& url : FileIO::getURLsRecursive(dir, true)) {
        std::error_code ec;
        // Hidden names are imports that never finished.
        if (std::filesystem::is_directory(url, ec) || url.filename().string().starts_with("."))
            continue;
        (void)text::FontRegistry::registerFontsForProcess(url);
    }
}

}  // namespace pemlark
