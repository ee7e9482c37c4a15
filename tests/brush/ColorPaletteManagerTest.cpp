/*
 * Drives the palette manager against real files and checks both the library in memory and what
 * ends up on disk. A test lays down the files it needs, runs the bundle copy, calls load, and then
 * reads the list, the captured palettes and the error log. The copy comes before load wherever a
 * test loads, because the bundled palettes are expected in the result. Where saving matters, the
 * library file and the palette files are written by separate calls, and the bytes are read after
 * both have finished.
 */
#include "tests/testkit/EngineTestSupport.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"
#include "tests/testkit/Files.hpp"

#include "engine/brush/BrushLibrary.hpp"
#include "engine/brush/ColorPaletteManager.hpp"
#include "engine/brush/DeleteConfirmationPresenter.hpp"
#include "engine/core/ColorPalette.hpp"
#include "engine/core/ThumbnailHandles.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace pemlark::test {
namespace {

using Manager = ColorPaletteManager;

// Creates the parent directories first, so a test can place a file before the manager has made its
// own folders. A file already at the path is truncated and replaced.
void writePaletteText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    // Binary mode keeps the text byte for byte, which the later comparisons rely on. The temporary
    // stream closes at the end of the statement, so the next line can already read the complete
    // file.
    std::ofstream(file, std::ios::binary) << text;
}

// Joins the id into the name unchecked: "X" gives X.palette inside the palettes folder. Tests with
// ids that are no plain file name must not write through it.
std::filesystem::path paletteFile(const std::string& id) { return Manager::palettesDir() / (id + ".palette"); }

// Reads the order of the library list, not which palettes are loaded. The tests compare it as a
// vector, so a changed order fails just like a missing id.
std::vector<std::string> listedIds(const Manager& manager) {
    std::vector<std::string> ids;
    for (const ColorPaletteHandle& p : manager.colorPaletteLibrary().palettes) ids.push_back(p.id().text());
    return ids;
}

// The order counts: it is the order expected when no readable library file gives another. The
// recent colours palette is not part of the list, although it can be captured by its id.
const std::vector<std::string> BUNDLE = {"pemlark.palette.autumn", "pemlark.palette.spring",
                                         "pemlark.palette.grayscale", "pemlark.palette.gradients"};

// Builds a version 1 palette with a single opaque red colour. The id and name are pasted in
// unescaped, so a quote or backslash in them would give broken JSON.
std::string paletteText(const std::string& id, const std::string& name) {
    return R"({"v": 1, "id": ")" + id + R"(", "name": ")" + name +
           R"(", "capacity": 30, "colors": [{"rgba": {"r": 1, "g": 0, "b": 0, "a": 1}, "gradient": null}]})";
}

// python3 reads the file and runs the checks on d.
void expectPython(const std::filesystem::path& file, const std::string& checks) {
    // The checks sit inside double quotes for the shell, so Python strings in them must use single
    // quotes. The path is passed as argv[1] in single quotes of its own.
    const std::string command = "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); " + checks + "\" '" +
                                file.string() + "'";
    // A failed assert makes Python exit with a non-zero status, as does a file that is missing or
    // no JSON, so one comparison with 0 covers these cases.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

struct ColorPaletteManagerTest : EngineFixture {
    Manager& manager() { return *engine->colorPaletteManager(); }
    ResourceManager& resources() { return *engine->resourceManager(); }
    // The cast gives null when the captured resource is not a ColorPalette, so tests assert on the
    // result where the presence of the palette is itself in question.
    std::shared_ptr<ColorPalette> palette(const std::string& id) {
        return std::dynamic_pointer_cast<ColorPalette>(resources().getCapturedResource(GUID(id)));
    }
    // Keeps what loading prints out of the test output. The capture has to be ended here, since
    // GoogleTest allows one stdout capture at a time and a test may start another. The error log
    // is read separately through errorLog.
    void load() {
        ::testing::internal::CaptureStdout();
        manager().load(resources());
        (void)::testing::internal::GetCapturedStdout();
    }
    // Saves the library first and then the palettes, whose save tasks must be waited for before a
    // test reads the files. A failed ASSERT leaves this helper but not the calling test.
    void saveAll() {
        ASSERT_TRUE(manager().save());
        resources().saveLoadedResources();
        resources().waitForAllResourceSaveTasks();
    }
    // Returns the entries by value, so each call shows the log as it is at that moment.
    std::vector<std::string> errorLog() { return engine->errorOutputBuffer().value(); }
    void expectKeptAside(const std::string& library, const std::string& spring);
};

TEST_F(ColorPaletteManagerTest, FirstLaunchListsTheBundleAndWritesPlainFiles) {
    Manager::copyDefaultColorPaletteResourcesToDisk();
    load();
    EXPECT_EQ(listedIds(manager()), BUNDLE);
    EXPECT_EQ(manager().colorPaletteLibrary().currentPalette.id(), GUID("pemlark.palette.autumn"));
    ASSERT_TRUE(palette("pemlark.palette.autumn"));
    EXPECT_EQ(palette("pemlark.palette.autumn")->name(), "Autumn");
    // The recent colours have no file yet: the placeholder stands in and becomes its file.
    const auto recent = palette(std::string(Manager::RECENT_COLORS_ID));
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->capacity(), 30);
    // Puts opaque blue at the front, which is the entry the check on colors[0] looks for after the
    // save.
    recent->insertAtFront(ColorPaletteColor(RGBAColor(0, 0, 1, 1)));
    saveAll();

    // json.load keeps the keys in file order, so comparing list(d) pins the order in which the
    // fields are written as well as their names.
    expectPython(Manager::libraryFile(),
                 "assert list(d)==['v','palettes','currentPalette'], d; assert d['v']==1; "
                 "assert d['palettes']==" + std::string("['pemlark.palette.autumn','pemlark.palette.spring',"
                                                        "'pemlark.palette.grayscale','pemlark.palette.gradients']") +
                     "; assert d['currentPalette']=='pemlark.palette.autumn'");
    expectPython(paletteFile(std::string(Manager::RECENT_COLORS_ID)),
                 "assert list(d)==['v','id','name','capacity','colors']; assert d['capacity']==30; "
                 "assert d['colors'][0]=={'rgba':{'r':0.0,'g':0.0,'b':1.0,'a':1.0},'gradient':None}, d; "
                 "assert 'hex' not in json.dumps(d)");
}

TEST_F(ColorPaletteManagerTest, UserOrderComesFirstAndBundlePalettesReturn) {
    Manager::copyDefaultColorPaletteResourcesToDisk();
    writePaletteText(paletteFile("X"), paletteText("X", "Mine"));
    // The file names X and spring. The expected list keeps these two in front and appends the
    // bundle palettes it lacks in bundle order: autumn, grayscale, gradients. Spring is not listed
    // a second time.
    writePaletteText(Manager::libraryFile(),
                     R"({"v": 1, "palettes": ["X", "pemlark.palette.spring"], "currentPalette": "X"})");
    load();
    EXPECT_EQ(listedIds(manager()), (std::vector<std::string>{"X", "pemlark.palette.spring", "pemlark.palette.autumn",
                                                              "pemlark.palette.grayscale", "pemlark.palette.gradients"}));
    EXPECT_EQ(manager().colorPaletteLibrary().currentPalette.id(), GUID("X"));
    EXPECT_EQ(palette("X")->name(), "Mine");
    EXPECT_TRUE(manager().canBeDeleted(ColorPaletteHandle(GUID("X"))));
    for (const std::string& id : BUNDLE) EXPECT_FALSE(manager().canBeDeleted(ColorPaletteHandle(GUID(id)))) << id;
    // Bundle palettes absent from the user's list are filled in quietly; that is no error.
    EXPECT_TRUE(errorLog().empty());
}

// A damaged library file and a damaged palette file: both kept aside byte for byte and logged, the
// empty library and the placeholder standing in, new files written in their places.
void ColorPaletteManagerTest::expectKeptAside(const std::string& library, const std::string& spring) {
    Manager::copyDefaultColorPaletteResourcesToDisk();
    writePaletteText(Manager::libraryFile(), library);
    // Replaces the good spring file that the copy has just provided, so load meets the damaged
    // one.
    writePaletteText(paletteFile("pemlark.palette.spring"), spring);
    load();
    // Nothing from the damaged library is used, so the list is the plain bundle in its own order.
    EXPECT_EQ(listedIds(manager()), BUNDLE);
    // The placeholder takes the id of the damaged palette, so spring stays in the list and can
    // still be looked up.
    EXPECT_EQ(palette("pemlark.palette.spring")->name(), "Corrupted Palette");
    // The save writes the placeholder to spring's own path. The damaged bytes survive because load
    // has moved them away before this point.
    saveAll();
    std::filesystem::path libraryAside = Manager::libraryFile();
    // Operator += appends to the file name without a separator, so the aside file lies next to the
    // original and keeps its full name in front of the suffix.
    libraryAside += ".unreadable";
    std::filesystem::path paletteAside = paletteFile("pemlark.palette.spring");
    paletteAside += ".unreadable";
    const std::filesystem::path original = engineTestRoot() / "original.palette";
    // Writes the same bytes to a third file, so cmp can compare two files on disk; it exits with 0
    // when they are identical.
    writePaletteText(original, spring);
    EXPECT_EQ(std::system(("cmp -s '" + original.string() + "' '" + paletteAside.string() + "'").c_str()), 0);
    EXPECT_EQ(testkit::fileBytes(libraryAside), library);
    // Stops here on any other count, because the next lines index the log. The library's entry
    // comes first and the palette's second, in the order in which they are loaded.
    ASSERT_EQ(errorLog().size(), 2u);
    EXPECT_NE(errorLog()[0].find(libraryAside.string()), std::string::npos) << errorLog()[0];
    EXPECT_NE(errorLog()[1].find(paletteAside.string()), std::string::npos) << errorLog()[1];
    expectPython(paletteFile("pemlark.palette.spring"), "assert d['name']=='Corrupted Palette' and d['colors']==[]");
    expectPython(Manager::libraryFile(), "assert len(d['palettes'])==4");
}

TEST_F(ColorPaletteManagerTest, CutShortFilesAreKeptAsideBeforeAnySave) {
    // Both texts end in the middle of a string, so neither parses as JSON.
    expectKeptAside(R"({"v": 1, "palettes": ["pemlark.pal)", R"({"v": 1, "id": "pemlark.palette.sp)");
}

TEST_F(ColorPaletteManagerTest, NewerFilesAreKeptAsideBeforeAnySave) {
    // Both texts are well-formed JSON, but their version is 2. They also carry fields the version
    // 1 files checked above do not have, which rewriting them in that form would drop.
    expectKeptAside(R"({"v": 2, "palettes": [], "currentPalette": "x", "more": 1})",
                    R"({"v": 2, "id": "pemlark.palette.spring", "name": "S", "capacity": 9, "colors": [], "layers": []})");
}

TEST_F(ColorPaletteManagerTest, AFileThatCannotBeMovedAsideIsNotSavedOver) {
    Manager::copyDefaultColorPaletteResourcesToDisk();
    const std::string library = R"({"v": 2})";
    const std::string spring = R"({"v": 2})";
    writePaletteText(Manager::libraryFile(), library);
    writePaletteText(paletteFile("pemlark.palette.spring"), spring);
    {
        // The fault lasts for the load alone. The save further down runs after the block has
        // ended, so its refusal has to come from what load remembered about the file and not from
        // a disk error at that moment.
        testkit::FaultyFileSystem readOnly(testkit::FaultyFileSystem::failingUnder(Manager::rootDir(), EROFS));
        load();
    }
    EXPECT_EQ(listedIds(manager()), BUNDLE);
    ::testing::internal::CaptureStdout();
    const Status saved = manager().save();
    // An EXPECT, so the test goes on and reaches the line that ends the stdout capture even if
    // this fails.
    EXPECT_FALSE(saved);
    // The save only returns its refusal; its caller keeps it in the error log, as a project save does.
    if (!saved) {
        EXPECT_EQ(saved.error().code, ErrorCode::io);
        EXPECT_NE(saved.error().message.find(Manager::libraryFile().string()), std::string::npos);
        engine->logError(saved.error());
    }
    // The spring placeholder is loaded too, and saving the resources must pass over it just as the
    // library save did.
    resources().saveLoadedResources();
    resources().waitForAllResourceSaveTasks();
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_EQ(testkit::fileBytes(Manager::libraryFile()), library);
    EXPECT_EQ(testkit::fileBytes(paletteFile("pemlark.palette.spring")), spring);
    EXPECT_GE(errorLog().size(), 3u);  // two kept files, one refused save
}

TEST_F(ColorPaletteManagerTest, IdsThatNameNoPlainFileLoadNothing) {
    Manager::copyDefaultColorPaletteResourcesToDisk();
    // Here "ok" is the last entry of the file, yet it is expected first, because the entries
    // before it are dropped. With the four bundle palettes appended, the list has 1 + 4 = 5
    // entries.
    writePaletteText(Manager::libraryFile(),
                     R"({"v": 1, "palettes": ["../x", "a/b", "p#-idx-#3", "", "ok"], "currentPalette": "ok"})");
    writePaletteText(paletteFile("ok"), paletteText("ok", "Ok"));
    load();
    EXPECT_EQ(listedIds(manager()).front(), "ok");
    EXPECT_EQ(listedIds(manager()).size(), 1 + BUNDLE.size());
    for (const char* id : {"../x", "a/b", "p#-idx-#3"}) {
        SCOPED_TRACE(id);
        // Without a path there is nothing to read or write, so an id such as "../x" cannot reach a
        // file outside the palettes folder.
        EXPECT_EQ(manager().persistentReadPathForResource(ColorPaletteHandle(GUID(id))), std::nullopt);
        EXPECT_EQ(manager().persistentWritePathForResource(ColorPaletteHandle(GUID(id))), std::nullopt);
        EXPECT_FALSE(resources().isResourceLoaded(ColorPaletteHandle(GUID(id))));
    }
    // The counterpart to the loop: the same kind of handle with a plain id does get a path.
    EXPECT_EQ(manager().persistentReadPathForResource(ColorPaletteHandle(GUID("ok"))), paletteFile("ok"));
    // This handle contains the id "ok" as well, but it is of another kind, and the palette manager
    // gives paths for its own kind of handle.
    EXPECT_EQ(manager().persistentReadPathForResource(LayerThumbnailHandle(GUID("p"), GUID("c"), GUID("l"), GUID("ok"))),
              std::nullopt);
}

TEST_F(ColorPaletteManagerTest, ImportedPalettesGetAFreshIdWhenTheirsIsTakenOrUnsafe) {
    Manager::copyDefaultColorPaletteResourcesToDisk();
    load();
    // The order matters, since the cases share one manager. The first "mine" keeps its id and
    // thereby makes it taken for the second.
    const struct {
        const char* id;
        bool kept;
    } cases[] = {
        {"mine", true}, {"mine", false}, {"pemlark.palette.autumn", false}, {"pemlark.palette.recent_colors", false},
        {"../escape", false}, {"a/b", false}, {"q#-idx-#1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Capacity 12 differs from the 30 of the recent colours, so the checks on capacity can
        // tell the imported palette from one that was there before.
        auto imported = std::make_shared<ColorPalette>(GUID(c.id), "Imported", std::vector<ColorPaletteColor>{}, 12);
        const ColorPaletteHandle handle = manager().addUncapturedPalette(imported, resources());
        EXPECT_EQ(handle.id() == GUID(c.id), c.kept);
        EXPECT_TRUE(Manager::isStorableId(handle.id()));
        // An import goes to the front of the list and becomes the current palette, whether or not
        // it kept its id.
        EXPECT_EQ(listedIds(manager()).front(), handle.id().text());
        EXPECT_EQ(manager().colorPaletteLibrary().currentPalette, handle);
        ASSERT_TRUE(palette(handle.id().text()));
        EXPECT_EQ(palette(handle.id().text())->capacity(), 12);
    }
    EXPECT_EQ(palette(std::string(Manager::RECENT_COLORS_ID))->capacity(), 30);  // untouched
}

TEST_F(ColorPaletteManagerTest, CurrentPaletteAndDeletion) {
    Manager::copyDefaultColorPaletteResourcesToDisk();
    load();
    // A reference into the library the manager itself uses, so the assignments below set up states
    // that the manager sees at once.
    ColorPaletteLibrary& library = manager().sharedLibrary()->colorPaletteLibrary;
    const ColorPaletteHandle a(GUID("A")), b(GUID("B")), c(GUID("C")), gone(GUID("gone"));
    // Each palette is added at the front, so adding C, B, A leaves them as A, B, C. All three are
    // real resources, unlike "gone", which is just a handle.
    for (const auto& h : {c, b, a})
        (void)manager().addUncapturedPalette(std::make_shared<ColorPalette>(h.id(), h.id().text(),
                                                                           std::vector<ColorPaletteColor>{}, 30),
                                             resources());
    // Drops the bundle palettes from the list, so the deletions below can empty it.
    library.palettes = {a, b, c};

    library.currentPalette = b;
    manager().ensureCurrentPaletteExists(resources());
    EXPECT_EQ(library.currentPalette, b);
    // A current palette that is not in the list is replaced by the first one listed, here A.
    library.currentPalette = gone;
    manager().ensureCurrentPaletteExists(resources());
    EXPECT_EQ(library.currentPalette, a);

    library.currentPalette = b;
    // Saving first gives B a file on disk; without it the check that the file stays after deletion
    // would have nothing to look at.
    saveAll();
    manager().deletePalette(b, resources());
    EXPECT_EQ(library.palettes, (std::vector<ColorPaletteHandle>{a, c}));
    // The deleted palette was the current one, so the choice falls to the first of those left, A,
    // and not to its neighbour C.
    EXPECT_EQ(library.currentPalette, a);
    EXPECT_TRUE(std::filesystem::exists(paletteFile("B")));  // the file stays

    // After C the list holds A alone, and after A it would be empty. The manager then adds a new
    // palette, so there is still one to be current.
    manager().deletePalette(c, resources());
    manager().deletePalette(a, resources());
    ASSERT_EQ(library.palettes.size(), 1u);
    EXPECT_EQ(library.currentPalette, library.palettes.front());
    EXPECT_EQ(palette(library.currentPalette.id().text())->name(), "New Palette");

    // Empties the list behind the manager's back, to show that ensureCurrentPaletteExists creates
    // a palette too and not just deletePalette.
    library.palettes.clear();
    manager().ensureCurrentPaletteExists(resources());
    ASSERT_EQ(library.palettes.size(), 1u);
    EXPECT_EQ(library.currentPalette, library.palettes.front());
}

// Stands in for the warning dialog. It keeps the callback instead of running it, so the test
// decides when the user confirms.
class RecordingPresenter final : public DeleteConfirmationPresenter {
public:
    void presentDeleteWarning(std::string itemText, std::string elementName, std::function<void()> onConfirm) override {
        item = std::move(itemText);
        element = std::move(elementName);
        confirm = std::move(onConfirm);
    }
    std::string item, element;
    std::function<void()> confirm;
};

TEST_F(ColorPaletteManagerTest, DeletionWaitsForTheConfirmation) {
    Manager::copyDefaultColorPaletteResourcesToDisk();
    load();
    const ColorPaletteHandle mine = manager().addPalette(resources());
    palette(mine.id().text())->setName("Mine");
    RecordingPresenter presenter;
    int completions = 0;
    // The lambda counts through a reference to a local, which is fine here because the
    // confirmation runs before the test returns.
    manager().deletePaletteWithUserWarning(engine->resourceManager(), mine, presenter, [&] { ++completions; });
    EXPECT_EQ(presenter.element, "Mine");
    EXPECT_NE(presenter.item.find("Mine"), std::string::npos);
    // Asking for the deletion has changed nothing yet; the palette goes when the stored callback
    // runs on the next line.
    EXPECT_TRUE(manager().colorPaletteLibrary().contains(mine));
    presenter.confirm();
    EXPECT_FALSE(manager().colorPaletteLibrary().contains(mine));
    EXPECT_EQ(completions, 1);
}

TEST_F(ColorPaletteManagerTest, TheLaunchCopyNeverReplacesAUsersFile) {
    const std::string edited = paletteText("pemlark.palette.autumn", "My Autumn");
    writePaletteText(paletteFile("pemlark.palette.autumn"), edited);
    // This text is not a palette at all. The copy leaves it alone just the same, so a damaged file
    // is still there for load to keep aside.
    writePaletteText(paletteFile("pemlark.palette.spring"), "damaged");
    Manager::copyDefaultColorPaletteResourcesToDisk();
    EXPECT_EQ(testkit::fileBytes(paletteFile("pemlark.palette.autumn")), edited);
    EXPECT_EQ(testkit::fileBytes(paletteFile("pemlark.palette.spring")), "damaged");
    // Grayscale had no file, so the copy supplies it: existing files do not stop the others from
    // being copied.
    EXPECT_TRUE(std::filesystem::exists(paletteFile("pemlark.palette.grayscale")));
    EXPECT_FALSE(std::filesystem::exists(Manager::libraryFile()));  // read from the bundle instead
}

}  // namespace
}  // namespace pemlark::test
