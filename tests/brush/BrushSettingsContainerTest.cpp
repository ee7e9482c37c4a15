/*
 * Drives brush documents through the loader and the container: JSON text goes in as bytes, comes
 * out as a container or as nothing, and is written back for comparison. Small helpers convert
 * between text, bytes and JSON so that the tests can state documents as literals. Other tests
 * cover the shared settings box, writing while a second thread edits, placeholders, handles,
 * localised names and Python reading the output. Reading through the loader also sets the
 * persisted date, which reading through fromJson leaves empty, so the entry point a test picks
 * matters.
 */
#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"

#include "platform/json/Json.hpp"
#include "platform/system/Bundle.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestJson.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace pemlark::brush_document_test {
namespace {

// An empty view may hold a null pointer, and memcpy must not be given one even for a length of
// zero, hence the check before the copy.
std::vector<std::byte> bytesOf(std::string_view text) {
    std::vector<std::byte> bytes(text.size());
    if (!text.empty()) std::memcpy(bytes.data(), text.data(), text.size());
    return bytes;
}

// The length is passed explicitly because the bytes carry no terminating zero.
std::string textOf(const std::vector<std::byte>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The loader's brush of a document, or null.
std::shared_ptr<BrushSettingsContainer> loaded(std::string_view text) {
    // The handle has the id B, the same as the documents given to this helper. The pointer cast
    // gives null both for a failed load and for a resource of another kind, so a test for null
    // covers the two together.
    BrushSettingsLoader loader;
    std::vector<std::byte> bytes = bytesOf(text);
    return std::dynamic_pointer_cast<BrushSettingsContainer>(
        loader.create(bytes, BrushSettingsHandle(GUID("B")), nullptr, std::nullopt));
}

// Uses EXPECT rather than ASSERT because ASSERT returns without a value and so compiles only in a
// void function. After a failed write the caller gets a default JSON value and fails at its own
// checks.
json::Value serialized(const Resource& resource) {
    BrushSettingsLoader loader;
    auto bytes = loader.serialize(resource);
    EXPECT_TRUE(bytes.ok());
    return bytes ? test::parsed(textOf(*bytes)) : json::Value();
}

TEST(BrushDocument, MinimalDocumentReadsDefaultsAndGainsTheWrittenKeys) {
    auto brush = loaded(R"({"v":3,"id":"B","name":"Ink"})");
    ASSERT_TRUE(brush);
    EXPECT_EQ(brush->id(), GUID("B"));
    EXPECT_EQ(brush->type(), ResourceType::brush);
    EXPECT_EQ(brush->releasePolicy(), ResourceReleasePolicy::cache);
    EXPECT_EQ(brush->sizeInBytes(), 0);
    EXPECT_FALSE(brush->isDeleted());
    // The expected value is built from the same two default textures with only the name changed,
    // so any other field that the short document failed to leave at its default shows up in the
    // comparison.
    BrushSettings expected{GUID(BrushSettings::DEFAULT_SHAPE_TEXTURE), GUID(BrushSettings::DEFAULT_GRAIN_TEXTURE)};
    expected.name = "Ink";
    EXPECT_EQ(brush->settingsValue(), expected);
    EXPECT_FALSE(brush->hasDualBrushSettings());
    // The document has no lMD, so the modified date is the epoch. Loading sets a persisted date
    // later than that, and the brush therefore counts as unchanged right after it was read.
    EXPECT_EQ(brush->lastModifiedDate(), Date{0});
    ASSERT_TRUE(brush->lastPersistedDate());
    EXPECT_GT(brush->lastPersistedDate()->timeIntervalSince1970, 0);
    EXPECT_FALSE(brush->hasChangedSincePersisted());

    const json::Value written = serialized(*brush);
    ASSERT_TRUE(written.isObject());
    // The position of the keys is checked here, v first and lMD last, which a lookup by key would
    // not notice.
    EXPECT_EQ(written.members().front().first, "v");
    EXPECT_EQ(written.members().back().first, "lMD");
    EXPECT_EQ(*written.find("v"), json::Value(3));
    EXPECT_EQ(*written.find("id"), json::Value("B"));
    // The missing date is not left out on writing: Date 0 comes back as the text of the epoch.
    EXPECT_EQ(*written.find("lMD"), json::Value("1970-01-01T00:00:00Z"));
    EXPECT_TRUE(written.contains("spacing"));
    EXPECT_FALSE(written.contains("brushMode")) << "written only when not the default";
    EXPECT_FALSE(written.contains("dualBrushSettings"));
}

TEST(BrushDocument, DamagedDocumentsGiveNoBrush) {
    // The entries break one thing at a time: the version (newer, absent, a string), the id
    // (absent, a number), the name (absent, null), an enum value out of range, a value of the
    // wrong type, and a date that is a number or no date. The dual brush then lacks its name, has
    // an unknown blend mode or is an array. The last three are not a document object at all: an
    // array around one, text cut off before its closing brace, and no text.
    const char* documents[] = {
        R"({"v":4,"id":"B","name":"n"})",
        R"({"id":"B","name":"n"})",
        R"({"v":"3","id":"B","name":"n"})",
        R"({"v":3,"name":"n"})",
        R"({"v":3,"id":7,"name":"n"})",
        R"({"v":3,"id":"B"})",
        R"({"v":3,"id":"B","name":null})",
        R"({"v":3,"id":"B","name":"n","brushMode":3})",
        R"({"v":3,"id":"B","name":"n","spacing":"wide"})",
        R"({"v":3,"id":"B","name":"n","lMD":5})",
        R"({"v":3,"id":"B","name":"n","lMD":"yesterday"})",
        R"({"v":3,"id":"B","name":"n","dualBrushSettings":{"spacing":0.5}})",
        R"({"v":3,"id":"B","name":"n","dualBrushSettings":{"name":"d","blendMode":999}})",
        R"({"v":3,"id":"B","name":"n","dualBrushSettings":[]})",
        R"([{"v":3,"id":"B","name":"n"}])",
        R"({"v":3,"id":"B","name":"n")",
        "",
    };
    for (const char* document : documents) {
        // Names the document in the failure message, since the expectation alone reads the same
        // for each entry.
        SCOPED_TRACE(document);
        EXPECT_EQ(loaded(document), nullptr);
    }
}

TEST(BrushDocument, NewerVersionPrintsItsVersions) {
    const auto brush = loaded(R"({"v":4,"id":"B","name":"n"})");
    EXPECT_EQ(brush, nullptr);

    // The loader answers only with null, so the reason is taken from fromJson, which returns the
    // error. The message holds the document's version and then the highest one that is read, here
    // 4 > 3.
    auto failed = BrushSettingsContainer::fromJson(test::parsed(R"({"v":4,"id":"B","name":"n"})"));
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message.find("Unsupported version: 4 > 3"), std::string::npos) << failed.error().message;
    EXPECT_EQ(failed.error().code, ErrorCode::unsupportedVersion);
}

// The key is true in each document, so the false result for version 1 can only mean that the key
// was passed over there.
TEST(BrushDocument, PixelPerfectIsReadFromVersionTwo) {
    struct Case {
        int version;
        bool expected;
    };
    for (const Case c : {Case{1, false}, Case{2, true}, Case{3, true}}) {
        // The pieces join into one document, for version 1
        // {"v":1,"id":"B","name":"n","pixelPerfect":true}.
        auto brush = loaded(R"({"v":)" + std::to_string(c.version) + R"(,"id":"B","name":"n","pixelPerfect":true})");
        ASSERT_TRUE(brush) << c.version;
        EXPECT_EQ(brush->settingsValue().pixelPerfect, c.expected) << c.version;
    }
}

TEST(BrushDocument, DualBrushBelongsToPixelBrushesOnly) {
    // The two modes besides the default one. The dual brush here is readable, so its absence
    // afterwards comes from the mode and not from a failed read.
    for (int mode : {1, 2}) {
        auto brush = loaded(R"({"v":3,"id":"B","name":"n","brushMode":)" + std::to_string(mode) +
                            R"(,"dualBrushSettings":{"name":"d"}})");
        ASSERT_TRUE(brush) << mode;
        EXPECT_FALSE(brush->hasDualBrushSettings()) << mode;
    }
    // A vector brush's dual is ignored even when it could not be read.
    EXPECT_TRUE(loaded(R"({"v":3,"id":"B","name":"n","brushMode":2,"dualBrushSettings":{}})"));

    // The same rule from the writing side: the container accepts and keeps a dual brush in a
    // vector mode, and it is left out only when the document is written.
    BrushSettingsContainer vector(GUID("V"), GUID("s"), GUID("g"));
    BrushSettings primary = vector.settingsValue();
    primary.brushMode = BrushMode::vectorStroke;
    vector.setSettings(primary);
    vector.setDualBrushSettings(BrushSettings(GUID("s2"), GUID("g2")));
    EXPECT_TRUE(vector.hasDualBrushSettings()) << "kept in memory";
    EXPECT_FALSE(serialized(vector).contains("dualBrushSettings"));
}

TEST(BrushDocument, RoundTripKeepsSettingsDualAndDate) {
    BrushSettingsContainer brush(GUID("B2"), GUID("shape"), GUID("grain"));
    // Edits the settings inside the current box, unlike setSettings, which puts a new box in
    // place.
    brush.settings()->update([](BrushSettings& s) {
        s.name = "Wet round";
        s.spacing = 0.35f;
        s.wetness = 0.5f;
        s.blendMode = BlendMode::multiply;
        s.maxSize = 200;
    });
    BrushSettings dual(GUID("dualShape"), GUID("dualGrain"));
    dual.name = "Dual";
    dual.scatter = 0.75f;
    brush.setDualBrushSettings(dual);
    // A whole number of seconds, which the date's text form can hold exactly. It is set after the
    // other edits, so the value to expect does not depend on what they do to the date.
    brush.setLastModifiedDate(Date{1700000000});

    const json::Value written = serialized(brush);
    const json::Value* nested = written.find("dualBrushSettings");
    ASSERT_TRUE(nested && nested->isObject());
    // The nested object holds settings fields only. Version, id and date belong to the enclosing
    // document, and a dual brush has no dual of its own.
    for (const char* key : {"v", "id", "lMD", "dualBrushSettings"}) EXPECT_FALSE(nested->contains(key)) << key;
    EXPECT_EQ(*nested->find("name"), json::Value("Dual"));

    auto back = BrushSettingsContainer::fromJson(written);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ((*back)->id(), GUID("B2"));
    EXPECT_EQ((*back)->settingsValue(), brush.settingsValue());
    ASSERT_TRUE((*back)->hasDualBrushSettings());
    EXPECT_EQ((*back)->dualBrushSettingsValue(), dual);
    EXPECT_EQ((*back)->lastModifiedDate(), Date{1700000000});
    EXPECT_EQ((*back)->lastPersistedDate(), std::nullopt) << "set by the loader, not by reading";
    // Comparing the text as well as the values catches a difference in which keys are written or
    // in their order.
    EXPECT_EQ((*back)->toJson().dump(), written.dump());
}

// Whoever took the box before setSettings keeps a consistent old value, because the container
// swaps the box instead of writing through it. Code that wants the new settings must ask the
// container for the box again.
TEST(BrushDocument, ReplacingABoxLeavesItsHoldersTheOldValue) {
    BrushSettingsContainer brush(GUID("B"), GUID("s"), GUID("g"));
    const std::shared_ptr<BrushSettingsBox> old = brush.settings();
    BrushSettings replacement(GUID("s2"), GUID("g2"));
    replacement.name = "New";
    brush.setSettings(replacement);
    // The name a new container starts with, which shows that the replacement never reached the old
    // box.
    EXPECT_EQ(old->value().name, "Unnamed");
    EXPECT_EQ(brush.settingsValue().name, "New");
    // Compares the two pointers, not the settings they lead to.
    EXPECT_NE(old, brush.settings());
}

// One thread edits the spacing and swaps the dual brush while the other writes documents and reads
// them back. A document torn between two states would fail to read or show a spacing that was
// never set.
TEST(BrushDocument, WritingWhileTheSettingsChangeGivesWholeDocuments) {
    BrushSettingsContainer brush(GUID("B"), GUID("s"), GUID("g"));
    brush.setDualBrushSettings(BrushSettings(GUID("s"), GUID("g")));
    std::thread editor([&] {
        for (int i = 0; i < 2000; ++i) {
            // The spacing alternates between 0 for even i and 1 for odd i.
            brush.settings()->update([i](BrushSettings& s) { s.spacing = float(i % 2); });
            // At i = 0, 200, 400 the dual brush is set, and at i = 100, 300, 500 it is removed, so
            // writing also meets the dual brush appearing and going away.
            if (i % 100 == 0) brush.setDualBrushSettings(i % 200 ? std::nullopt : std::optional(BrushSettings(GUID("s"), GUID("g"))));
        }
    });
    for (int i = 0; i < 200; ++i) {
        auto back = BrushSettingsContainer::fromJson(brush.toJson());
        ASSERT_TRUE(back);
        const float spacing = (*back)->settingsValue().spacing;
        // Besides the editor's 0 and 1, the default 0.1 is allowed, since the first documents may
        // be written before the editor's first update.
        EXPECT_TRUE(spacing == 0 || spacing == 1 || spacing == 0.1f) << spacing;
    }
    // The editor holds the brush by reference, so it has to finish before the brush goes out of
    // scope.
    editor.join();
}

TEST(BrushDocument, PlaceholderHasTheDefaultsAndIsNotWrittenUntilChanged) {
    BrushSettingsLoader loader;
    auto placeholder = std::dynamic_pointer_cast<BrushSettingsContainer>(
        loader.createPlaceholder(BrushSettingsHandle(GUID("missing")), std::nullopt));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->id(), GUID("missing"));
    const BrushSettings settings = placeholder->settingsValue();
    EXPECT_EQ(settings.name, "Unnamed");
    // The texture ids are spelled out here instead of taken from the constants, so a change to the
    // default ids is noticed by this test.
    EXPECT_EQ(settings.shapeTexture, GUID("pemlark.brush_texture.shape.round"));
    EXPECT_EQ(settings.grainTexture, GUID("pemlark.brush_texture.solid_white"));
    EXPECT_FALSE(placeholder->hasDualBrushSettings());
    EXPECT_TRUE(placeholder->isPlaceholder());
    EXPECT_FALSE(placeholder->hasChangedSincePersisted()) << "a damaged file must not become \"Unnamed\"";
    // Moving the modified date is what makes the placeholder count as changed. Until then it would
    // not be written over the file it stands in for.
    placeholder->setLastModifiedDate(Date::now());
    EXPECT_TRUE(placeholder->hasChangedSincePersisted());
}

// The JSON form is the id alone, without a type, so reading it back relies on the handle's class
// to supply the brush type. A value that is not a string is refused.
TEST(BrushDocument, HandlesAreBareIdStrings) {
    const BrushSettingsHandle handle(GUID("H1"));
    EXPECT_EQ(handle.toJson(), json::Value("H1"));
    auto back = BrushSettingsHandle::fromJson(json::Value("H1"));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, handle);
    EXPECT_EQ(back->type(), ResourceType::brush);
    EXPECT_FALSE(BrushSettingsHandle::fromJson(json::Value(1)));
    BrushSettingsContainer brush(GUID("H1"), GUID("s"), GUID("g"));
    EXPECT_EQ(brush.handle(), handle);
    EXPECT_EQ(brush.getHandle()->type(), ResourceType::brush);
    EXPECT_EQ(brush.getHandle()->id(), GUID("H1"));
}

// The loader accepts a reference to the base Resource, so passing a collection compiles and has to
// be refused at run time with a failed result.
TEST(BrushDocument, SerializingAnotherKindGivesNothing) {
    BrushSettingsLoader loader;
    const BrushCollection collection(GUID("C"), "c", {});
    EXPECT_FALSE(loader.serialize(collection));
}

// The French table has no entry for the pencil while the English one does, which lets the test see
// the fallback from one language to the other.
struct BrushNameTables {
    testing::TempDirectory dir;
    BrushNameTables() {
        dir.write("localization/en.json",
                  R"({"resources.brush.ink":"Ink","resources.brush.pencil":"Pencil",)"
                  R"("resources.brush_collection.sketch":"Sketching"})");
        dir.write("localization/fr.json", R"({"resources.brush.ink":"Encre","resources.brush_collection.sketch":"Croquis"})");
    }
};

TEST(BrushDocument, BuiltInNamesAreLocalisationKeys) {
    BrushNameTables tables;
    const Bundle french(tables.dir.path(), {"fr"});
    struct Case {
        const char* name;
        const char* shown;
    };
    // In order: found in French; missing there and taken from English; in neither table, so the
    // key itself is shown; a plain name without the key prefix, shown as it is; and a collection's
    // key, which a brush does not look up although the table has it as Croquis.
    const Case cases[] = {
        {"resources.brush.ink", "Encre"},
        {"resources.brush.pencil", "Pencil"},
        {"resources.brush.nowhere", "resources.brush.nowhere"},
        {"pencil", "pencil"},
        {"resources.brush_collection.sketch", "resources.brush_collection.sketch"},
    };
    for (const Case& c : cases) {
        BrushSettingsContainer brush(GUID("B"), GUID("s"), GUID("g"));
        brush.settings()->update([&](BrushSettings& s) { s.name = c.name; });
        EXPECT_EQ(brush.localizedName(french), c.shown) << c.name;
    }
    // The same separation the other way round: a collection resolves its own keys and shows a
    // brush's key unchanged, even though the French table translates it.
    const BrushCollection sketch(GUID("C"), "resources.brush_collection.sketch", {});
    EXPECT_EQ(sketch.localizedName(french), "Croquis");
    const BrushCollection plain(GUID("C"), "resources.brush.ink", {});
    EXPECT_EQ(plain.localizedName(french), "resources.brush.ink");
}

// python3's json module reads the documents written here.
TEST(BrushDocument, PythonReadsWrittenDocuments) {
    BrushSettingsContainer brush(GUID("P1"), GUID("s"), GUID("g"));
    // The quote needs escaping in JSON and the ü is more than one byte in UTF-8, so an error in
    // either shows when another parser reads the name.
    brush.settings()->update([](BrushSettings& s) { s.name = "Quote \" and ü"; });
    // The dual brush keeps its default name, which is the Unnamed in the expected output.
    brush.setDualBrushSettings(BrushSettings(GUID("s"), GUID("g")));
    const BrushCollection collection(GUID("C1"), "Mine", {BrushSettingsHandle(GUID("P1")), BrushSettingsHandle(GUID("P2"))});
    BrushSettingsLoader brushes;
    BrushCollectionLoader collections;
    testing::TempDirectory dir;
    dir.write("brush.json", textOf(*brushes.serialize(brush)));
    dir.write("collection.json", textOf(*collections.serialize(collection)));
    std::string output;
    // The first four characters of lMD are the year. Joining the brushes with a comma works only
    // if they were written as plain strings, so this also checks the bare form of the handles.
    const std::string script =
        "import json,sys\n"
        "b=json.load(open(sys.argv[1],encoding='utf-8'))\n"
        "c=json.load(open(sys.argv[2],encoding='utf-8'))\n"
        "print(b['v'],b['id'],b['name'],b['dualBrushSettings']['name'],b['lMD'][:4],c['v'],c['name'],','.join(c['brushes']))\n";
    const int status = test::runShell("python3 -c " + test::shellQuoted(script) + " " +
                                          test::shellQuoted((dir.path() / "brush.json").string()) + " " +
                                          test::shellQuoted((dir.path() / "collection.json").string()),
                                      &output);
    ASSERT_EQ(status, 0) << output;
    // Only the first line of output is compared. The year comes from the brush that was written,
    // not from the clock, so the test does not depend on when it runs.
    EXPECT_EQ(output.substr(0, output.find('\n')), "3 P1 Quote \" and ü Unnamed " +
                                                       brush.lastModifiedDate().iso8601().substr(0, 4) +
                                                       " 1 Mine P1,P2");
}

}  // namespace
}  // namespace pemlark::brush_document_test
