#include "engine/foundation/Localizable.hpp"
#include "engine/foundation/Localization.hpp"

#include "platform/json/Json.hpp"
#include "platform/system/Bundle.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

// A string literal of a source file and the call it stands in: the name before the innermost
// parenthesis still open there (empty outside every call), and the identifier a "name = literal"
// assigns it to.
struct SourceLiteral {
    std::string text;
    std::string call;
    std::string assignedTo;
    size_t line = 0;
};

bool identifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The literals of C++ source text, comments and character literals left out.
std::vector<SourceLiteral> sourceLiterals(const std::string& text) {
    std::vector<SourceLiteral> out;
    std::vector<std::string> calls;  // one per open parenthesis
    std::string lastIdentifier, beforeEquals;
    char lastSignificant = 0;
    size_t line = 1;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\n') ++line;
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t close = text.find("*/", i + 2);
            const size_t to = close == std::string::npos ? text.size() : close + 2;
            line += size_t(std::count(text.begin() + std::ptrdiff_t(i), text.begin() + std::ptrdiff_t(to), '\n'));
            i = to;
            continue;
        }
        if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1])))) {  // not 1'000
            for (++i; i < text.size() && text[i] != '\''; ++i)
                if (text[i] == '\\') ++i;
            ++i;
            continue;
        }
        if (c == '"') {
            std::string literal;
            const bool raw = i > 0 && text[i - 1] == 'R';
            if (raw) {
                const size_t open = text.find('(', i);
                const std::string closing = ")" + text.substr(i + 1, open - i - 1) + "\"";
                const size_t close = text.find(closing, open);
                literal = text.substr(open + 1, close - open - 1);
                line += size_t(std::count(literal.begin(), literal.end(), '\n'));
                i = close + closing.size();
            } else {
                for (++i; i < text.size() && text[i] != '"'; ++i) {
                    if (text[i] == '\\') ++i;
                    literal += text[i];
                }
                ++i;
            }
            out.push_back({std::move(literal), calls.empty() ? std::string() : calls.back(),
                           lastSignificant == '=' ? beforeEquals : std::string(), line});
            lastSignificant = '"';
            continue;
        }
        if (identifierChar(c)) {
            const size_t from = i;
            while (i < text.size() && identifierChar(text[i])) ++i;
            const bool rawPrefix = text[i - 1] == 'R' && i < text.size() && text[i] == '"';
            if (!rawPrefix) {
                lastIdentifier = text.substr(from, i - from);
                lastSignificant = 'a';
            }
            continue;
        }
        if (c == '(') calls.push_back(lastSignificant == 'a' ? lastIdentifier : std::string());
        if (c == ')' && !calls.empty()) calls.pop_back();
        if (c == '=') {
            const bool comparison = lastSignificant == '=' || lastSignificant == '!' || lastSignificant == '<' ||
                                    lastSignificant == '>' || (i + 1 < text.size() && text[i + 1] == '=');
            beforeEquals = !comparison && lastSignificant == 'a' ? lastIdentifier : std::string();
        }
        if (!std::isspace(static_cast<unsigned char>(c))) lastSignificant = c;
        ++i;
    }
    return out;
}

// Dotted lower-case words, as the table's keys are written ("tools.bone.edit_bone_binding").
bool keyShaped(std::string_view text) {
    size_t dots = 0;
    bool wordStart = true;
    for (const char c : text) {
        if (c == '.') {
            if (wordStart) return false;
            ++dots;
            wordStart = true;
            continue;
        }
        const bool lower = (c >= 'a' && c <= 'z') || c == '_' || (!wordStart && c >= '0' && c <= '9');
        if (!lower) return false;
        wordStart = false;
    }
    return dots > 0 && !wordStart;
}

// Every key the program's sources hand to a title, a label, an alert, a notice or an undo step's
// name has an English text: a key missing from the table shows on screen as the key itself. Keys
// reach the table in these forms, each covered here:
// - a literal in localized(…), alone or as a branch of a condition;
// - a literal shaped like the table's keys, whose first word begins keys of the table, anywhere
//   else: an action's title, a row's label key, an undo step's name, an alert's message, a table
//   that maps values to keys (each case of an enumeration's key function is such a literal).
//   Such a literal names no key only as an identifier: of a view (setAccessibilityIdentifier,
//   accessibilityId, identifier), of a toolbar item (namedItem), a GUID's text, or a file name;
// - a name the shipped brush library carries ("resources.brush." and
//   "resources.brush_collection."), which its cards look up.
// No key is put together from pieces at run time.
TEST(Localization, EveryKeyTheSourcesHandOverHasAnEnglishText) {
    const std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    const auto read = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const auto table = json::parse(read(root / "resources/localization/en.json"));
    ASSERT_TRUE(table.ok() && table->isObject());
    std::set<std::string> keys, families;
    for (const auto& [key, text] : table->members()) {
        keys.insert(key);
        if (const size_t dot = key.find('.'); dot != std::string::npos) families.insert(key.substr(0, dot));
    }
    ASSERT_TRUE(families.contains("tools") && families.contains("action"));

    const std::set<std::string> identifierCalls{"setAccessibilityIdentifier", "namedItem", "GUID"};
    const std::set<std::string> identifierFields{"accessibilityId", "identifier"};
    const std::set<std::string> fileExtensions{"json", "png", "html", "txt", "plist"};
    std::set<std::string> missing;
    size_t looked = 0, shaped = 0;
    for (const char* area : {"engine", "app"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / area)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
            const std::string where = std::filesystem::relative(entry.path(), root).string();
            for (const SourceLiteral& literal : sourceLiterals(read(entry.path()))) {
                const std::string& key = literal.text;
                bool isKey = literal.call == "localized" && !key.empty();
                if (isKey) ++looked;
                if (!isKey && keyShaped(key) && families.contains(key.substr(0, key.find('.')))) {
                    const bool identifier = identifierCalls.contains(literal.call) ||
                                            identifierFields.contains(literal.assignedTo) ||
                                            fileExtensions.contains(key.substr(key.rfind('.') + 1));
                    isKey = !identifier;
                    if (isKey) ++shaped;
                }
                if (isKey && !keys.contains(key))
                    missing.insert(key + " (" + where + ":" + std::to_string(literal.line) + ")");
            }
        }
    EXPECT_GT(looked, 300u) << "the sources were found";
    EXPECT_GT(shaped, 300u) << "keys outside localized(…) were found";

    size_t names = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "resources/Brushes")) {
        if (!entry.is_regular_file()) continue;
        const std::string bytes = read(entry.path());
        for (size_t at = bytes.find("resources.brush"); at != std::string::npos; at = bytes.find("resources.brush", at + 1)) {
            size_t to = at;
            while (to < bytes.size() && (identifierChar(bytes[to]) || bytes[to] == '.')) ++to;
            const std::string name = bytes.substr(at, to - at);
            ++names;
            if (!keys.contains(name))
                missing.insert(name + " (" + std::filesystem::relative(entry.path(), root).string() + ")");
        }
    }
    EXPECT_GT(names, 20u) << "the shipped brushes name their keys";
    for (const std::string& key : missing) ADD_FAILURE() << "no English text for " << key;
}

// The scan's own reading of sources: literals with their call and assignment, comments and
// character literals left out, raw literals whole.
TEST(Localization, SourceLiteralsKnowTheirCallAndAssignment) {
    const std::string source = "// \"in.a.comment\"\n"
                               "f(\"a.b\", g(x ? \"c.d\" : \"e.f\"), '\"');\n"
                               "/* \"also.a.comment\" */ id = \"g.h\"; if (n == \"i.j\") {}\n"
                               "auto s = R\"x(k.l)x\"; v = 1'000; h(\"m.n\");\n";
    const std::vector<SourceLiteral> literals = sourceLiterals(source);
    std::vector<std::string> got;
    for (const SourceLiteral& l : literals) got.push_back(l.text + "|" + l.call + "|" + l.assignedTo + "|" + std::to_string(l.line));
    EXPECT_EQ(got, (std::vector<std::string>{"a.b|f||2", "c.d|g||2", "e.f|g||2", "g.h||id|3", "i.j|if||3", "k.l||s|4",
                                             "m.n|h||4"}));
    for (const char* shaped : {"tools.bone.edit_bone_binding", "a.b2", "editor.x_y"}) EXPECT_TRUE(keyShaped(shaped)) << shaped;
    for (const char* other : {"tools", "Tools.bone", "a..b", "a.", ".a", "a.2b", "a/b.c", "a.b c"})
        EXPECT_FALSE(keyShaped(other)) << other;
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
