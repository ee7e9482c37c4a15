// Damaged brush and collection documents through every edit of the library: each kind of damage,
// on a brush and on a collection, through load, rename, duplicate and delete. None ends the
// program, the resource stays filed under its file's name, a brush that does not decode has a copy
// kept with the library's damaged files, and no other file is touched.
#include "tests/brush/BrushLibraryTestSupport.hpp"

#include <algorithm>
#include <tuple>

namespace pemlark::brushlibrarytest {
namespace {

// These ids are also the file names in the brushes and collections directories. INK and MINE are
// written by SetUp, while the two others must exist once the library has launched.
const std::string INK = "INK";
const std::string MINE = "MINE";
const std::string OTHER_BRUSH = "pemlark.brush.pencil";
const std::string OTHER_COLLECTION = "pemlark.brushes.sketching";

enum class Damaged { brush, collection };
// caseName turns an Edit into its label by integer value, so the order here must match its EDITS
// array.
enum class Edit { load, rename, duplicate, remove };

// One kind of damage: the damaged document of a brush or a collection. idKept: the document
// still reads, with a wrong id.
struct Damage {
    const char* label;
    // A plain function pointer, so the lambdas in the table capture nothing. The test calls it
    // once to write the file and again to compare it, which needs the same bytes from each call.
    std::string (*document)(Damaged which);
    bool idKept;
};

// The document of INK or MINE with the given JSON as its id (empty: no "id" key).
std::string documentWithId(Damaged which, const std::string& idJson, int64_t version = 0) {
    // The comma belongs to the id part, so leaving the id out still gives valid JSON, such as
    // {"v":3,"name":"Ink"}.
    const std::string id = idJson.empty() ? "" : "\"id\":" + idJson + ",";
    if (which == Damaged::brush) return "{\"v\":" + std::to_string(version ? version : 3) + "," + id + "\"name\":\"Ink\"}";
    return "{\"v\":" + std::to_string(version ? version : 1) + "," + id + "\"name\":\"Mine\",\"brushes\":[\"INK\"]}";
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The first four entries hold a wrong id that is still a string, and they load. The rest do not,
// even where the JSON itself parses, as with a numeric id or null. Labels must stay distinct once
// caseName has dropped their spaces and punctuation.
const Damage DAMAGES[] = {
    {"another's id",
     [](Damaged w) { return documentWithId(w, quoted(w == Damaged::brush ? OTHER_BRUSH : OTHER_COLLECTION)); }, true},
    {"an id without a file", [](Damaged w) { return documentWithId(w, quoted("ELSEWHERE")); }, true},
    {"an id that is a path", [](Damaged w) { return documentWithId(w, quoted("../ESCAPED")); }, true},
    {"an empty id", [](Damaged w) { return documentWithId(w, quoted("")); }, true},
    {"an id that is a number", [](Damaged w) { return documentWithId(w, "42"); }, false},
    {"no id", [](Damaged w) { return documentWithId(w, ""); }, false},
    {"a newer version", [](Damaged w) { return documentWithId(w, quoted(w == Damaged::brush ? INK : MINE), 99); }, false},
    {"cut short",
     [](Damaged w) {
         // Half of the 31 characters of the brush document is 15, which leaves {"v":3,"id":"IN and
         // so an open string in an open object.
         const std::string whole = documentWithId(w, quoted(w == Damaged::brush ? INK : MINE));
         return whole.substr(0, whole.size() / 2);
     },
     false},
    {"empty", [](Damaged) { return std::string(); }, false},
    {"not JSON", [](Damaged) { return std::string("\x89PNG\r\n\x1a\n\0\xff", 10); }, false},
    {"null", [](Damaged) { return std::string("null"); }, false},
};

using DamagedCase = std::tuple<size_t, Damaged, Edit>;

// GoogleTest accepts only letters, digits and underscores in a parameter name and wants each one
// unique. Damage 0 on a brush with load gives Brush_Load_anothersid.
std::string caseName(const ::testing::TestParamInfo<DamagedCase>& info) {
    const auto& [damage, which, edit] = info.param;
    static const char* const EDITS[] = {"Load", "Rename", "Duplicate", "Delete"};
    std::string name = std::string(which == Damaged::brush ? "Brush" : "Collection") + "_" +
                       EDITS[static_cast<int>(edit)] + "_";
    // The cast matters because std::isalnum is undefined for a negative char.
    for (const char c : std::string_view(DAMAGES[damage].label))
        if (std::isalnum(static_cast<unsigned char>(c))) name.push_back(c);
    return name;
}

struct DamagedDocumentFixture : BrushLibraryFixture, ::testing::WithParamInterface<DamagedCase> {
    const Damage& damage() const { return DAMAGES[std::get<0>(GetParam())]; }
    Damaged which() const { return std::get<1>(GetParam()); }
    Edit edit() const { return std::get<2>(GetParam()); }
    // The damaged document's file, and the file of the resource its stored id may name.
    std::filesystem::path damagedFile() const {
        return which() == Damaged::brush ? BrushManager::brushesDir() / INK : BrushManager::collectionsDir() / MINE;
    }
    // Of the same kind as the damaged file, since the first damage names exactly this resource; a
    // load or save that followed the stored id would end up in this file.
    std::filesystem::path otherFile() const {
        return which() == Damaged::brush ? BrushManager::brushesDir() / OTHER_BRUSH
                                         : BrushManager::collectionsDir() / OTHER_COLLECTION;
    }

    // The user's collection MINE holding the brush INK, first in the library; one of the two
    // documents damaged. Nothing of either is loaded yet.
    void SetUp() override {
        BrushLibraryFixture::SetUp();
        launch();
        writeAll(BrushManager::brushesDir() / INK, documentWithId(Damaged::brush, quoted(INK)));
        writeAll(BrushManager::collectionsDir() / MINE, documentWithId(Damaged::collection, quoted(MINE)));
        engine->sharedLibrary()->brushLibrary.update([](BrushLibrary& library) {
            // The entry is a bare handle with the file's name as its id, so the first read of
            // either document is left to the edit under test.
            library.collections.insert(library.collections.begin(), BrushCollectionHandle(GUID(MINE)));
        });
        writeAll(damagedFile(), damage().document(which()));
        otherBefore = readAll(otherFile());
        // An empty baseline would let the closing comparison succeed with no real content behind
        // it.
        ASSERT_FALSE(otherBefore.empty());
    }

    std::string otherBefore;
};

// Each branch of the switch makes one edit, then saves, so that a delayed write of a wrong file
// would show in the file checks after the switch. Whether the edit is expected to take effect
// depends on readable alone.
TEST_P(DamagedDocumentFixture, NeverEndsTheProgramAndTouchesNoOtherFile) {
    SCOPED_TRACE(damage().label);
    const bool onBrush = which() == Damaged::brush;
    const bool readable = damage().idKept;
    const std::string fileId = onBrush ? INK : MINE;
    const BrushCollectionHandle mine{GUID(MINE)};
    RecordingPresenter presenter;
    int deleted = 0;
    // A readable document is had under its file's id; an unreadable one is not had at all, so
    // every edit of it gives nothing and leaves its file as it was.
    const auto stored = [&](const std::filesystem::path& file) {
        auto document = Serialization::readJsonFile(file);
        EXPECT_TRUE(document) << file;
        return document ? *document : json::Value();
    };

    switch (edit()) {
        case Edit::load: {
            if (onBrush) {
                const auto loaded = brush(INK);
                ASSERT_EQ(loaded != nullptr, readable);
                if (loaded) {
                    // The id is the file's, even when the document said ELSEWHERE or ../ESCAPED.
                    EXPECT_EQ(loaded->id().text(), INK);
                    EXPECT_EQ(loaded->settingsValue().name, "Ink");
                }
            } else {
                const auto loaded = collection(MINE);
                ASSERT_EQ(loaded != nullptr, readable);
                if (loaded) {
                    EXPECT_EQ(loaded->id().text(), MINE);
                    EXPECT_EQ(loaded->name().value(), "Mine");
                    EXPECT_EQ(brushIds(*loaded), std::vector<std::string>{INK});
                }
            }
            // Membership comes from the collection's document. A brush that does not decode is
            // therefore still found in MINE, whereas a MINE that does not decode has no list to
            // search.
            EXPECT_EQ(brushes().findCollectionOfBrush(BrushSettingsHandle(GUID(INK)), resources()),
                      readable || onBrush ? std::optional(mine) : std::nullopt);
            saveResources();
            break;
        }
        case Edit::rename: {
            ASSERT_EQ(onBrush ? brushes().renameBrush(GUID(INK), "Renamed", resources())
                              : brushes().renameCollection(GUID(MINE), "Renamed", resources()),
                      readable);
            saveResources();
            if (readable) {
                EXPECT_EQ(onBrush ? brush(INK)->settingsValue().name : collection(MINE)->name().value(), "Renamed");
                const json::Value document = stored(damagedFile());
                // The save replaces the wrong id in the document by the file's own.
                EXPECT_EQ(*document.find("id"), json::Value(fileId));
                EXPECT_EQ(*document.find("name"), json::Value("Renamed"));
            }
            break;
        }
        case Edit::duplicate: {
            const std::optional<GUID> copy = onBrush ? brushes().duplicateBrush(GUID(INK), mine, 0, resources())
                                                     : brushes().duplicateBrushCollection(GUID(MINE), resources());
            ASSERT_EQ(copy.has_value(), readable);
            saveResources();
            if (copy) {
                EXPECT_NE(copy->text(), fileId);
                if (onBrush) {
                    EXPECT_EQ(brushIds(*collection(MINE)).front(), copy->text());
                    EXPECT_EQ(brush(copy->text())->settingsValue().name, "Ink");
                } else {
                    EXPECT_EQ(collection(copy->text())->name().value(), "Mine");
                    EXPECT_EQ(brushes().brushLibrary().collections.front().id(), *copy);
                }
                const std::filesystem::path dir = onBrush ? BrushManager::brushesDir() : BrushManager::collectionsDir();
                // The copy's document carries the copy's id and not the wrong one its source had
                // stored.
                EXPECT_EQ(*stored(dir / copy->text()).find("id"), json::Value(copy->text()));
            }
            break;
        }
        case Edit::remove: {
            if (onBrush)
                brushes().deleteBrush(GUID(INK), mine, presenter, engine->resourceManager(), [&] { ++deleted; });
            else
                brushes().deleteBrushCollection(GUID(MINE), presenter, engine->resourceManager(), [&] { ++deleted; });
            // Deletion waits for an answer: the call only hands the presenter a callback. With an
            // unreadable resource nothing is asked, so confirm stays null.
            ASSERT_EQ(presenter.confirm != nullptr, readable);
            if (presenter.confirm) presenter.confirm();
            EXPECT_EQ(deleted, readable ? 1 : 0);
            saveResources();
            EXPECT_EQ(std::filesystem::exists(damagedFile()), !readable);
            if (readable) {
                EXPECT_FALSE(onBrush ? brushes().brushExists(BrushSettingsHandle(GUID(INK)), resources())
                                     : brushes().brushCollectionExists(mine));
            }
            break;
        }
    }
    if (!readable) {
        EXPECT_EQ(readAll(damagedFile()), damage().document(which()));
        if (onBrush)
            EXPECT_EQ(readAll(BrushManager::damagedDir() / "Brushes" / INK), damage().document(which()))
                << "a copy of the brush that does not decode is kept";
    }
    EXPECT_EQ(readAll(otherFile()), otherBefore);
    // Joined to a directory as a path, ../ESCAPED would leave that directory and land one level
    // up.
    EXPECT_FALSE(std::filesystem::exists(BrushManager::rootBrushesDir() / "ESCAPED"));
    for (const std::filesystem::path* dir : {&BrushManager::brushesDir(), &BrushManager::collectionsDir()})
        EXPECT_FALSE(std::filesystem::exists(*dir / "ELSEWHERE"));
}

// 11 damages, 2 kinds of resource and 4 edits make 88 cases. Range excludes its end, so a row
// added to DAMAGES is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(BrushLibraryDamagedDocuments, DamagedDocumentFixture,
                         ::testing::Combine(::testing::Range(size_t(0), std::size(DAMAGES)),
                                            ::testing::Values(Damaged::brush, Damaged::collection),
                                            ::testing::Values(Edit::load, Edit::rename, Edit::duplicate, Edit::remove)),
                         caseName);

}  // namespace
}  // namespace pemlark::brushlibrarytest
