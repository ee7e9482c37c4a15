#include "engine/foundation/Localizable.hpp"
#include "engine/foundation/Localization.hpp"

#include "platform/json/Json.hpp"
#include "platform/system/Bundle.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using testing::TempDirectory;

struct Tables {
    TempDirectory dir;
    Tables() {
        dir.write("localization/en.json",
                  R"j({"both":"Both (en)","english_only":"English only","same":"same","empty_en":""})j");
        dir.write("localization/fr.json", R"({"both":"Les deux","french_only":"Français seulement"})");
    }
};

TEST(Localization, FallsBackToEnglishThenToTheKey) {
    Tables t;
    const Bundle french(t.dir.path(), {"fr"});
    struct Case {
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"both", "Les deux"},
        {"french_only", "Français seulement"},
        {"english_only", "English only"},
        {"nowhere", "nowhere"},
        {"same", "same"},  // a text equal to its key reads as the key
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(localized(c.key, french), c.expected);
    }

    const Bundle english(t.dir.path(), {"de"});  // no German table: English is the default
    EXPECT_EQ(localized("both", english), "Both (en)");
    EXPECT_EQ(localized("french_only", english), "french_only");
    EXPECT_EQ(localized("empty_en", english), "");
}

TEST(Localization, LocalizedStringLooksInOneLanguageOnly) {
    Tables t;
    const Bundle bundle(t.dir.path(), {"fr"});
    EXPECT_EQ(localizedString("english_only", "en", bundle), "English only");
    EXPECT_EQ(localizedString("english_only", "fr", bundle), std::nullopt);
    EXPECT_EQ(localizedString("both", "de", bundle), std::nullopt);    // no such table
    EXPECT_EQ(localizedString("same", "en", bundle), std::nullopt);    // equal to the key
    EXPECT_EQ(localizedString("both", "../en", bundle), std::nullopt);  // not a language code
}

TEST(Localization, MainBundleHasTheEnglishTable) {
    EXPECT_EQ(Localization::localize("action.brush_stroke"), "Brush Stroke");
    EXPECT_EQ(localized("progress.import.svg"), "Importing SVG");
    EXPECT_EQ(localized("copy_on_write"), "Copy on Write");
    EXPECT_EQ(localizedString("audio_recording.default_clip_name", "en"), "Recording");
    EXPECT_EQ(localized("no.such.key"), "no.such.key");
}

// Every key the program's sources look up by its literal text has an English text: a key missing
// from the table shows on screen as the key itself.
TEST(Localization, EveryLiteralKeyOfTheSourcesHasAnEnglishText) {
    const std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    const auto read = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const auto table = json::parse(read(root / "resources/localization/en.json"));
    ASSERT_TRUE(table.ok() && table->isObject());
    constexpr std::string_view CALL = "localized(\"";
    std::set<std::string> missing;
    size_t keys = 0;
    for (const char* area : {"engine", "app"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / area)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
            const std::string text = read(entry.path());
            for (size_t at = text.find(CALL); at != std::string::npos; at = text.find(CALL, at + 1)) {
                if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_')) continue;
                const size_t from = at + CALL.size(), to = text.find('"', from);
                if (to == std::string::npos || text.compare(to, 2, "\")") != 0) continue;  // a literal argument alone
                ++keys;
                const std::string key = text.substr(from, to - from);
                if (!table->contains(key))
                    missing.insert(key + " (" + std::filesystem::relative(entry.path(), root).string() + ")");
            }
        }
    EXPECT_GT(keys, 300u) << "the sources were found";
    for (const std::string& key : missing) ADD_FAILURE() << "no English text for " << key;
}

// An undo record hierarchy answering the history's request through its type's key.
class Record : public Localizable {
public:
    explicit Record(int order) : mOrder(order) {}
    int order() const { return mOrder; }

private:
    int mOrder;
};

class CopyOnWriteAction : public LocalizedByType<CopyOnWriteAction, Record> {
public:
    static constexpr std::string_view LOCALIZATION_KEY = "copy_on_write";
    using LocalizedByType::LocalizedByType;
};

class BrushStrokeRecord : public LocalizedByType<BrushStrokeRecord> {
public:
    static constexpr std::string_view LOCALIZATION_KEY = "action.brush_stroke";
};

static_assert(LocalizableType<CopyOnWriteAction>);
static_assert(!LocalizableType<Record>);

TEST(Localizable, InstancesAnswerTheirTypesKey) {
    std::vector<std::unique_ptr<Localizable>> history;
    history.push_back(std::make_unique<CopyOnWriteAction>(3));
    history.push_back(std::make_unique<BrushStrokeRecord>());
    EXPECT_EQ(history[0]->localizationKey(), "copy_on_write");
    EXPECT_EQ(static_cast<Record&>(*history[0]).order(), 3);
    EXPECT_EQ(localized(history[1]->localizationKey()), "Brush Stroke");
}

}  // namespace
}  // namespace pemlark
