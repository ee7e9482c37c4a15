// The library browser's model: the modes and their items, folders, names, the search and the
// order, on a real projects library.
#include "engine/core/ProjectConfig.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/ui/library/AssetLibrary.hpp"
#include "platform/foundation/TextCompare.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <algorithm>
#include <random>

namespace pemlark {
namespace {

using Sort = Preferences::LibrarySortOption;

// The member last carries each result into the next rebuild, so a test that calls rebuild twice
// also checks how an old list is updated. A test that needs a blank start resets last or calls
// rebuildLibrary with {}.
class AssetLibraryTest : public librarytest::LibraryFixture {
protected:
    // Projects listed without dates all get the same two, 100 and 50, so a date order can't tell
    // them apart.
    GUID listProject(const std::string& name, Date lastOpened = Date(100), Date created = Date(50)) {
        return librarytest::listInMemoryProject(library(), name, lastOpened, created);
    }
    AssetLibrary rebuild(LibraryMode mode = LibraryMode::project, std::string search = {}) {
        LibraryInputs in;
        in.engine = engine;
        in.mode = mode;
        in.searchString = std::move(search);
        last = rebuildLibrary(last, in);
        return last;
    }
    // Every entry must have a name in the map, since at() throws on a missing id. A damaged
    // project passes because its name is there and empty.
    std::vector<std::string> shownNames(const AssetLibrary& l) const {
        std::vector<std::string> out;
        for (const AssetEntry& e : l.assets) out.push_back(l.names.at(e.id()));
        return out;
    }
    AssetLibrary last;
};

TEST(LibraryModes, TheModeFollowsTheProjectThenTheSelectionType) {
    struct Case {
        LibraryMode current;
        bool project, delegate;
        std::optional<int64_t> type;
        LibraryMode expected;
    };
    using M = LibraryMode;
    // With a project the one row gives clip. Without one, -2, -3 and -4 each pick their own mode
    // and the other types, or none, give project. Without a delegate the current mode stays:
    // marker with -1 remains marker, while effects with -1 and a delegate turns into project.
    for (const Case& c : {Case{M::project, true, true, -1, M::clip}, Case{M::project, false, true, -2, M::brushTexture},
                          Case{M::project, false, true, -3, M::marker}, Case{M::project, false, true, -4, M::effects},
                          Case{M::effects, false, true, -1, M::project}, Case{M::project, false, true, 9, M::project},
                          Case{M::project, false, true, -5, M::project}, Case{M::project, false, true, std::nullopt, M::project},
                          Case{M::marker, false, false, -1, M::marker}, Case{M::project, false, true, 7, M::project}}) {
        // 99 stands for "no type" in the trace, and no row uses it as a real type.
        SCOPED_TRACE(testing::Message() << int(c.current) << c.project << c.delegate << c.type.value_or(99));
        EXPECT_EQ(updatedLibraryMode(c.current, c.project, c.delegate, c.type), c.expected);
    }
}

TEST(LibraryText, TheFileListOrderAndTheCaseBlindSearch) {
    // Runs of digits compare as numbers: 2 comes before 10, though by characters "1" would come
    // before "2".
    EXPECT_LT(localizedStandardCompare("Take 2", "Take 10"), 0);
    EXPECT_GT(localizedStandardCompare("take 10", "Take 9"), 0);
    EXPECT_EQ(localizedStandardCompare("Film", "film"), 0) << "letter case is ignored";
    EXPECT_LT(localizedStandardCompare("apple", "Banana"), 0);
    EXPECT_NE(localizedStandardCompare("cote", "côte"), 0) << "accents count";
    EXPECT_TRUE(localizedCaseInsensitiveContains("My FILM Project", "film p"));
    // This match needs ß to fold to "ss". Lowering one character at a time would leave seven
    // letters against six.
    EXPECT_TRUE(localizedCaseInsensitiveContains("STRASSE", "straße"));
    EXPECT_TRUE(localizedCaseInsensitiveContains("Café", "CAFÉ"));
    EXPECT_FALSE(localizedCaseInsensitiveContains("Café", "cafe")) << "an accented letter is not its plain form";
    EXPECT_TRUE(localizedCaseInsensitiveContains("anything", ""));
    // These two bytes can't occur in UTF-8, so the call has to answer false and not throw.
    EXPECT_FALSE(localizedCaseInsensitiveContains("\xff\xfe", "a")) << "ill-formed text is no failure";
}

TEST_F(AssetLibraryTest, ProjectsSortByNameWithNumbersAsValuesAndAlikeNamesByTheirIds) {
    engine->preferences()->setLibrarySortOption(Sort::nameAscending);
    listProject("Take 10");
    listProject("take 2");
    // Two projects with one name can only be told apart by their ids.
    const GUID a = listProject("Same"), b = listProject("Same");
    listProject("Ärger");
    const AssetLibrary l = rebuild();
    // "Ärger" stands with the A names. By code points it would come after "Take".
    EXPECT_EQ(shownNames(l), (std::vector<std::string>{"Ärger", "Same", "Same", "take 2", "Take 10"}));
    // Which of the two ids is smaller isn't known beforehand, so the expected first entry is
    // worked out from their text.
    const bool aFirst = a.text() < b.text();
    EXPECT_EQ(l.assets[1].id(), aFirst ? a : b);
}

TEST_F(AssetLibraryTest, DamagedProjectsComeLastByIdWhateverTheOrder) {
    listProject("Zed", Date(10));
    listProject("Alpha", Date(20));
    // The id ending in B goes in first but is expected last, so the order of insertion can't be
    // taken for the order by id.
    const GUID d1("00000000-0000-0000-0000-00000000000B"), d2("00000000-0000-0000-0000-00000000000A");
    library().corruptedProjects.update([&](auto& set) { set.insert(d1), set.insert(d2); });
    for (Sort option : {Sort::nameAscending, Sort::lastModified, Sort::createdDate, Sort::kind}) {
        SCOPED_TRACE(int(option));
        engine->preferences()->setLibrarySortOption(option);
        const AssetLibrary l = rebuild();
        // Two listed and two damaged projects. The assertion also guards the indexes 2 and 3
        // below.
        ASSERT_EQ(l.assets.size(), 4u);
        EXPECT_EQ(l.assets[2].id(), d2);
        EXPECT_EQ(l.assets[3].id(), d1);
        EXPECT_EQ(l.names.at(d1), "") << "a damaged project has no name";
    }
    engine->preferences()->setLibrarySortOption(Sort::lastModified);
    EXPECT_EQ(shownNames(rebuild()).front(), "Alpha") << "opened last, shown first";
}

TEST_F(AssetLibraryTest, FoldersNarrowTheListAndKindPutsThemFirst) {
    const GUID inside = listProject("Inside");
    listProject("Outside");
    // Declared outside the update so that the id from createFolder can be used after the lambda
    // has ended.
    GUID folder(std::string{});
    library().folders.update([&](Folders& f) {
        folder = f.createFolder("Archive");
        f.add(inside, folder);
    });
    engine->preferences()->setLibrarySortOption(Sort::kind);
    AssetLibrary l = rebuild();
    // "Inside" is missing here because a project in a folder is not listed at the top.
    EXPECT_EQ(shownNames(l), (std::vector<std::string>{"Archive", "Outside"}));
    EXPECT_TRUE(l.assets.front().isFolder());

    library().folderStack.open(folder);
    // Without this the rebuild would start from the list made at the top level.
    last = {};
    l = rebuild();
    EXPECT_EQ(shownNames(l), (std::vector<std::string>{"Inside"}));
    // The path holds while its folders exist; a removed folder sends the list back to the top.
    library().folderStack = {};
    // The stack is empty now, yet the list is still the folder's: the path comes from last, which
    // was built inside it.
    EXPECT_EQ(shownNames(rebuild()), (std::vector<std::string>{"Inside"}));
    // Removing the folder does not remove its project, which shows up at the top again.
    library().folders.update([&](Folders& f) { f.remove(folder); });
    EXPECT_EQ(shownNames(rebuild()), (std::vector<std::string>{"Inside", "Outside"}));
}

TEST_F(AssetLibraryTest, TheSearchIgnoresCaseNotAccentsAndKeepsTheOrder) {
    engine->preferences()->setLibrarySortOption(Sort::nameAscending);
    listProject("Café scene");
    listProject("CAFE");
    listProject("Walk cycle");
    EXPECT_EQ(shownNames(rebuild(LibraryMode::project, "caf")), (std::vector<std::string>{"CAFE", "Café scene"}));
    // The capital É finds the small é, but "CAFE" without the accent drops out.
    EXPECT_EQ(shownNames(rebuild(LibraryMode::project, "CAFÉ")), (std::vector<std::string>{"Café scene"}));
    // The former list held only "Café scene". Finding "Walk cycle" shows that a new search looks
    // through the whole library and not just the last result.
    EXPECT_EQ(shownNames(rebuild(LibraryMode::project, "cycle")), (std::vector<std::string>{"Walk cycle"}));
    EXPECT_TRUE(rebuild(LibraryMode::project, "nothing").assets.empty());
}

TEST_F(AssetLibraryTest, TheSortIsAStrictWeakOrderWithTheDamagedLast) {
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937 random(20261218);
    // The words differ in letter case, in accents or not at all, and the empty one gives names
    // that start with a space.
    const std::vector<std::string> words{"Take", "take", "Scene", "Äpfel", "apfel", "Scène", "A", ""};
    for (int i = 0; i < 40; ++i) {
        const std::string name = words[random() % words.size()] + " " + std::to_string(random() % 12);
        // Few dates force ties: 40 projects over 5 opening dates put at least 8 on one of them, so
        // the comparison must fall back on something else.
        listProject(name, Date(double(random() % 5)), Date(double(random() % 3)));
    }
    library().corruptedProjects.update([&](auto& set) {
        // Each GUID() has to be a new id, or the set would hold fewer than five and the total
        // below would not be reached.
        for (int i = 0; i < 5; ++i) set.insert(GUID());
    });
    library().folders.update([&](Folders& f) {
        // i % 2 names them 0, 1, 0, 1, so there are two pairs of folders with the same name.
        for (int i = 0; i < 4; ++i) f.createFolder("Folder " + std::to_string(i % 2));
    });
    LibraryInputs in;
    in.engine = engine;
    for (Sort option : {Sort::nameAscending, Sort::lastModified, Sort::createdDate, Sort::kind}) {
        SCOPED_TRACE(int(option));
        engine->preferences()->setLibrarySortOption(option);
        const AssetLibrary l = rebuildLibrary({}, in);
        const auto& e = l.assets;
        // 40 projects, 5 damaged ones and 4 folders.
        ASSERT_EQ(e.size(), 49u);
        // The comparison gets the same list and inputs that the rebuild produced and used, since
        // sortsBefore takes both along with the two entries.
        const auto before = [&](size_t x, size_t y) { return sortsBefore(e[x], e[y], option, l, in); };
        for (size_t x = 0; x < e.size(); ++x) {
            EXPECT_FALSE(before(x, x)) << "irreflexive";
            for (size_t y = 0; y < e.size(); ++y) {
                if (x == y) continue;
                // Exactly one of the two directions must hold. This is stricter than a weak order,
                // which would allow ties, and it makes the list the same however the sort moves
                // equal entries.
                EXPECT_NE(before(x, y), before(y, x)) << "distinct entries never tie";
                // Every seventh entry as the third one keeps the loop at 49 * 48 * 7 = 16464
                // triples for each sort option, in place of over 115000.
                for (size_t z = 0; z < e.size(); z += 7)
                    if (before(x, y) && before(y, z)) EXPECT_TRUE(before(x, z)) << "transitive";
            }
            if (x + 1 < e.size()) EXPECT_TRUE(before(x, x + 1)) << "the list is in that order";
        }
        // The last five places, 49 - 5 = 44 up to 48, hold the damaged projects under each option.
        for (size_t x = 44; x < 49; ++x) EXPECT_TRUE(library().corruptedProjects.value().contains(e[x].id()));
    }
}

TEST_F(AssetLibraryTest, EffectsFollowTheTargetKindsInGroupsThatVanishWhileSearching) {
    LibraryInputs in;
    in.engine = engine;
    in.mode = LibraryMode::effects;
    // A "+" marks a group heading, so one comparison checks the headings, the effects and their
    // order.
    const auto ids = [](const AssetLibrary& l) {
        std::vector<std::string> out;
        for (const AssetEntry& e : l.assets) out.push_back((e.isFolder() ? "+" : "") + e.id().text());
        return out;
    };
    in.effectTargetLayerTypes = std::unordered_set<LayerType>{LayerType::camera};
    EXPECT_EQ(ids(rebuildLibrary({}, in)), (std::vector<std::string>{"+effect.group.property_modifiers", "layer.noise",
                                                                      "layer.orient_along_motion_path", "layer.spin"}));
    in.effectTargetLayerTypes = std::unordered_set<LayerType>{LayerType::pixel, LayerType::audioClip};
    EXPECT_EQ(ids(rebuildLibrary({}, in)),
              (std::vector<std::string>{"+effect.group.property_modifiers", "layer.noise"}));
    // When no effect fits the target, its heading goes too and the list is empty.
    in.effectTargetLayerTypes = std::unordered_set<LayerType>{LayerType::gaussianBlurEffect};
    EXPECT_TRUE(rebuildLibrary({}, in).assets.empty());
    // No target kinds at all is not the same as an empty set of them: it gives the long list of 20
    // entries, against 4 for the camera.
    in.effectTargetLayerTypes.reset();
    const AssetLibrary all = rebuildLibrary({}, in);
    EXPECT_EQ(all.assets.size(), 4u + 16u);
    EXPECT_EQ(all.names.at(GUID(std::string("layer.gaussian"))), localized("layer.gaussian"));
    // The search text is the localized name, as the search works on shown names and not on ids.
    in.searchString = localized("layer.gaussian");
    const AssetLibrary searched = rebuildLibrary({}, in);
    EXPECT_EQ(ids(searched), (std::vector<std::string>{"layer.gaussian"})) << "no group headings while searching";
}

TEST_F(AssetLibraryTest, AProjectsClipTabListsNoSceneAndNothingDeleted) {
    const std::shared_ptr<Project> project = library().createProject(
        ProjectConfig{"Clips", {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt,
        true, services());
    // The lines below dereference the project, so the test has to stop here if it was not made.
    ASSERT_TRUE(project);
    library().openProject(project, services());
    const auto resources = std::dynamic_pointer_cast<ProjectResources>(project->resources());
    std::vector<GUID> made;
    // "Walk 10" is made before "Walk 2", so the expected order can only come from the sort.
    for (const char* name : {"Walk 10", "Walk 2", "Gone"}) {
        const auto clip = clips().createAnimationClip(GUID(), std::string(name), 12, {64, 48}, false, false);
        ASSERT_TRUE(clip);
        // The clip manager makes the clip, and the handle added here is what puts it among this
        // project's resources.
        resources->add(AnimationClipHandle{clip->id()});
        made.push_back(clip->id());
    }
    // "Gone" is still among the resources, only marked, so the list has to check the mark.
    resources->markAsDeleted(AnimationClipHandle{made[2]});
    engine->preferences()->setLibraryTab(Preferences::LibraryTab::animationClips);
    engine->preferences()->setLibrarySortOption(Sort::nameAscending);
    LibraryInputs in;
    in.engine = engine;
    in.project = project;
    in.editorProject = project;
    const AssetLibrary l = rebuildLibrary({}, in);
    EXPECT_EQ(shownNames(l), (std::vector<std::string>{"Walk 2", "Walk 10"}));
    // The tab is kept in the preferences and not in the inputs, so the same inputs give another
    // list after this line.
    engine->preferences()->setLibraryTab(Preferences::LibraryTab::shapeTextures);
    EXPECT_TRUE(rebuildLibrary({}, in).assets.empty()) << "no texture tab with a project";
    library().closeProject(*project, services());
}

TEST_F(AssetLibraryTest, WithoutAnEngineTheLibraryStaysAsItWas) {
    listProject("Kept");
    const AssetLibrary before = rebuild();
    // Default inputs carry no engine, so there is nothing to read a library from and the list
    // passed in comes back.
    const AssetLibrary after = rebuildLibrary(before, LibraryInputs{});
    EXPECT_EQ(after.assets.size(), before.assets.size());
}

}  // namespace
}  // namespace pemlark
