#pragma once
// The brush library tests are Engine tests (tests/testkit/EngineTestSupport.hpp): the user's folders
// redirected into one temporary folder, empty at each test's start, and a fresh Engine whose
// brush manager resolves the library's files. Helpers read and write the library's files and
// take snapshots of them.
#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/brush/DeleteConfirmationPresenter.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Serialization.hpp"
#include "tests/testkit/DefaultBrushes.hpp"
#include "tests/testkit/EngineTestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pemlark::brushlibrarytest {

// The default pencil brush, which the tests of the store and of its operations both use.
inline const std::string PENCIL = "pemlark.brush.pencil";

inline std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeAll(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Every file below the brush library's folders with its contents and modification time: equal
// snapshots mean nothing was written.
struct FileState {
    std::string contents;
    std::filesystem::file_time_type modified;
    bool operator==(const FileState&) const = default;
};
inline std::map<std::string, FileState> snapshot() {
    std::map<std::string, FileState> files;
    for (const std::filesystem::path& root : {BrushManager::rootBrushesDir(), BrushManager::resetDir()}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec))
            if (entry.is_regular_file())
                files[entry.path().string()] = {readAll(entry.path()), entry.last_write_time()};
    }
    return files;
}

inline std::vector<std::string> fileNames(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const std::filesystem::path& file : FileIO::getURLs(dir)) names.push_back(file.filename().string());
    return names;
}

inline std::shared_ptr<BrushCollection> collectionOnDisk(const std::string& id) {
    auto document = Serialization::readJsonFile(BrushManager::collectionsDir() / id);
    if (!document) return nullptr;
    auto collection = BrushCollection::fromJson(*document);
    return collection ? *collection : nullptr;
}

inline std::vector<std::string> brushIds(const BrushCollection& collection) {
    std::vector<std::string> ids;
    for (const BrushSettingsHandle& brush : collection.brushes().value()) ids.push_back(brush.id().text());
    return ids;
}

inline BrushLibrary libraryOnDisk() {
    auto bytes = FileIO::readFile(BrushManager::libraryFile());
    if (!bytes) return {};
    auto library = BrushLibrary::decode(*bytes);
    return library && *library ? **library : BrushLibrary{};
}

// The bundle's library file.
inline BrushLibrary defaultLibrary() {
    auto bytes = FileIO::readFile(BrushManager::defaultLibraryFile());
    if (!bytes) return {};
    auto library = BrushLibrary::decode(*bytes);
    return library && *library ? **library : BrushLibrary{};
}

inline void writeCollection(const BrushCollection& collection) {
    auto bytes = Serialization::toBytes(collection.toJson());
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(FileIO::safeWrite(*bytes, BrushManager::collectionsDir() / collection.id().text()));
}

inline void writeLibrary(const BrushLibrary& library) {
    auto bytes = Serialization::toBytes(library.toJson());
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(FileIO::safeWrite(*bytes, BrushManager::libraryFile()));
}

// Runs body in a forked child whose files cannot grow past limit bytes (a write past it fails
// with EFBIG instead of ending the process) and gives its exit status, -1 when it did not exit.
inline int withFileSizeLimit(rlim_t limit, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = limit;
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The screen's delete warning: keeps what it was asked to show, and the answer for later.
struct RecordingPresenter final : DeleteConfirmationPresenter {
    std::string itemText;
    std::string elementName;
    std::function<void()> confirm;
    int64_t shown = 0;
    void presentDeleteWarning(std::string item, std::string element, std::function<void()> onConfirm) override {
        itemText = std::move(item);
        elementName = std::move(element);
        confirm = std::move(onConfirm);
        ++shown;
    }
};

struct BrushLibraryFixture : test::EngineFixture {
    [[nodiscard]] BrushManager& brushes() const { return *engine->brushManager(); }
    [[nodiscard]] ResourceManager& resources() const { return *engine->resourceManager(); }
    // Launch as the app shell does it: the defaults installed, then the library loaded.
    void launch() const {
        test::loadDefaultBrushes(brushes());
    }
    // Writes every changed brush and collection and waits for the writes.
    void saveResources() const {
        resources().saveLoadedResources();
        resources().waitForAllResourceSaveTasks();
    }
    std::shared_ptr<BrushCollection> collection(const std::string& id) const {
        auto c = resources().tryGetAndCapture(std::make_shared<BrushCollectionHandle>(GUID(id)), false);
        if (c) resources().release(*c);
        return c;
    }
    std::shared_ptr<BrushSettingsContainer> brush(const std::string& id) const {
        auto b = resources().tryGetAndCapture(std::make_shared<BrushSettingsHandle>(GUID(id)), false);
        if (b) resources().release(*b);
        return b;
    }
};

}  // namespace pemlark::brushlibrarytest
