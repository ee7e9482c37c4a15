#pragma once
// The fixture of the tests that start from a saved film: at SetUp the film is made, saved and
// closed (savetest::makeSavedFilm), with a copy of the projects folder as that save left it, to go
// back to between cases.
#include "engine/storage/ProjectPaths.hpp"
#include "tests/storage/SaveTestSupport.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace pemlark::savetest {

struct SavedFilmFixture : librarytest::LibraryFixture {
    void SetUp() override {
        LibraryFixture::SetUp();
        Result<SavedFilm> film = makeSavedFilm(*engine, librarytest::testRoot() / "saved-projects");
        ASSERT_TRUE(film) << film.error().message;
        id = film->id;
        scenes = film->scenes;
        last = film->state;
        savedFolder = film->copy;
    }

    [[nodiscard]] std::filesystem::path package() const { return ProjectPaths::projectFolderPath(id).parent_path(); }
    // The projects folder as the film's save left it again.
    void restoreTheSave() const { replaceFolder(ProjectPaths::rootProjectsDir(), savedFolder); }

    GUID id;
    std::vector<GUID> scenes;
    FilmState last;  // the film as saved
    std::filesystem::path savedFolder;
};

}  // namespace pemlark::savetest
