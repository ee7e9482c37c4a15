/*
 * Checks where the user's folders lie and how settings are read from and written to a JSON file
 * that the user may also edit by hand. The folder tests set environment variables through a guard
 * and look at the paths that result. The store tests work on files in temporary folders, change
 * them behind the store's back and compare the text left on disk. The settings tests put such a
 * store behind the static ExternalSettings interface, which is shared by the whole process, so a
 * guard installs it and takes it away again. Guards are restored in reverse order of their
 * construction, so nested overrides unwind correctly.
 */
#include "engine/core/ExternalSettings.hpp"
#include "engine/core/SettingsAppStore.hpp"

#include "tests/testkit/BlobResource.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/UserDirectories.hpp"
#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace pemlark::test {
namespace {

using Usage = ExternalSettings::Resources::VideoDecoderMemoryUsage;

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
public:
    // A null value removes the variable for the scope, which differs from setting it to an empty
    // string.
    ScopedEnv(const char* name, const char* value) : mName(name) {
        // The old value is copied into a string before the change, because the pointer from getenv
        // may no longer hold it after setenv or unsetenv.
        if (const char* old = std::getenv(name)) mOld = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        // An empty mOld means the variable did not exist before, so it is removed again rather
        // than left behind as an empty string.
        if (mOld)
            ::setenv(mName, mOld->c_str(), 1);
        else
            ::unsetenv(mName);
    }
    // A copy would restore the variable a second time, possibly in the middle of another override.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Just the pointer is kept, so the name must outlive the guard; the tests pass string
    // literals.
    const char* mName;
    std::optional<std::string> mOld;
};

// ExternalSettings reads a store of the test's own for one scope.
class ScopedStore {
public:
    // The store is shared with ExternalSettings, while the test keeps its own handle to reach the
    // same object directly.
    explicit ScopedStore(const std::filesystem::path& file) : mStore(std::make_shared<SettingsAppStore>(file)) {
        ExternalSettings::setStore(mStore);
    }
    // Passing null takes the test's store away so that later tests do not read it. A store
    // installed earlier is not brought back, so these guards must not be nested.
    ~ScopedStore() { ExternalSettings::setStore(nullptr); }
    SettingsAppStore& operator*() const { return *mStore; }
    SettingsAppStore* operator->() const { return mStore.get(); }

private:
    std::shared_ptr<SettingsAppStore> mStore;
};

// Writes text as the user would, a while after the previous edit: the store tells versions of the
// file apart by modification time and size, and two writes within one clock tick may share a time.
void editByHand(const std::filesystem::path& file, std::string_view text) {
    // The count runs on across the tests of the process. Two edits at the same clock reading are
    // stamped, say, 3 s and 4 s ahead, so their times differ even when the texts have equal
    // length.
    static int edits = 0;
    writeText(file, text);
    // This must follow the write, which would otherwise put the current time back on the file.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++edits));
}

// A text that does not parse is recorded as a failure, and a default value is returned so that the
// helper itself does not dereference an empty result.
json::Value fileJson(const std::filesystem::path& path) {
    auto v = json::parse(fileText(path));
    EXPECT_TRUE(v);
    return v ? *v : json::Value();
}

// An absolute XDG_CONFIG_HOME wins; a relative, empty or missing one falls back to .config below
// HOME.
TEST(UserDirectories, ConfigFolderFollowsTheEnvironment) {
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/cfg");
        EXPECT_EQ(userConfigDirectory(), "/srv/cfg");
        EXPECT_EQ(SettingsAppStore::defaultFile(), "/srv/cfg/flickmoth/settings.json");
    }
    // Stays set for the rest of the test, since the three fallbacks below are built from it.
    ScopedEnv home("HOME", "/home/someone");
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/cfg");  // ignored: not absolute
        EXPECT_EQ(userConfigDirectory(), "/home/someone/.config");
    }
    {
        // Set but empty must behave as unset; taken literally it would leave a path with no root.
        ScopedEnv xdg("XDG_CONFIG_HOME", "");
        EXPECT_EQ(userConfigDirectory(), "/home/someone/.config");
    }
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(userConfigDirectory(), "/home/someone/.config");
}

// PEMLARK_HOME outranks the XDG variables: XDG_DATA_HOME still says /srv/data while the root is
// set, yet the answer comes from /tmp/root.
TEST(UserDirectories, OneVariableRootsEveryBaseFolder) {
    ScopedEnv home("HOME", "/home/someone");
    ScopedEnv data("XDG_DATA_HOME", "/srv/data");
    ScopedEnv cache("XDG_CACHE_HOME", nullptr);
    EXPECT_EQ(userDataDirectory(), "/srv/data");
    EXPECT_EQ(userCacheDirectory(), "/home/someone/.cache");
    {
        ScopedEnv root("PEMLARK_HOME", "/tmp/root");
        EXPECT_EQ(userDataDirectory(), "/tmp/root/.local/share");
        EXPECT_EQ(userCacheDirectory(), "/tmp/root/.cache");
        EXPECT_EQ(userConfigDirectory(), "/tmp/root/.config");
    }
    // With the relative root ignored, the XDG value set at the top counts again.
    ScopedEnv relative("PEMLARK_HOME", "relative");  // ignored: not absolute
    EXPECT_EQ(userDataDirectory(), "/srv/data");
}

TEST(UserDirectories, TheTemporaryFolderIsTriedInTheSystemsTheRuntimeAndTheCacheFolder) {
    // Cleared first, because a value inherited from the surroundings would root the places and
    // hide the other variables.
    ScopedEnv home("PEMLARK_HOME", nullptr);
    ScopedEnv tmp("TMPDIR", "/srv/tmp");
    ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/7");
    ScopedEnv cache("XDG_CACHE_HOME", "/srv/cache");
    // The folder name carries the effective user id, so users sharing one temporary folder get
    // different names: id 1000 gives flickmoth-1000.
    const std::string own = "flickmoth-" + std::to_string(::geteuid());
    // Reduces each place to a pair of path and flag, so that a whole list, including its order,
    // can be compared at once. It is called again after each change of the environment.
    const auto folders = [] {
        std::vector<std::pair<std::filesystem::path, bool>> listed;
        for (const UserTemporaryPlace& place : userTemporaryPlaces("flickmoth")) listed.emplace_back(place.folder, place.makesParent);
        return listed;
    };
    using Listed = std::vector<std::pair<std::filesystem::path, bool>>;
    EXPECT_EQ(folders(), (Listed{{"/srv/tmp/" + own, false}, {"/run/user/7/" + own, false}, {"/srv/cache/" + own, true}}))
        << "only the cache folder is ours to make";
    {
        // A relative runtime folder is left out of the list, which shrinks from three places to
        // two; nothing takes its position.
        ScopedEnv relative("XDG_RUNTIME_DIR", "run/user/7");  // ignored: not absolute
        EXPECT_EQ(folders(), (Listed{{"/srv/tmp/" + own, false}, {"/srv/cache/" + own, true}}));
    }
    {
        // Unlike the runtime folder, a missing TMPDIR has a replacement, so the first place stays
        // in the list.
        ScopedEnv unset("TMPDIR", nullptr);
        EXPECT_EQ(folders().front().first, "/tmp/" + own);
    }
    // Both system places give way to one tmp folder below the root. It has no user id in its name,
    // and its parent may now be made.
    ScopedEnv root("PEMLARK_HOME", "/srv/home");
    EXPECT_EQ(folders(), (Listed{{"/srv/home/tmp", true}, {"/srv/home/.cache/" + own, true}}))
        << "one variable roots them all";
}

// Walks through the states a temporary folder can be found in. It is accepted when it is a real
// folder, belongs to the user and has mode 0700; otherwise the call returns an error and does not
// repair what it found.
TEST(UserDirectories, TheTemporaryFolderIsTheUsersOwnOrRefused) {
    TempDir dir;
    const UserTemporaryPlace place{dir / "flickmoth-own", false};
    const std::filesystem::path& own = place.folder;
    // The second argument tells whether a missing folder may be made. With false the call just
    // looks, which the next check confirms.
    EXPECT_FALSE(userTemporaryDirectory(place, false)) << "missing and not to be made";
    EXPECT_FALSE(std::filesystem::exists(own));
    // Missing: made, open to nobody else.
    Result<std::filesystem::path> made = userTemporaryDirectory(place, true);
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(*made, own);
    struct stat info {};
    // lstat does not follow links, so this describes the entry itself and not something it points
    // to.
    ASSERT_EQ(::lstat(own.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: full access for the owner, none
    // for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(userTemporaryDirectory(place, true)) << "found again";
    EXPECT_TRUE(userTemporaryDirectory(place, false)) << "found without making";

    // Open to others, a link, a file: refused, and nothing inside is touched.
    std::ofstream(own / "kept") << "inside";
    ::chmod(own.c_str(), 0755);
    EXPECT_FALSE(userTemporaryDirectory(place, true));
    EXPECT_TRUE(std::filesystem::exists(own / "kept"));
    std::filesystem::remove_all(own);
    // The target of the link is itself private and owned by the user, so the link is the one thing
    // left to refuse.
    std::filesystem::create_directory(dir / "elsewhere");
    ::chmod((dir / "elsewhere").c_str(), 0700);
    std::filesystem::create_directory_symlink(dir / "elsewhere", own);
    EXPECT_FALSE(userTemporaryDirectory(place, true));
    // Removes the link and leaves its target, which frees the name for the plain file that
    // follows.
    std::filesystem::remove(own);
    std::ofstream(own) << "squatted";
    EXPECT_FALSE(userTemporaryDirectory(place, true));
    std::filesystem::remove(own);
    if (::geteuid() == 0) {
        // Another user's folder (root can make one).
        std::filesystem::create_directory(own);
        ::chmod(own.c_str(), 0700);
        // Mode 0700 was set just before, so ownership alone can cause the refusal; the message is
        // checked to confirm that reason.
        ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
        const Result<std::filesystem::path> foreign = userTemporaryDirectory(place, true);
        ASSERT_FALSE(foreign);
        EXPECT_NE(foreign.error().message.find("another user"), std::string::npos);
        std::filesystem::remove(own);
    }

    // A place in a folder that is missing: the system's is not made, the cache folder is (private).
    const UserTemporaryPlace system{dir / "no-tmp" / "flickmoth-own", false};
    // Making is allowed here, but the place says its parent is not to be made, and that flag
    // decides.
    const Result<std::filesystem::path> notThere = userTemporaryDirectory(system, true);
    ASSERT_FALSE(notThere);
    EXPECT_NE(notThere.error().message.find(system.folder.string()), std::string::npos) << notThere.error().message;
    EXPECT_FALSE(std::filesystem::exists(dir / "no-tmp"));
    const UserTemporaryPlace cache{dir / "home" / ".cache" / "flickmoth-own", true};
    ASSERT_TRUE(userTemporaryDirectory(cache, true));
    // The parent made on the way needs the private mode too, not just the last folder. Both home
    // and .cache were missing.
    ASSERT_EQ(::lstat((dir / "home" / ".cache").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Below a plain file nothing is made, even by root.
    std::ofstream(dir / "file") << "a file";
    EXPECT_FALSE(userTemporaryDirectory({dir / "file" / "cache" / "flickmoth-own", true}, true));

    // Where a run whose folder was refused makes one of its own (ProcessTemporaryFolder).
    ScopedEnv tmp("TMPDIR", dir.path().c_str());
    EXPECT_EQ(systemTemporaryDirectory(), dir.path());
    {
        ScopedEnv relative("TMPDIR", "relative");
        EXPECT_EQ(systemTemporaryDirectory(), "/tmp") << "a relative TMPDIR is ignored";
    }
}

TEST(SettingsAppStore, MissingFileReadsAsUnsetAndWritesKeepOtherKeys) {
    TempDir dir;
    // Two folder levels are missing here, so the first write has to make them before it can make
    // the file.
    const auto file = dir / "cfg" / "flickmoth" / "settings.json";
    SettingsAppStore store(file);
    EXPECT_FALSE(store.boolForKey("a"));
    EXPECT_FALSE(store.stringForKey("b"));
    EXPECT_FALSE(std::filesystem::exists(file));  // reading creates nothing

    store.setBool("a", true);
    EXPECT_TRUE(store.boolForKey("a"));
    // Compared as text, which also fixes the compact form without spaces.
    EXPECT_EQ(fileText(file), R"({"a":true})");

    // A hand edit is seen at the next read; keys the app does not know survive its writes.
    editByHand(file, R"({"a": false, "user note": [1, 2], "b": "text"})");
    EXPECT_FALSE(store.boolForKey("a"));
    EXPECT_EQ(store.stringForKey("b"), "text");
    // The store must merge into the file as edited by hand, not into the state it wrote itself;
    // otherwise the note and the edited value of a would be lost.
    store.setString("c", "new");
    const json::Value saved = fileJson(file);
    EXPECT_EQ(saved.find("user note")->dump(), "[1,2]");
    EXPECT_EQ(saved.find("c")->dump(), "\"new\"");
    EXPECT_EQ(saved.find("a")->dump(), "false");

    // Another store of the same file sees the writes.
    EXPECT_EQ(SettingsAppStore(file).stringForKey("c"), "new");
}

// Reading as a switch is lenient: a number other than zero and the texts YES, True and 1 count as
// true, while the text 2, null, lists and objects count as false. Reading as text is strict: the
// number 7 is not turned into a string.
TEST(SettingsAppStore, OddValues) {
    TempDir dir;
    const auto file = dir / "settings.json";
    writeText(file, R"({"t": true, "one": 1, "half": 0.5, "zero": 0, "yes": "YES", "true": "True", "s1": "1",
                        "no": "no", "two": "2", "null": null, "list": [true], "object": {"x": true},
                        "f": false, "number text": 7})");
    SettingsAppStore store(file);
    struct Case {
        const char* key;
        bool value;
    };
    const Case cases[] = {
        {"t", true},     {"one", true},  {"half", true},  {"zero", false}, {"yes", true},
        {"true", true},  {"s1", true},   {"no", false},   {"two", false},  {"null", false},
        {"list", false}, {"object", false}, {"f", false}, {"missing", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(store.boolForKey(c.key), c.value);
    }
    EXPECT_EQ(store.stringForKey("no"), "no");
    EXPECT_FALSE(store.stringForKey("number text"));
    EXPECT_FALSE(store.stringForKey("null"));
}

// One text is cut off in the middle; the other two are valid JSON but no object, so they cannot
// hold keys either. All three must be treated alike.
TEST(SettingsAppStore, DamagedFileIsReadAsEmptyAndKeptAsideBeforeAWrite) {
    for (std::string damaged : {std::string("{\"recovery_setting_reset_cache\": tru"), std::string("[true]"),
                                std::string("\"text\"")}) {
        SCOPED_TRACE(damaged);
        TempDir dir;
        const auto file = dir / "settings.json";
        writeText(file, damaged);
        SettingsAppStore store(file);
        // Captured and thrown away, so that messages about the damaged file do not clutter the
        // test output.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(store.boolForKey("recovery_setting_reset_cache"));
        EXPECT_EQ(fileText(file), damaged);  // reading changes nothing
        store.setBool("recovery_setting_hide_demo_project", true);
        testing::internal::GetCapturedStderr();
        // The aside copy holds the damaged text byte for byte, so a user can still rescue settings
        // from it.
        EXPECT_EQ(fileText(dir / "settings.json.unreadable"), damaged);
        // The new file starts from nothing: the reset key in the cut-off text is not salvaged.
        EXPECT_EQ(fileText(file), R"({"recovery_setting_hide_demo_project":true})");
    }
}

// A file that cannot be opened for the moment differs from a damaged one: it is neither set aside
// nor overwritten, and the next access tries again.
TEST(SettingsAppStore, AFailedReadIsRetriedAndNeverCostsTheFile) {
    if (!CAN_EXHAUST_DESCRIPTORS) GTEST_SKIP() << "no descriptor can be taken away under the sanitizers";
    TempDir dir;
    const auto file = dir / "settings.json";
    const std::string contents = R"({"recovery_setting_reset_cache": true, "user note": "keep me"})";
    writeText(file, contents);
    SettingsAppStore store(file);
    std::vector<std::string> errors;
    LogObservation observation = observeLog([&](const LogEntry& e) {
        if (e.message.find("ERROR: ") != std::string::npos) errors.push_back(e.message);
    });
    testing::internal::CaptureStderr();
    {
        // Lives in a block of its own, because the checks below must open files again.
        NoFreeDescriptors exhausted;
        // The file says true, but a failed read answers like a missing key.
        EXPECT_FALSE(store.boolForKey("recovery_setting_reset_cache"));
        // Storing now would write a file with this one key and lose those that could not be read,
        // so the change is dropped and an error is logged.
        store.setBool("recovery_setting_hide_demo_project", true);
    }
    testing::internal::GetCapturedStderr();
    // Ends the observation before the list is examined, so the later calls add nothing to it.
    observation.cancel();
    EXPECT_EQ(fileText(file), contents);
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.json.unreadable"));
    // Must stop the test on failure, since the next lines index the first two entries.
    ASSERT_GE(errors.size(), 2u);
    EXPECT_NE(errors[0].find("could not be read"), std::string::npos);
    EXPECT_NE(errors[1].find("recovery_setting_hide_demo_project was not stored"), std::string::npos);

    // The next look-up reads the file again; a write then keeps every key.
    EXPECT_TRUE(store.boolForKey("recovery_setting_reset_cache"));
    store.setBool("recovery_setting_hide_demo_project", true);
    const json::Value saved = fileJson(file);
    EXPECT_EQ(saved.find("user note")->dump(), "\"keep me\"");
    EXPECT_EQ(saved.find("recovery_setting_reset_cache")->dump(), "true");
    EXPECT_EQ(saved.find("recovery_setting_hide_demo_project")->dump(), "true");
}

// Each thread owns one key, so it must read back what it just wrote, while all four share one
// file. A write that merged into an outdated state would drop another thread's key.
TEST(SettingsAppStore, ConcurrentReadersAndWriters) {
    TempDir dir;
    SettingsAppStore store(dir / "settings.json");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The number is captured by value because the loop goes on changing its variable while the
        // thread runs.
        threads.emplace_back([&store, t] {
            const std::string key = "k" + std::to_string(t);
            for (int i = 0; i < 50; ++i) {
                store.setBool(key, i % 2 == 0);
                EXPECT_EQ(store.boolForKey(key), i % 2 == 0);
                (void)store.stringForKey("other");
            }
        });
    }
    for (auto& t : threads) t.join();
    const json::Value saved = fileJson(dir / "settings.json");
    // The last round is i = 49, which is odd, so each key ends as false.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(saved.find("k" + std::to_string(t))->dump(), "false");
}

TEST(ExternalSettings, UnsetStoreGivesTheDefaults) {
    TempDir dir;
    ScopedStore store(dir / "settings.json");
    EXPECT_EQ(ExternalSettings::Resources::videoDecodingMemoryPressure(), Usage::medium);
    EXPECT_FALSE(ExternalSettings::Recovery::hideDemoProject());
    EXPECT_FALSE(ExternalSettings::Recovery::resetCache());
    EXPECT_FALSE(ExternalSettings::Recovery::debugPencilCalibration());
    // The names with a leading underscore read the store at each call; their counterparts without
    // it are cached variables.
    EXPECT_FALSE(ExternalSettings::Recovery::_pencilShouldIgnoreUpdatedTouches());
    EXPECT_FALSE(ExternalSettings::Experimental::vectorStrokeFillGapClosing());
    EXPECT_FALSE(ExternalSettings::Quality::_highQualityAAInEditor());
    EXPECT_EQ(ExternalSettings::Quality::HIGH_QUALITY_AA_IN_EDITOR_AA_STEP_COUNT, 8);
    EXPECT_FALSE(ExternalSettings::Recovery::disableRendering);
}

// The key names are the format of files users already have: renaming one would make stored choices
// read as unset.
TEST(ExternalSettings, SwitchesAreStoredUnderTheirKeys) {
    TempDir dir;
    const auto file = dir / "settings.json";
    ScopedStore store(file);
    ExternalSettings::Recovery::setHideDemoProject(true);
    ExternalSettings::Recovery::setResetCache(true);
    ExternalSettings::Recovery::setDebugPencilCalibration(true);
    ExternalSettings::Experimental::setVectorStrokeFillGapClosing(true);
    const json::Value saved = fileJson(file);
    for (const char* key : {"recovery_setting_hide_demo_project", "recovery_setting_reset_cache",
                            "recovery_setting_debug_pencil_calibration",
                            "experimental_setting_vector_stroke_fill_gap_closing"}) {
        SCOPED_TRACE(key);
        // Stops here if the key is missing, since the next line dereferences the result.
        ASSERT_TRUE(saved.find(key));
        EXPECT_EQ(saved.find(key)->dump(), "true");
    }
    ExternalSettings::Recovery::setResetCache(false);
    EXPECT_FALSE(ExternalSettings::Recovery::resetCache());
    EXPECT_TRUE(ExternalSettings::Recovery::hideDemoProject());
}

TEST(ExternalSettings, DecoderLimit) {
    TempDir dir;
    const auto file = dir / "settings.json";
    ScopedStore store(file);
    struct Case {
        const char* stored;
        Usage read;
    };
    // The text must match in full and in case: HIGH in capitals, a bare high and values that are
    // no text all read as medium.
    const Case cases[] = {
        {R"("resources_decoder_limit.high")", Usage::high},
        {R"("resources_decoder_limit.low")", Usage::low},
        {R"("resources_decoder_limit.HIGH")", Usage::medium},
        {R"("high")", Usage::medium},
        {R"(2)", Usage::medium},
        {R"(null)", Usage::medium},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        editByHand(file, std::string(R"({"resources_decoder_limit": )") + c.stored + "}");
        EXPECT_EQ(ExternalSettings::Resources::videoDecodingMemoryPressure(), c.read);
    }
    // An unrecognised text is not corrected in the store.
    EXPECT_EQ(fileText(file), R"({"resources_decoder_limit": null})");

    ExternalSettings::Resources::setVideoDecodingMemoryPressure(Usage::low);
    EXPECT_EQ(fileJson(file).find("resources_decoder_limit")->dump(), R"("resources_decoder_limit.low")");
    EXPECT_EQ(ExternalSettings::Resources::videoDecodingMemoryPressure(), Usage::low);

    EXPECT_EQ(ExternalSettings::Resources::rawValue(Usage::medium), "resources_decoder_limit.medium");
    EXPECT_EQ(ExternalSettings::Resources::videoDecoderMemoryUsageFromRaw("resources_decoder_limit.high"), Usage::high);
    // The prefix without a level yields no value, so the caller can tell it from a valid medium.
    EXPECT_FALSE(ExternalSettings::Resources::videoDecoderMemoryUsageFromRaw("resources_decoder_limit."));
}

TEST(ExternalSettings, CachedSwitchesChangeOnlyAtARefresh) {
    TempDir dir;
    const auto file = dir / "settings.json";
    ScopedStore store(file);
    // The cached switches belong to the process and may hold values from an earlier test, so they
    // are first brought in line with the empty store.
    ExternalSettings::refreshCachedProperties();
    EXPECT_FALSE(ExternalSettings::Recovery::pencilShouldIgnoreUpdatedTouches);
    EXPECT_FALSE(ExternalSettings::Quality::highQualityAAInEditor);

    editByHand(file, R"({"recovery_setting_pencil_ignore_updated_touches": true,
                        "quality_setting_high_quality_aa_in_editor": true})");
    EXPECT_TRUE(ExternalSettings::Recovery::_pencilShouldIgnoreUpdatedTouches());  // live
    EXPECT_FALSE(ExternalSettings::Recovery::pencilShouldIgnoreUpdatedTouches);    // cached
    EXPECT_FALSE(ExternalSettings::Quality::highQualityAAInEditor);

    ExternalSettings::refreshCachedProperties();
    EXPECT_TRUE(ExternalSettings::Recovery::pencilShouldIgnoreUpdatedTouches);
    EXPECT_TRUE(ExternalSettings::Quality::highQualityAAInEditor);

    // An empty object must turn the cached switches off again, which also keeps true values from
    // leaking into later tests.
    editByHand(file, "{}");
    ExternalSettings::refreshCachedProperties();
    EXPECT_FALSE(ExternalSettings::Recovery::pencilShouldIgnoreUpdatedTouches);
    EXPECT_FALSE(ExternalSettings::Quality::highQualityAAInEditor);
}

}  // namespace
}  // namespace pemlark::test
