/*
 * Follows what Engine::loadSharedLibrary and saveSharedLibrary move between disk and the running
 * engine: the preferences, with the theme and touch limit derived from them, and the brush
 * library. A load that reads a valid file installs a new Preferences object and applies it; a
 * missing or damaged file keeps the present object and applies its values. Fonts are handled
 * apart, by registerFonts, which makes the font folder and hands the files below it to fontconfig.
 * The tests put files in place, go through the engine, then look at global state or read the
 * result back with a second engine or manager.
 */
#include "tests/testkit/EngineTestSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushLibrary.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/UIGlobals.hpp"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace pemlark::test {
namespace {

// A preferences file written by the preferences' own writer.
void storePreferences(Theme theme, float touchSensitivity, Preferences::ColorPickerTab tab) {
    Preferences stored;
    // The getter's result is held as a copy, so the change reaches stored through the setter.
    Preferences::Appearance appearance = stored.appearance();
    appearance.theme = theme;
    stored.setAppearance(appearance);
    Preferences::Gestures gestures = stored.gestures();
    gestures.touchSensitivity = touchSensitivity;
    stored.setGestures(gestures);
    stored.setColorPickerTab(tab);
    ASSERT_TRUE(Preferences::save(stored));
}

TEST_F(EngineFixture, LoadingReplacesThePreferencesAndAppliesThem) {
    storePreferences(Theme::light, 0.5f, Preferences::ColorPickerTab::wheel);
    // Holding the old object keeps its address in use, so the inequality below cannot be upset by
    // a reused allocation.
    const std::shared_ptr<Preferences> before = engine->preferences();

    engine->loadSharedLibrary();
    const std::shared_ptr<Preferences> after = engine->preferences();
    EXPECT_NE(after, before);
    EXPECT_EQ(after->colorPickerTab(), Preferences::ColorPickerTab::wheel);
    EXPECT_EQ(after->appearance().theme, Theme::light);
    EXPECT_EQ(currentTheme(), Theme::light);
    // Halfway between the two ends: 0.5 * 90 + 0.5 * 40 = 65.
    EXPECT_EQ(UIGlobals::touchMajorRadiusLimit(), 65.0);
    EXPECT_TRUE(std::filesystem::is_directory(Engine::fontDir()));
}

TEST_F(EngineFixture, MissingOrDamagedPreferencesKeepTheDefaults) {
    const std::string defaults = Preferences().toJson().dump();
    const std::pair<const char*, const char*> cases[] = {
        {"no file", nullptr},
        {"not JSON", "{\"v\": 11, \"cPT\": "},
        {"wrong type", "{\"v\": 11, \"cPT\": \"wheel\"}"},
        {"newer version", "{\"v\": 99}"},
        {"JSON null", "null"},
    };
    for (const auto& [label, text] : cases) {
        SCOPED_TRACE(label);
        std::filesystem::remove_all(FileIO::appSupportDir());
        if (text)
            writeText(Preferences::fileURL(), text);
        // Both globals start away from the defaults, so the checks below fail unless the load
        // applies the preferences even without a usable file.
        setCurrentTheme(Theme::light);
        UIGlobals::setTouchMajorRadiusLimit(10.0);
        const std::shared_ptr<Preferences> before = engine->preferences();

        testing::internal::CaptureStdout();
        engine->loadSharedLibrary();
        (void)testing::internal::GetCapturedStdout();
        // Unlike a successful load, this one leaves the very same object in place.
        EXPECT_EQ(engine->preferences(), before);
        EXPECT_EQ(engine->preferences()->toJson().dump(), defaults);
        // The defaults are applied: dark theme, no touch limit.
        EXPECT_EQ(currentTheme(), Theme::dark);
        EXPECT_EQ(UIGlobals::touchMajorRadiusLimit(), std::nullopt);
    }
}

TEST_F(EngineFixture, TouchSensitivitySetsTheRadiusLimit) {
    // Below 0.999 the limit is s * 90 + (1 - s) * 40, so 0.25 gives 22.5 + 30 = 52.5; at 0.999 and
    // above there is none. A negative value counts as 0: -1 gives 40, not -10.
    const std::pair<float, std::optional<double>> cases[] = {
        {0.0f, 40.0}, {0.5f, 65.0}, {0.25f, 52.5}, {0.998f, 0.998f * 90.0 + (1 - double(0.998f)) * 40.0},
        {0.999f, std::nullopt}, {1.0f, std::nullopt}, {3.0f, std::nullopt}, {-1.0f, 40.0},
    };
    for (const auto& [sensitivity, limit] : cases) {
        SCOPED_TRACE(sensitivity);
        storePreferences(Theme::dark, sensitivity, Preferences::ColorPickerTab::classic);
        engine->loadSharedLibrary();
        // The stored value itself comes back unclamped, 3 and -1 included.
        ASSERT_EQ(engine->preferences()->gestures().touchSensitivity, sensitivity);
        const std::optional<double> actual = UIGlobals::touchMajorRadiusLimit();
        ASSERT_EQ(actual.has_value(), limit.has_value());
        if (limit) {
            EXPECT_NEAR(*actual, *limit, 1e-9);
        }
    }
}

TEST_F(EngineFixture, SavingWritesThePreferencesFile) {
    engine->preferences()->setColorPickerTab(Preferences::ColorPickerTab::palettes);
    (void)engine->saveSharedLibrary();
    // A second engine has its own preferences, so the value can reach it through the file alone.
    const std::shared_ptr<Engine> next = Engine::make();
    next->loadSharedLibrary();
    EXPECT_EQ(next->preferences()->colorPickerTab(), Preferences::ColorPickerTab::palettes);
    EXPECT_EQ(next->preferences()->toJson(), engine->preferences()->toJson());
}

// The application fonts fontconfig knows, by file.
std::set<std::string> applicationFontFiles() {
    std::set<std::string> files;
    // fontconfig owns the returned set, so it is not destroyed here; it can be null, which the
    // loop condition covers.
    FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            files.insert(reinterpret_cast<const char*>(file));
    }
    return files;
}

std::optional<std::filesystem::path> systemFont() {
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"})
        if (std::filesystem::is_regular_file(path))
            return path;
    return std::nullopt;
}

TEST_F(EngineFixture, RegistersEveryFontFileBelowTheFontFolder) {
    EXPECT_FALSE(std::filesystem::exists(Engine::fontDir()));
    engine->registerFonts();
    EXPECT_TRUE(std::filesystem::is_directory(Engine::fontDir()));

    const std::optional<std::filesystem::path> font = systemFont();
    if (!font)
        PEMLARK_MISSING() << "no font file on this machine to copy";
    // One folder down, so the font is found just when the search goes into subfolders.
    const std::filesystem::path nested = Engine::fontDir() / "Family" / "Regular.ttf";
    std::filesystem::create_directories(nested.parent_path());
    std::filesystem::copy_file(*font, nested);
    writeText(Engine::fontDir() / "notes.txt", "not a font");
    std::filesystem::create_directories(Engine::fontDir() / "empty");

    testing::internal::CaptureStdout();
    // The second call has to pick up files that arrived after the first.
    engine->registerFonts();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // the text file is skipped silently
    const std::set<std::string> files = applicationFontFiles();
    EXPECT_TRUE(files.contains(nested.string()));
    EXPECT_FALSE(files.contains((Engine::fontDir() / "notes.txt").string()));
}

TEST_F(EngineFixture, TheBrushLibraryIsInstalledLoadedSavedAndResolvedThroughTheEngine) {
    testing::internal::CaptureStdout();
    engine->copyDefaultResourcesToDisk();
    (void)testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::filesystem::exists(BrushManager::libraryFile()));
    EXPECT_TRUE(std::filesystem::exists(BrushManager::brushesDir() / BrushManager::fallbackBrush().id().text()));

    engine->loadSharedLibrary();
    const BrushManager& brushes = *engine->brushManager();
    EXPECT_EQ(engine->sharedLibrary(), brushes.sharedLibrary());
    EXPECT_TRUE(brushes.brushCollectionExists(BrushManager::fallbackBrushCollection()));
    // A successful call captures the collection, so it is paired with the release below.
    const auto collection = engine->resourceManager()->tryGetAndCapture(
        std::make_shared<BrushCollectionHandle>(BrushManager::fallbackBrushCollection()), false);
    ASSERT_TRUE(collection);
    EXPECT_EQ(collection->localizedName(), "Painting");
    engine->resourceManager()->release(*collection);

    // Dropping the last collection makes memory differ from the installed file, so the reload
    // proves that the save wrote the change.
    engine->sharedLibrary()->brushLibrary.update([](BrushLibrary& library) { library.collections.pop_back(); });
    ASSERT_TRUE(engine->saveSharedLibrary());
    // A manager with a fresh library of its own has to get the collections from disk.
    BrushManager reloaded(std::make_shared<SharedLibrary>());
    reloaded.load();
    EXPECT_EQ(reloaded.brushLibrary(), brushes.brushLibrary());
}

}  // namespace
}  // namespace pemlark::test
