/*
 * Runs the brush library's install, load, save and reset against real files in temporary folders
 * and compares the results with the bundled defaults. Most tests first install the defaults, then
 * damage, remove or rewrite single files, and then install or load again to see what is repaired
 * and what is left alone. The install is a static function working on the files, so tests that
 * look at the manager's own library call load or launch as well. Tables of cases share one set of
 * folders within a test, so each pass has to put back the files its expectations depend on.
 */
#include "tests/brush/BrushLibraryTestSupport.hpp"

#include "engine/core/ThumbnailHandles.hpp"
#include "engine/gpu/TextureHandle.hpp"

#include <algorithm>
#include <set>

namespace pemlark::brushlibrarytest {
namespace {

using BrushLibraryStore = BrushLibraryFixture;


// Builds the meta file's text, one line per entry: {"a", 2} and {"b", 1} give "a 2", newline, "b
// 1", newline. Entries keep the order given, since the tests compare the text byte for byte.
std::string metaOf(const std::vector<std::pair<std::string, int64_t>>& entries) {
    std::string text;
    for (const auto& [id, number] : entries) text += id + " " + std::to_string(number) + "\n";
    return text;
}

// The text expected after an install has refreshed the reset copies: each entry of the update
// table at its current number, in table order.
std::string tableMeta() {
    std::vector<std::pair<std::string, int64_t>> entries;
    for (const auto& entry : BrushManager::updatedDefaultBrushes)
        entries.emplace_back(std::string(entry.id), entry.updateNumber);
    return metaOf(entries);
}

// Marks every updated built-in brush's reset copy, so that a replacement shows.
void markResetCopies() {
    for (const auto& entry : BrushManager::updatedDefaultBrushes)
        writeAll(BrushManager::resetDir() / std::string(entry.id), "MARK");
}

// Tells replaced copies by comparing their bytes with the bundled brush. It shows a replacement
// only if markResetCopies ran before the install, because an untouched copy from an earlier
// install is equal as well. A missing file reads as empty text.
std::set<std::string> replacedResetCopies() {
    std::set<std::string> replaced;
    for (const auto& entry : BrushManager::updatedDefaultBrushes) {
        const std::string id(entry.id);
        if (readAll(BrushManager::resetDir() / id) == readAll(BrushManager::defaultBrushesDir() / id))
            replaced.insert(id);
    }
    return replaced;
}

std::set<std::string> allUpdated() {
    std::set<std::string> ids;
    for (const auto& entry : BrushManager::updatedDefaultBrushes) ids.insert(std::string(entry.id));
    return ids;
}

// Installs with standard output captured and dropped. GoogleTest allows one capture of stdout at a
// time, so this must not be called while another is running.
void installQuietly() {
    ::testing::internal::CaptureStdout();
    BrushManager::copyDefaultBrushResourcesToDisk();
    (void)::testing::internal::GetCapturedStdout();
}

TEST_F(BrushLibraryStore, TheFirstLaunchInstallsEveryDefaultAndItsResetCopy) {
    installQuietly();
    for (const std::filesystem::path* dir :
         {&BrushManager::brushCacheDir(), &BrushManager::brushThumbnailsDir(), &BrushManager::brushTextureThumbnailsDir(),
          &BrushManager::collectionsDir(), &BrushManager::brushesDir(), &BrushManager::libraryDir(),
          &BrushManager::texturesDir(), &BrushManager::resetDir()})
        EXPECT_TRUE(std::filesystem::is_directory(*dir)) << *dir;

    struct Copied {
        const std::filesystem::path& from;
        const std::filesystem::path& to;
    };
    for (const Copied& c : {Copied{BrushManager::defaultCollectionsDir(), BrushManager::collectionsDir()},
                            Copied{BrushManager::defaultBrushesDir(), BrushManager::brushesDir()},
                            Copied{BrushManager::defaultTexturesDir(), BrushManager::texturesDir()}}) {
        // Comparing the lists of names also catches a file that was installed without being in the
        // bundle.
        EXPECT_EQ(fileNames(c.to), fileNames(c.from));
        for (const std::string& name : fileNames(c.from)) EXPECT_EQ(readAll(c.to / name), readAll(c.from / name)) << name;
    }
    EXPECT_EQ(libraryOnDisk(), defaultLibrary());
    // Every brush has a reset copy; the updated ones were refreshed once and recorded.
    EXPECT_EQ(fileNames(BrushManager::resetDir()).size(), fileNames(BrushManager::brushesDir()).size() + 1);
    // Nothing was marked here, so this shows that the copies equal the bundled brushes, not that
    // they were written twice.
    EXPECT_EQ(replacedResetCopies(), allUpdated());
    EXPECT_EQ(readAll(BrushManager::updatedBrushesMetaFile()), tableMeta());
}

TEST_F(BrushLibraryStore, ASecondLaunchWithNothingChangedWritesNothing) {
    installQuietly();
    const auto before = snapshot();
    installQuietly();
    // Snapshots hold modification times too, so rewriting a file with the same contents also
    // counts as a change.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(BrushLibraryStore, AReleaseAddsItsNewDefaultBrushesWhereTheUserLacksThem) {
    // The painting collection ships basic_round, dynamic_size_round, oil_1, ...; each case takes
    // oil_1 (default position 2) away as an older release would not have had it.
    const std::string OIL = "pemlark.brush.oil_1";
    // A default brush counts as new when its file is missing from the user's brushes. The list
    // alone does not decide, as the last case shows.
    struct Case {
        const char* label;
        std::vector<std::string> userList;  // the user's painting collection before the launch
        bool brushFileExists;
        std::vector<std::string> expected;
    };
    // With three entries, oil_1 goes in at index 2, before U1. With U1 alone, index 2 lies past
    // the end and it is appended. In the third case it is already at index 3, so it stays there
    // and is not added twice. In the last its file exists, so its absence from the list is kept.
    const Case cases[] = {
        {"at its default position", {"pemlark.brush.basic_round", "pemlark.brush.dynamic_size_round", "U1"}, false,
         {"pemlark.brush.basic_round", "pemlark.brush.dynamic_size_round", OIL, "U1"}},
        {"clamped to the end", {"U1"}, false, {"U1", OIL}},
        {"already held elsewhere in the list", {"U1", "U2", "U3", OIL}, false, {"U1", "U2", "U3", OIL}},
        {"its file exists: the user moved it", {"U1"}, true, {"U1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        installQuietly();
        std::vector<BrushSettingsHandle> handles;
        // U1 to U3 are ids without brush files. The install has to keep such entries in the list.
        for (const std::string& id : c.userList) handles.emplace_back(GUID(id));
        writeCollection(BrushCollection(GUID("pemlark.brushes.painting"), "Mine", handles));
        // The reset copy is removed in each case, the last included, so its return does not depend
        // on the brush being added to the collection.
        std::filesystem::remove(BrushManager::resetDir() / OIL);
        // Has to follow the first install, which would otherwise put the file back before the
        // collection is rewritten.
        if (!c.brushFileExists) std::filesystem::remove(BrushManager::brushesDir() / OIL);

        installQuietly();
        const auto painting = collectionOnDisk("pemlark.brushes.painting");
        ASSERT_TRUE(painting);
        EXPECT_EQ(brushIds(*painting), c.expected);
        EXPECT_EQ(painting->name().value(), "Mine");
        // In the first three cases the file was copied again. In the last it is still the one from
        // the earlier install.
        EXPECT_EQ(readAll(BrushManager::brushesDir() / OIL), readAll(BrushManager::defaultBrushesDir() / OIL));
        EXPECT_TRUE(std::filesystem::exists(BrushManager::resetDir() / OIL));
    }
}

TEST_F(BrushLibraryStore, DefaultCollectionsAndTexturesMissingFromTheLibraryAreAppended) {
    installQuietly();
    BrushLibrary user = libraryOnDisk();
    BrushTexture own;
    own.id = GUID("USER-TEXTURE");
    own.name = "Mine";
    own.resolution = Resolution{8, 8};
    // The erased default stood first, and the user's own collection takes its place. This makes
    // the position at which the install adds it back visible.
    user.collections.erase(user.collections.begin());  // the first default collection
    user.collections.insert(user.collections.begin(), BrushCollectionHandle(GUID("USER-COLLECTION")));
    user.textures.erase(user.textures.begin() + 1);
    user.textures.push_back(own);
    writeLibrary(user);

    installQuietly();
    const BrushLibrary defaults = defaultLibrary();
    BrushLibrary expected = user;
    // Missing collections and textures go to the end, after the user's own, and not back to their
    // default positions as brushes in a collection do. The user's order stays as it was.
    expected.collections.push_back(defaults.collections.front());
    expected.textures.push_back(defaults.textures[1]);
    EXPECT_EQ(libraryOnDisk(), expected);
}

TEST_F(BrushLibraryStore, TheMetaFileDecidesWhichResetCopiesAreReplaced) {
    struct Case {
        const char* label;
        std::string meta;
        std::set<std::string> replaced;
        // Whether the install writes the meta file anew. In this table it does so exactly when at
        // least one copy is replaced.
        bool rewritten;
    };
    std::set<std::string> allButPencil = allUpdated();
    allButPencil.erase(PENCIL);
    // Lists the updated brushes other than the pencil by hand. An unlisted brush counts as out of
    // date, so a new entry in the update table, or a raised number, needs a change here too, or
    // the cases built on this text fail.
    const std::string others = metaOf({{"pemlark.brush.pencil_6b", 2},
                                       {"pemlark.brush.oil_1", 1},
                                       {"pemlark.brush.oil_5", 1},
                                       {"pemlark.brush.watercolor_dry", 1},
                                       {"pemlark.brush.watercolor_blotchy", 1}});
    // A copy is replaced when its recorded number is below the table's, or when no number can be
    // read. The pencil's number is 2: "pencil 1" is out of date, "pencil 2" and "pencil 7" are
    // not, and "pencil two" counts as unrecorded. When an id comes twice the last line holds, so 1
    // followed by 2 replaces nothing.
    const Case cases[] = {
        {"pencil below its number, the rest unlisted", "pemlark.brush.pencil 1\n", allUpdated(), true},
        {"every entry at its number", tableMeta(), {}, false},
        {"numbers above the table's", metaOf({{PENCIL, 7}}) + others, {}, false},
        {"a later line replaces an earlier one", "pemlark.brush.pencil 1\n" + others + "pemlark.brush.pencil 2\n", {},
         false},
        {"no number after the id", "pemlark.brush.pencil \n" + others, {PENCIL}, true},
        {"a word for a number", "pemlark.brush.pencil two\n" + others, {PENCIL}, true},
        {"no space at all", "pemlark.brush.pencil\n" + others, {PENCIL}, true},
        {"empty lines are dropped", "\n\n" + tableMeta() + "\n", {}, false},
        {"an empty file", "", allUpdated(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        installQuietly();
        // The marks and the meta text go in after the first install, which would otherwise refresh
        // the copies and record its own numbers over them.
        markResetCopies();
        writeAll(BrushManager::updatedBrushesMetaFile(), c.meta);

        installQuietly();
        EXPECT_EQ(replacedResetCopies(), c.replaced);
        if (c.rewritten) {
            EXPECT_EQ(readAll(BrushManager::updatedBrushesMetaFile()), tableMeta());
        } else {
            // With nothing to replace, the text stays byte for byte, with its higher numbers,
            // repeated ids and empty lines.
            EXPECT_EQ(readAll(BrushManager::updatedBrushesMetaFile()), c.meta);
        }
        // The user's brush files are never touched.
        for (const auto& entry : BrushManager::updatedDefaultBrushes)
            EXPECT_EQ(readAll(BrushManager::brushesDir() / std::string(entry.id)),
                      readAll(BrushManager::defaultBrushesDir() / std::string(entry.id)));
    }
}

TEST_F(BrushLibraryStore, AResetCopyThatCannotBeReplacedKeepsItsOldCopyAndIsTriedAgain) {
    installQuietly();
    markResetCopies();
    writeAll(BrushManager::updatedBrushesMetaFile(), "pemlark.brush.pencil 1\n");
    // A full disk: every copy of a built-in brush (a few hundred bytes) fails.
    const int status = withFileSizeLimit(64, [] {
        // Runs in a forked child, so the size limit ends with it, and only its effect on the files
        // reaches the test.
        BrushManager::copyDefaultBrushResourcesToDisk();
        return 0;
    });
    // 0 means the install returned despite the failed writes. 100 would mean that the limit could
    // not be set, and -1 that the child could not be run or was ended by a signal.
    ASSERT_EQ(status, 0);
    for (const auto& entry : BrushManager::updatedDefaultBrushes)
        EXPECT_EQ(readAll(BrushManager::resetDir() / std::string(entry.id)), "MARK") << entry.id;
    // The recorded number must not move ahead of the copies: with the pencil still at 1 and the
    // rest unlisted, the next install tries them all again.
    EXPECT_EQ(readAll(BrushManager::updatedBrushesMetaFile()), "pemlark.brush.pencil 1\n");

    installQuietly();
    EXPECT_EQ(replacedResetCopies(), allUpdated());
    EXPECT_EQ(readAll(BrushManager::updatedBrushesMetaFile()), tableMeta());
}

TEST_F(BrushLibraryStore, ADamagedUserCollectionIsKeptAsideAndRebuiltFromItsDefault) {
    installQuietly();
    const std::filesystem::path file = BrushManager::collectionsDir() / "pemlark.brushes.sketching";
    // JSON cut off inside the brushes array, so neither the list nor a name can be recovered from
    // it.
    writeAll(file, "{\"v\": 1, \"id\": \"pemlark.brushes.sketching\", \"brushes\": [");
    // Makes charcoal the one brush of this collection without a file, which is what the rebuilt
    // list is decided by.
    std::filesystem::remove(BrushManager::brushesDir() / "pemlark.brush.charcoal");

    ::testing::internal::CaptureStdout();
    BrushManager::copyDefaultBrushResourcesToDisk();
    (void)::testing::internal::GetCapturedStdout();
    // The damaged file is kept under the same name in a subfolder for its kind, with its bytes
    // unchanged.
    EXPECT_EQ(readAll(BrushManager::damagedDir() / "Collections" / "pemlark.brushes.sketching"),
              "{\"v\": 1, \"id\": \"pemlark.brushes.sketching\", \"brushes\": [");
    const auto rebuilt = collectionOnDisk("pemlark.brushes.sketching");
    ASSERT_TRUE(rebuilt);
    // Only the brush whose file was missing comes back: the others may live elsewhere now.
    EXPECT_EQ(brushIds(*rebuilt), std::vector<std::string>{"pemlark.brush.charcoal"});
    // The damaged text held no name, so this one cannot have come from the user's file.
    EXPECT_EQ(rebuilt->name().value(), "resources.brush_collection.sketching");
}

TEST_F(BrushLibraryStore, ADamagedLibraryFileKeepsTheUsersCollectionsAndACopy) {
    installQuietly();
    writeCollection(BrushCollection(GUID("USER-COLLECTION"), "Mine", {BrushSettingsHandle(GUID("pemlark.brush.pencil"))}));
    writeAll(BrushManager::libraryFile(), "{\"v\": 1, \"collections\": [\"USER-COLLECTION\"");

    installQuietly();
    EXPECT_EQ(readAll(BrushManager::damagedDir() / "Library" / "brushLibrary"),
              "{\"v\": 1, \"collections\": [\"USER-COLLECTION\"");
    BrushLibrary expected = defaultLibrary();
    // The user's collection follows the defaults: its place in the old list is lost with the
    // unreadable file.
    expected.collections.emplace_back(GUID("USER-COLLECTION"));
    EXPECT_EQ(libraryOnDisk(), expected);
}

// Without a readable library the user's collections are found by their files, a damaged one too:
// it is listed, and a copy of it is kept in Damaged.
TEST_F(BrushLibraryStore, ADamagedUserCollectionIsListedAndKeptWhenTheLibraryIsDamaged) {
    installQuietly();
    writeCollection(BrushCollection(GUID("USER-COLLECTION"), "Mine", {BrushSettingsHandle(GUID("pemlark.brush.pencil"))}));
    writeAll(BrushManager::collectionsDir() / "USER-DAMAGED", "{\"id\": \"USER-DAMAGED\", \"na");
    // Lies in the same folder as the collections, so a scan that took in each file would list it
    // as well.
    writeAll(BrushManager::collectionsDir() / ".USER-DAMAGED.tmp-1-1", "a writer's temporary");
    writeAll(BrushManager::libraryFile(), "{\"v\": 1, \"collections\": [\"USER-COLLECTION\"");

    // Only load runs here, without an install, so finding the collections and keeping the copy are
    // the work of loading.
    brushes().load();
    const std::vector<BrushCollectionHandle>& listed = brushes().brushLibrary().collections;
    for (const char* id : {"USER-COLLECTION", "USER-DAMAGED"})
        EXPECT_EQ(std::count(listed.begin(), listed.end(), BrushCollectionHandle(GUID(id))), 1) << id;
    // The two added are USER-COLLECTION and USER-DAMAGED. The temporary file would make it three.
    EXPECT_EQ(listed.size(), defaultLibrary().collections.size() + 2) << "no temporary is a collection";
    EXPECT_EQ(readAll(BrushManager::damagedDir() / "Collections" / "USER-DAMAGED"), "{\"id\": \"USER-DAMAGED\", \"na");
    EXPECT_EQ(readAll(BrushManager::collectionsDir() / "USER-DAMAGED"), "{\"id\": \"USER-DAMAGED\", \"na")
        << "the user's file stays as it was";
}

TEST_F(BrushLibraryStore, LoadingFallsBackToTheDefaultsWithoutLosingTheUsersFile) {
    installQuietly();
    writeCollection(BrushCollection(GUID("USER-COLLECTION"), "Mine", {}));
    BrushLibrary stored = defaultLibrary();
    // The stored library differs from the fallback in both lists: the user's collection is first
    // instead of last, and the textures are rotated by two. A load that silently fell back would
    // therefore not pass for a successful read.
    stored.collections.insert(stored.collections.begin(), BrushCollectionHandle(GUID("USER-COLLECTION")));
    std::rotate(stored.textures.begin(), stored.textures.begin() + 2, stored.textures.end());
    BrushLibrary fallback = defaultLibrary();
    fallback.collections.emplace_back(GUID("USER-COLLECTION"));

    struct Case {
        const char* label;
        std::optional<std::string> text;  // none: no file
        // A reference to one of the two libraries above, which have to outlive the table.
        const BrushLibrary& expected;
        bool keptAside;
    };
    const std::string valid = stored.toJson().dump();
    std::string newer = valid;
    // The search relies on dump() writing no spaces. The five characters found are the key, the
    // colon and the 1. If they were not found, replace would throw.
    newer.replace(newer.find("\"v\":1"), 5, "\"v\":2");
    const Case cases[] = {
        {"a readable file", valid, stored, false},
        {"a newer version", newer, fallback, true},
        {"malformed JSON", valid.substr(0, valid.size() / 2), fallback, true},
        {"a missing key", "{\"v\": 1, \"collections\": []}", fallback, true},
        {"a texture entry of the wrong type", "{\"v\": 1, \"collections\": [], \"textures\": [3]}", fallback, true},
        {"JSON null", "null", fallback, true},
        {"no file", std::nullopt, fallback, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this, a copy kept by an earlier case would pass for one made by this case.
        std::filesystem::remove_all(BrushManager::damagedDir());
        std::filesystem::remove(BrushManager::libraryFile());
        if (c.text) writeAll(BrushManager::libraryFile(), *c.text);
        // The same manager loads again for each case, so every load has to replace what the one
        // before left in memory.
        brushes().load();
        EXPECT_EQ(brushes().brushLibrary(), c.expected);
        // A copy is kept only when there was a file that could not be used. With no file, the
        // fallback leaves nothing in Damaged.
        EXPECT_EQ(std::filesystem::exists(BrushManager::damagedDir() / "Library" / "brushLibrary"), c.keptAside);
        if (c.text) {
            EXPECT_EQ(readAll(BrushManager::libraryFile()), *c.text);  // not rewritten by loading
        }
    }
}

TEST_F(BrushLibraryStore, SavingAndLoadingGiveTheSameLibrary) {
    installQuietly();
    brushes().load();
    // Changes the order of one list and the length of the other, so a load that returned the
    // defaults would not match.
    brushes().sharedLibrary()->brushLibrary.update([](BrushLibrary& library) {
        std::reverse(library.collections.begin(), library.collections.end());
        library.textures.pop_back();
    });
    const BrushLibrary edited = brushes().brushLibrary();
    ASSERT_TRUE(brushes().save());

    // A second manager with its own SharedLibrary has nothing in memory from the first, so what it
    // holds comes from the file.
    BrushManager other(std::make_shared<SharedLibrary>());
    other.load();
    // The removed default texture stays away: loading a readable library does not add missing
    // defaults, which the install does.
    EXPECT_EQ(other.brushLibrary(), edited);
    const std::string text = readAll(BrushManager::libraryFile());
    // The first 21 characters fix the compact form and the order of the keys, with the version
    // ahead of the collections.
    EXPECT_EQ(text.substr(0, 21), "{\"v\":1,\"collections\":");
}

TEST_F(BrushLibraryStore, TheManagerNamesTheFileOfEveryBrushResource) {
    installQuietly();
    brushes().load();
    // Has to be an id in the loaded library's texture list, since only listed textures get a path.
    // This is why load comes first.
    const GUID listed("pemlark.brush_texture.shape.round");
    const TextureHandle listedTexture(listed, Int2{256, 256}, TexturePixelFormat::bgra8, true);
    const TextureHandle otherTexture(GUID("NOT-A-BRUSH-TEXTURE"), Int2{4, 4}, TexturePixelFormat::bgra8, false);
    // The two thumbnail handles take their ids in opposite order. Both files are named after the
    // brush or texture, B1.png and T1.png, and not after THUMB.
    const BrushThumbnailHandle brushThumbnail(GUID("B1"), GUID("THUMB"));
    const BrushTextureThumbnailHandle textureThumbnail(GUID("THUMB"), GUID("T1"));
    const ClipThumbnailHandle clipThumbnail(GUID("C"), GUID("P"), GUID("THUMB"), std::nullopt);
    using Path = std::optional<std::filesystem::path>;
    struct Case {
        const char* label;
        // A reference keeps the handle's derived type, so the handles are named variables declared
        // before the table.
        const ResourceHandle& handle;
        Path read;
        Path write;
    };
    const BrushCollectionHandle collection(GUID("C1"));
    const BrushSettingsHandle brush(GUID("B1"));
    const BrushSettingsHandle escaping(GUID("../../x"));
    const BrushCollectionHandle escapingCollection(GUID("a/../../x"));
    // With ".png" added this would be an ordinary file name, "...png". It is still refused,
    // because the id itself is checked.
    const BrushThumbnailHandle escapingThumbnail(GUID(".."), GUID("THUMB"));
    // No path means the manager does not name a file for the handle. Listed textures have a path
    // for reading and none for writing, so a save cannot overwrite them.
    const Case cases[] = {
        {"collection", collection, BrushManager::collectionsDir() / "C1", BrushManager::collectionsDir() / "C1"},
        {"brush", brush, BrushManager::brushesDir() / "B1", BrushManager::brushesDir() / "B1"},
        {"brush thumbnail", brushThumbnail, BrushManager::brushThumbnailsDir() / "B1.png",
         BrushManager::brushThumbnailsDir() / "B1.png"},
        {"brush-texture thumbnail", textureThumbnail, BrushManager::brushTextureThumbnailsDir() / "T1.png",
         BrushManager::brushTextureThumbnailsDir() / "T1.png"},
        {"listed texture", listedTexture, BrushManager::texturesDir() / (listed.text() + ".png"), std::nullopt},
        {"unlisted texture", otherTexture, std::nullopt, std::nullopt},
        {"another kind's thumbnail", clipThumbnail, std::nullopt, std::nullopt},
        {"brush id leaving its folder", escaping, std::nullopt, std::nullopt},
        {"collection id with a separator", escapingCollection, std::nullopt, std::nullopt},
        {"thumbnail of the brush \"..\"", escapingThumbnail, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(brushes().persistentReadPathForResource(c.handle), c.read);
        EXPECT_EQ(brushes().persistentWritePathForResource(c.handle), c.write);
    }
    // Through the resource manager: the project manager answers first and knows none of these.
    EXPECT_EQ(resources().persistentWritePath(brush), BrushManager::brushesDir() / "B1");
    EXPECT_EQ(resources().persistentReadPath(listedTexture), BrushManager::texturesDir() / (listed.text() + ".png"));
}

TEST_F(BrushLibraryStore, ResettingABrushRestoresItsStoredSettingsAndDualBrush) {
    launch();
    const auto brush = this->brush(PENCIL);
    ASSERT_TRUE(brush);
    BrushSettings stored = brush->settingsValue();
    BrushSettings dual = stored;
    dual.name = "dual";
    dual.spacing = 0.4f;
    // The reset state has a dual brush and the loaded brush has none, so the one found after the
    // reset can only come from the stored copy.
    const BrushSettingsContainer resetState(brush->id(), stored, dual);
    // Replaces the reset copy that the launch installed for the pencil.
    ASSERT_TRUE(BrushManager::storeResetState(resetState));

    BrushSettings edited = stored;
    edited.name = "Edited";
    edited.flow = 0.25f;
    brush->settings()->set(edited);
    ASSERT_FALSE(brush->hasDualBrushSettings());
    const Date before = brush->lastModifiedDate();

    brushes().resetBrush(brush->id(), resources());
    // The pointer was taken before the reset, so this also shows that the loaded brush is changed
    // in place and not exchanged for a new object.
    EXPECT_EQ(brush->settingsValue(), stored);
    EXPECT_EQ(brush->dualBrushSettingsValue(), std::optional<BrushSettings>(dual));
    // The date has to move on.
    EXPECT_GT(brush->lastModifiedDate(), before);

    // The reset reaches the file at the next save of resources.
    saveResources();
    auto onDisk = BrushSettingsContainer::fromJson(*Serialization::readJsonFile(BrushManager::brushesDir() / PENCIL));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ((*onDisk)->dualBrushSettingsValue(), std::optional<BrushSettings>(dual));
}

TEST_F(BrushLibraryStore, ResettingWithoutAUsableResetCopyChangesNothing) {
    launch();
    const auto brush = this->brush(PENCIL);
    ASSERT_TRUE(brush);
    BrushSettings edited = brush->settingsValue();
    edited.name = "Edited";
    brush->settings()->set(edited);
    // Taken after the edit, so any later change of the date would come from a reset.
    const Date modified = brush->lastModifiedDate();
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"no reset copy", std::nullopt},
        {"malformed", "{\"v\": 3, \"id\""},
        {"JSON null", "null"},
        {"a newer version", "{\"v\": 4, \"id\": \"pemlark.brush.pencil\", \"name\": \"x\"}"},
    };
    for (const auto& [label, text] : cases) {
        SCOPED_TRACE(label);
        // Each case starts without a reset copy. For the first one, which has no text, it stays
        // that way.
        std::filesystem::remove(BrushManager::resetDir() / PENCIL);
        if (text) writeAll(BrushManager::resetDir() / PENCIL, *text);
        brushes().resetBrush(GUID(PENCIL), resources());
        EXPECT_EQ(brush->settingsValue(), edited);
        // The date is compared as well, so a reset that gave up after touching the brush would
        // show.
        EXPECT_EQ(brush->lastModifiedDate(), modified);
    }
    // An id that is no plain file name never reaches the file system.
    writeAll(BrushManager::resetDir().parent_path().parent_path() / "outside", "{}");
    // Joined to the reset folder, this id would lead to the file just written two levels up.
    brushes().resetBrush(GUID("../../outside"), resources());
    EXPECT_FALSE(brushes().brushExists(BrushSettingsHandle(GUID("../../outside")), resources()));
    const BrushSettingsContainer escaping(GUID("../escaping"), edited, std::nullopt);
    // The id would lead to "escaping" beside the reset folder, which is where the next line looks.
    // Storing has to report failure and create nothing.
    EXPECT_FALSE(BrushManager::storeResetState(escaping));
    EXPECT_FALSE(std::filesystem::exists(BrushManager::resetDir().parent_path() / "escaping"));
}

}  // namespace
}  // namespace pemlark::brushlibrarytest
