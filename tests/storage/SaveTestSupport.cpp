/*
 * Builds a small project with known pixels, edits it in repeatable ways and reads it back as a
 * plain value that tests compare with ==. The edits find their layers by the fixed ids given at
 * creation, so they also work on a project that another engine has reopened. Pixels follow from a
 * seed alone, which lets a test tell the old content of a texture from the new. A state can be
 * read from the engine that has the project open, unsaved edits included, or from a fresh engine
 * that replaces the caller's and sees what is on disk. After such a replacement, callers must go
 * on with the new engine and a project taken from it.
 */
#include "tests/storage/SaveTestSupport.hpp"

#include "engine/core/ProjectConfig.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureDescriptor.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <span>
#include <unordered_set>

namespace pemlark::savetest {
namespace {

// These ids are the link between makeFilm and the edits: a layer made under another id would not
// be found, and most edits would then skip it silently.
const GUID FILM_DRAWING("film.drawing");
const GUID FILM_PAINT("paint");
const GUID FILM_INK("ink");

// Hashes position and seed into the low 24 bits and forces alpha to 0xFF. The final 1u keeps the
// colour bits from being all zero: (0, 0) with seed 0 gives 0xFF000001, and (1, 0) with seed 0
// gives 0xFF66F45D. The products are cut to 32 bits on purpose; only the mixing matters.
uint32_t paintColour(int64_t x, int64_t y, uint32_t seed) {
    const uint32_t h = uint32_t(x * 73856093) ^ uint32_t(y * 19349663) ^ (seed * 83492791u);
    return 0xFF000000u | (h & 0x00FFFFFFu) | 1u;
}

std::vector<uint32_t> paintedPixels(uint32_t seed) {
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(FILM_TEXTURE_SIDE * FILM_TEXTURE_SIDE));
    // Rows are the outer loop, so pixel (x, y) lands at index y * 512 + x, tightly packed as the
    // upload in Texture::write receives it.
    for (int64_t y = 0; y < FILM_TEXTURE_SIDE; ++y)
        for (int64_t x = 0; x < FILM_TEXTURE_SIDE; ++x) pixels.push_back(paintColour(x, y, seed));
    return pixels;
}

std::shared_ptr<AnimationClip> firstScene(const Project& project, Engine& engine) {
    // A project without scenes gives null, which editFilm, editAtTheWallClock and
    // replacePaintTexture take as nothing to do.
    if (project.scenes().empty()) return nullptr;
    return engine.animationClips()->get(project.scenes().front(), project.id());
}

// A date after the resource's last save and the clock's now.
Date laterThan(const std::optional<Date>& persisted) {
    // The result is strictly later than the persisted date even when the clock stands still or has
    // gone back: persisted at 2000 with the clock at 1990 gives 2000.001.
    const Date now = Date::now();
    if (!persisted || persisted->timeIntervalSince1970 < now.timeIntervalSince1970) return now;
    return Date{persisted->timeIntervalSince1970 + 0.001};
}

// A new texture of the pixels owned by the layer.
void giveTexture(Engine& engine, ProjectResources& resources, const PixelLayer& layer, const GUID& textureId,
                 uint32_t seed) {
    ResourceManager& manager = *engine.resourceManager();
    const auto texture = getAndCaptureTexture(
        manager, TextureDescriptor::create({FILM_TEXTURE_SIDE, FILM_TEXTURE_SIDE}, TexturePixelFormat::bgra8), {},
        textureId);
    texture->setReleasePolicy(ResourceReleasePolicy::cache);
    const std::vector<uint32_t> pixels = paintedPixels(seed);
    Texture::write(std::as_bytes(std::span(pixels)), *texture, std::nullopt, 0);
    // The handle is taken while the texture is still captured, because the ownership below needs
    // it after the release that balances getAndCaptureTexture.
    const TextureHandle handle = texture->handle();
    manager.release(*texture);
    // The rectangle covers the whole texture. This registration ties the texture to the layer:
    // stateOf returns an error for a pixel layer that has no shared texture.
    resources.addSharedOwner(SharedTexture{handle, IntRect{{0, 0}, {FILM_TEXTURE_SIDE, FILM_TEXTURE_SIDE}}},
                             std::nullopt, layer.owner());
}

}  // namespace

// GoogleTest finds this function by argument-dependent lookup when an assertion on a FilmState
// fails. It prints sizes and a digest, since one layer alone holds 262144 pixel words.
void PrintTo(const FilmState& state, std::ostream* out) {
    *out << "\"" << state.name << "\", " << state.scenes.size() << " scenes, pixel layers";
    for (const auto& [layer, pixels] : state.pixels) *out << " " << layer << " (" << pixels.size() << " pixels)";
    *out << ", digest " << digestOf(state);
}

std::string differences(const FilmState& a, const FilmState& b) {
    std::string out;
    if (a.name != b.name) out += "name: " + a.name + " / " + b.name + "\n";
    if (a.scenes.size() != b.scenes.size()) out += "scene count\n";
    // Only the scenes both states have are compared. With 2 scenes against 3, the text says "scene
    // count" and goes on to compare scenes 0 and 1.
    for (size_t i = 0; i < std::min(a.scenes.size(), b.scenes.size()); ++i) {
        const librarytest::StoredClip &x = a.scenes[i], &y = b.scenes[i];
        if (x.clip != y.clip) out += "scene " + std::to_string(i) + " clip: " + x.clip + "\n    / " + y.clip + "\n";
        // Compares two maps in two passes: the first reports ids missing from q and ids whose text
        // differs, the second only ids missing from p, so a changed entry is reported once.
        const auto compare = [&](const std::map<std::string, std::string>& p, const std::map<std::string, std::string>& q,
                                 const char* what) {
            for (const auto& [id, text] : p)
                if (!q.contains(id)) out += "scene " + std::to_string(i) + " " + what + " " + id + " only in the first\n";
                else if (q.at(id) != text)
                    out += "scene " + std::to_string(i) + " " + what + " " + id + ": " + text + "\n    / " + q.at(id) + "\n";
            for (const auto& [id, text] : q)
                if (!p.contains(id)) out += "scene " + std::to_string(i) + " " + what + " " + id + " only in the second\n";
        };
        compare(x.layers, y.layers, "layer");
        compare(x.drawings, y.drawings, "drawing");
    }
    // Differing pixels are reported by layer id alone; the words themselves would swamp the
    // message.
    for (const auto& [layer, pixels] : a.pixels)
        if (!b.pixels.contains(layer)) out += "pixels of " + layer + " only in the first\n";
        else if (b.pixels.at(layer) != pixels) out += "pixels of " + layer + " differ\n";
    for (const auto& [layer, pixels] : b.pixels)
        if (!a.pixels.contains(layer)) out += "pixels of " + layer + " only in the second\n";
    return out;
}

// Folds the state byte by byte into 64 bits. Unequal states could in principle share a digest, so
// it serves for reading test output, while equality is decided by ==.
std::string digestOf(const FilmState& state) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    const auto mix = [&](const void* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211ull;
    };
    // The zero byte after each text marks where it ends, so that the texts "ab", "c" do not mix
    // the same bytes as "a", "bc".
    const auto mixText = [&](const std::string& text) {
        mix(text.data(), text.size());
        mix("\0", 1);
    };
    mixText(state.name);
    for (const librarytest::StoredClip& clip : state.scenes) {
        mixText(clip.clip);
        for (const auto& [id, layer] : clip.layers) mixText(id + layer);
        for (const auto& [id, drawing] : clip.drawings) mixText(id + drawing);
    }
    // std::map iterates in key order, so the order in which layers were inserted does not affect
    // the digest. The pixel words are mixed as they lie in memory.
    for (const auto& [layer, pixels] : state.pixels) {
        mixText(layer);
        mix(pixels.data(), pixels.size() * sizeof(uint32_t));
    }
    // Sixteen hex digits, padded with leading zeros, and the terminator.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The project comes back open whether or not the save succeeded; saved is the only sign of
// failure, and the reason for it is not passed on.
std::shared_ptr<Project> makeFilm(Engine& engine, bool& saved) {
    ProjectManager& library = *engine.projectManager();
    const ProjectConfig config{"Film", {640, 480}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8};
    auto project = library.library().createProject(config, std::nullopt, true, engine.projectLibraryServices());
    project->addScene(std::nullopt, SmartSetupWorkflow::traditional, true, *engine.animationClips());
    library.library().openProject(project, engine.projectLibraryServices());
    const auto resources = project->resources();
    const std::shared_ptr<AnimationClip> scene = firstScene(*project, engine);
    std::optional<GUID> timeline;
    // The loop does not stop at a match, so the last standard layer in the order becomes the
    // timeline. If there is none, timeline stays empty.
    for (const GUID& id : scene->data.animationLayerOrder)
        if (scene->layers[id] && scene->layers[id]->type() == LayerType::standard) timeline = id;
    auto drawing = std::make_shared<AnimationDrawing>(FILM_DRAWING, timeline, 1, 4);
    auto paint = std::make_shared<PixelLayer>(FILM_PAINT);
    auto ink = std::make_shared<VectorLayer>(FILM_INK);
    ink->name = "Ink";
    drawing->add(*paint);
    drawing->add(*ink);
    drawing->lastModifiedDate = Date{1000};
    scene->layers.add(paint);
    scene->layers.add(ink);
    scene->drawings.add(drawing);
    scene->markLayerAsAdded(paint->id());
    scene->markLayerAsAdded(ink->id());
    scene->markDrawingAsAdded(drawing->id());
    // Dates of the step, not the clock's: the states of two runs compare equal.
    paint->lastModifiedDate = ink->lastModifiedDate = drawing->lastModifiedDate = Date{1000};
    // Pixel content has a date of its own beside the layer's, so it is pinned to the same fixed
    // value.
    paint->lastContentModifiedDate = Date{1000};
    scene->setLastModifiedDate(Date{1000});
    // Seed 0 is kept for the first painting; the edits use seeds from 3 upwards when steps start
    // at 1.
    giveTexture(engine, *resources, *paint, GUID("film.texture.0"), 0);
    saved = ProjectSaves::save(*project, engine.projectLibraryServices()).ok();
    return project;
}

// The state is read while the project is still open, because stateOf needs its registry and its
// textures. Only then is the project closed and the folder copied, so the copy is made with the
// project no longer open in the engine.
Result<SavedFilm> makeSavedFilm(Engine& engine, const std::filesystem::path& copy) {
    bool saved = false;
    const std::shared_ptr<Project> project = makeFilm(engine, saved);
    if (!saved) return Error::io("the film's first save failed");
    SavedFilm film;
    film.id = project->id();
    for (const AnimationClipHandle& scene : project->scenes()) film.scenes.push_back(scene.id);
    Result<FilmState> state = stateOf(*project, engine);
    if (!state) return state.error();
    film.state = std::move(*state);
    engine.projectManager()->library().closeProject(*project, engine.projectLibraryServices());
    film.copy = copy;
    // This overload throws on failure instead of returning an Error. It has no overwrite option,
    // so files already present at the target make it fail, and the target's parent folder must
    // exist.
    std::filesystem::copy(ProjectPaths::rootProjectsDir(), film.copy, std::filesystem::copy_options::recursive);
    return film;
}

namespace {

// The texture of "paint" repainted where it is in the step's colour, dated by `dated` from the
// date it was last written; whether the layer has a texture.
bool repaintFilmPaint(ResourceManager& manager, ProjectResources& resources, const std::shared_ptr<PixelLayer>& paint,
                      int step, const std::function<Date(const std::optional<Date>& persisted)>& dated) {
    // A missing layer and a layer without a texture are treated alike: nothing is painted and the
    // result is false.
    const std::optional<SharedTexture> shared = paint ? paint->getTexture(resources) : std::nullopt;
    if (!shared) return false;
    if (const auto texture = manager.tryGetAndCapture(std::make_shared<TextureHandle>(shared->texture), false)) {
        // Repaints take odd seeds and the new layers of editFilm take even ones, so they do not
        // meet: step 1 uses 3 and 4, step 2 uses 5, step 3 uses 7 and 8.
        const std::vector<uint32_t> pixels = paintedPixels(uint32_t(step) * 2 + 1);
        Texture::write(std::as_bytes(std::span(pixels)), *texture, std::nullopt, 0);
        // The caller decides how the date relates to the last persisted one. laterThan guarantees
        // a later date; the wall-clock edit ignores the argument, so its date can fall before the
        // persisted one when the clock was set back.
        texture->setLastModifiedDate(dated(texture->lastPersistedDate()));
        manager.release(*texture);
    }
    // True says that the layer has a texture, also when the texture could not be captured and so
    // was not repainted.
    return true;
}

}  // namespace

// Does nothing when the registry or the first scene is missing. Steps should increase and not
// repeat within one project: the ids of new layers and textures come from the step, as in
// "paint.1" and "film.texture.1". The repainted texture is dated by laterThan, not by the step.
void editFilm(Project& project, Engine& engine, int step) {
    ResourceManager& manager = *engine.resourceManager();
    const auto resources = project.resources();
    const std::shared_ptr<AnimationClip> scene = firstScene(project, engine);
    if (!resources || !scene) return;

    // The texture of "paint" repainted where it is.
    const auto paint = std::dynamic_pointer_cast<PixelLayer>(scene->layers[FILM_PAINT]);
    (void)repaintFilmPaint(manager, *resources, paint, step, laterThan);
    // A new layer with a new texture.
    if (step % 2 == 1) {
        const auto drawing = scene->drawings[FILM_DRAWING];
        auto layer = std::make_shared<PixelLayer>(GUID("paint." + std::to_string(step)));
        drawing->add(*layer);
        // Set after drawing->add, so the step's date is the one that stays on the drawing whatever
        // the add did to it.
        layer->lastModifiedDate = drawing->lastModifiedDate = layer->lastContentModifiedDate = Date{1000.0 + step};
        scene->layers.add(layer);
        scene->markLayerAsAdded(layer->id());
        // The drawing has existed since makeFilm, so it is marked updated, while the layer just
        // created is marked added.
        scene->markDrawingAsUpdated(drawing->id());
        giveTexture(engine, *resources, *layer, GUID("film.texture." + std::to_string(step)), uint32_t(step) * 2 + 2);
    }
    if (const std::shared_ptr<BaseLayer> ink = scene->layers[FILM_INK]) {
        ink->name = "Ink " + std::to_string(step);
        ink->lastModifiedDate = Date{1000.0 + step};
        scene->markLayerAsUpdated(ink->id());
    }
    // Step 1 gives 1001, above the 1000 set by makeFilm, and each higher step gives a later date.
    scene->setLastModifiedDate(Date{1000.0 + step});
    project.setName("Film " + std::to_string(step));
}

// Unlike editFilm, this adds no layer and leaves the project's name alone. The dates follow
// Date::now() even where that is not later than the last save, which is what a test that moves the
// clock relies on.
void editAtTheWallClock(Project& project, Engine& engine, int step) {
    ResourceManager& manager = *engine.resourceManager();
    const auto resources = project.resources();
    const std::shared_ptr<AnimationClip> scene = firstScene(project, engine);
    if (!resources || !scene) return;
    const auto paint = std::dynamic_pointer_cast<PixelLayer>(scene->layers[FILM_PAINT]);
    if (repaintFilmPaint(manager, *resources, paint, step, [](const std::optional<Date>&) { return Date::now(); }))
        paint->didModifySurface(Date::now(), scene.get());
    if (const std::shared_ptr<BaseLayer> ink = scene->layers[FILM_INK]) {
        ink->name = "Ink at the clock " + std::to_string(step);
        ink->lastModifiedDate = Date::now();
        scene->markLayerAsUpdated(ink->id());
    }
    scene->setLastModifiedDate(Date::now());
}

void replacePaintTexture(Project& project, Engine& engine, int step) {
    const auto resources = project.resources();
    const std::shared_ptr<AnimationClip> scene = firstScene(project, engine);
    const auto paint = scene ? std::dynamic_pointer_cast<PixelLayer>(scene->layers[FILM_PAINT]) : nullptr;
    // No separate check of scene is needed, as paint is null whenever scene is.
    if (!resources || !paint) return;
    // The layer gives up its old texture before giveTexture registers the new one under the same
    // owner. The new id carries the step, as in "film.texture.r7", so each call needs a step not
    // used before.
    resources->removeSharedOwner(paint->owner());
    giveTexture(engine, *resources, *paint, GUID("film.texture.r" + std::to_string(step)), uint32_t(step) * 2 + 1);
    paint->lastContentModifiedDate = paint->lastModifiedDate = Date{1000.0 + step};
    scene->markLayerAsUpdated(paint->id());
    scene->setLastModifiedDate(Date{1000.0 + step});
}

// Stops at the first scene or texture that cannot be read, so a returned state is never partial.
Result<FilmState> stateOf(const Project& project, Engine& engine) {
    ResourceManager& manager = *engine.resourceManager();
    const auto resources = project.resources();
    if (!resources) return Error::invalid("the project has no registry");
    FilmState state;
    state.name = project.name();
    for (const AnimationClipHandle& handle : project.scenes()) {
        const std::shared_ptr<AnimationClip> clip = engine.animationClips()->get(handle, project.id());
        if (!clip) return Error::io("scene " + handle.id.text() + " cannot be read");
        state.scenes.push_back(librarytest::storedFormOf(*clip));
        // Layers of other kinds have no entry in pixels; they are compared through the stored form
        // of the clip.
        for (const auto& [id, layer] : clip->layers) {
            const auto pixel = std::dynamic_pointer_cast<PixelLayer>(layer);
            if (!pixel) continue;
            const std::optional<SharedTexture> shared = pixel->getTexture(*resources);
            if (!shared) return Error::io("pixel layer " + id.text() + " owns no texture");
            const auto texture = manager.tryGetAndCapture(std::make_shared<TextureHandle>(shared->texture), false);
            if (!texture) return Error::io("the texture of pixel layer " + id.text() + " cannot be loaded");
            // One 32-bit word a pixel fits the four bytes of bgra8: a 512 × 512 texture needs
            // 262144 words.
            std::vector<uint32_t> pixels(size_t(texture->size().x * texture->size().y));
            Texture::getPixelData(*texture, std::nullopt, 0, std::as_writable_bytes(std::span(pixels)));
            manager.release(*texture);
            // One map serves all scenes, so pixel layer ids must differ between them; with a
            // repeated id, the later scene's pixels would replace the earlier ones.
            state.pixels[id.text()] = std::move(pixels);
        }
    }
    return state;
}

Result<std::shared_ptr<Project>> openInFreshEngine(std::shared_ptr<Engine>& engine, const GUID& projectId) {
    // The old engine is let go before the new one is made, so the two do not overlap. This holds
    // only if the caller keeps no other shared_ptr to the old engine.
    engine.reset();
    engine = Engine::make();
    ProjectManager& library = *engine->projectManager();
    library.library().loadProjects();
    // Asked before getProject, so that a damaged project is told apart from one that is not
    // listed.
    if (library.library().corruptedProjects.read([&](const auto& ids) { return ids.contains(projectId); }))
        return Error::invalid("the project is listed as damaged");
    std::shared_ptr<Project> project = library.library().getProject(projectId);
    if (!project) return Error::notFound("the project is not listed");
    library.library().openProject(project, engine->projectLibraryServices());
    return project;
}

Result<FilmState> reopened(std::shared_ptr<Engine>& engine, const GUID& projectId) {
    Result<std::shared_ptr<Project>> project = openInFreshEngine(engine, projectId);
    if (!project) return project.error();
    Result<FilmState> state = stateOf(**project, *engine);
    // The project is closed also when stateOf failed. The fresh engine stays in the caller's
    // pointer.
    engine->projectManager()->library().closeProject(**project, engine->projectLibraryServices());
    return state;
}

std::vector<std::string> leftoversOf(const Project& project) {
    const std::filesystem::path package = ProjectPaths::projectFolderPath(project.id()).parent_path();
    const auto resources = project.resources();
    std::unordered_set<std::string> textures;
    // Without a registry the set stays empty, and every texture file whose name has no leading dot
    // then counts as stray.
    if (resources)
        for (const TextureHandle& texture : resources->textures.value()) textures.insert(texture.id().text());
    std::vector<std::string> out;
    std::error_code ec;
    // With the error_code forms, a missing or unreadable folder ends the walk without throwing,
    // and what was found until then is returned.
    for (auto it = std::filesystem::recursive_directory_iterator(package, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::filesystem::path relative = it->path().lexically_relative(package);
        const std::string name = it->path().filename().string();
        // The first path component decides the kind: "Textures/STRAY" is stray if no registered
        // texture has the id STRAY, while files under the staging folder count whatever their
        // names.
        const std::string first = relative.begin()->string();
        const bool staged = first == ProjectSaves::stagingFolderName;
        const bool temporary = name.starts_with(".") && name.find(".tmp-") != std::string::npos;
        // Names with a leading dot are left to the temporary test, so
        // "Textures/.film.texture.0.tmp-12-1" is listed for its ".tmp-" part, and a dotted name
        // without it is not listed.
        const bool strayTexture = !staged && first == "Textures" && it->is_regular_file(ec) && !name.starts_with(".") &&
                                  !textures.contains(name);
        if (it->is_regular_file(ec) && (staged || temporary || strayTexture)) out.push_back(relative.generic_string());
    }
    // Directory iteration has no specified order; sorting lets tests compare the list with a fixed
    // one.
    std::sort(out.begin(), out.end());
    return out;
}

void replaceFolder(const std::filesystem::path& folder, const std::filesystem::path& from) {
    // A path with a trailing slash has an empty filename, so "a/b/" is reduced to "a/b" first.
    const std::filesystem::path to = folder.has_filename() ? folder : folder.parent_path();
    // Removing first drops files that from does not have and clears the way for a copy that would
    // fail on existing files. For the same reason from must not lie inside folder. Both calls
    // throw on failure.
    std::filesystem::remove_all(to);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

}  // namespace pemlark::savetest
