#pragma once
// What the tests of the save's promise share: a project with pixel layers of known pixels, edits
// that change every kind of file a save writes (a texture repainted in place, a new texture, clip
// rows, the project database), and the project as the engine holds it or as a fresh engine
// reopens it, pixels read back.
#include "engine/model/project/Project.hpp"
#include "engine/root/Engine.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace pemlark::savetest {

// A project as its user sees it: its name, its scenes as stored, and each pixel layer's pixels
// (one BGRA word a pixel) by layer id.
struct FilmState {
    std::string name;
    std::vector<librarytest::StoredClip> scenes;
    std::map<std::string, std::vector<uint32_t>> pixels;
    bool operator==(const FilmState&) const = default;
};
void PrintTo(const FilmState& state, std::ostream* out);
// What differs between two states, one item a line ("" when equal).
[[nodiscard]] std::string differences(const FilmState& a, const FilmState& b);
// A short digest of the state, equal for equal states.
[[nodiscard]] std::string digestOf(const FilmState& state);

// The side of the film's textures.
inline constexpr int64_t FILM_TEXTURE_SIDE = 512;

// Makes a project of two scenes, the first with a drawing holding a pixel layer "paint" that owns
// a 512 × 512 texture, saves it (true when the save said so) and leaves it open.
std::shared_ptr<Project> makeFilm(Engine& engine, bool& saved);
// A film made and saved by makeFilm, then closed: its id, its scenes' ids, its state as saved, and a
// copy of the projects folder as the save left it, made at copy.
struct SavedFilm {
    GUID id;
    std::vector<GUID> scenes;
    FilmState state;
    std::filesystem::path copy;
};
[[nodiscard]] Result<SavedFilm> makeSavedFilm(Engine& engine, const std::filesystem::path& copy);
// Edit number step (from 1): the texture of "paint" repainted in place, on odd steps a new pixel
// layer with a new texture, a vector layer renamed, the project renamed. The dates are the step's,
// each after the last save.
void editFilm(Project& project, Engine& engine, int step);
// The edits of a user at the wall clock: the texture of "paint" repainted in place (the pixels
// of step), "ink" renamed, and every date of the edit Date::now(), as the editor dates them.
void editAtTheWallClock(Project& project, Engine& engine, int step);
// "paint" gets a new texture ("film.texture.r<step>") in place of its old one, which the project
// drops; the scene is marked changed.
void replacePaintTexture(Project& project, Engine& engine, int step);
// The project as the engine holds it, the textures read back from the GPU; an error when a scene
// or a texture cannot be had.
[[nodiscard]] Result<FilmState> stateOf(const Project& project, Engine& engine);
// Lists and opens the project in a fresh engine (which replaces engine); an error when it is not
// listed or is damaged.
[[nodiscard]] Result<std::shared_ptr<Project>> openInFreshEngine(std::shared_ptr<Engine>& engine, const GUID& projectId);
// The project as a fresh engine opens it, then closed; an error when it cannot be read whole.
[[nodiscard]] Result<FilmState> reopened(std::shared_ptr<Engine>& engine, const GUID& projectId);

// The files below the package that no save of the project needs: the staging folders, temporary
// files of writers and texture files no texture of the project names; relative paths.
[[nodiscard]] std::vector<std::string> leftoversOf(const Project& project);
// Replaces folder with a copy of from (the user's folders between trials).
void replaceFolder(const std::filesystem::path& folder, const std::filesystem::path& from);

}  // namespace pemlark::savetest
