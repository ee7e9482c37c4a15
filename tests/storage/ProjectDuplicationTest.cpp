// Copies of project packages: the copy shares no id with its source and reads back equal to it up to
// the ids; a copy that cannot be completed leaves neither a project nor a half-built folder.
#include "engine/core/FileIO.hpp"
#include "engine/core/Threads.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectDuplication.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "platform/json/Json.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace pemlark {
namespace {

using librarytest::sqlite;
using librarytest::StoredClip;
using librarytest::testRoot;

// Only upper-case hexadecimal in the 8-4-4-4-12 form matches, so uuidsIn and apply see an id only
// where it is written that way.
const std::regex DUPLICATION_UUID("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");

// Creates the missing parent folders and replaces a file that is already there. The stream is a
// temporary, so it is flushed and closed by the end of the statement and the next step can read
// the bytes.
void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so a comparison with the expected bytes
// fails instead of throwing.
std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The iterator points into text, which therefore has to outlive the loop. The result is an ordered
// set, as std::set_intersection in the first test needs sorted ranges.
std::set<std::string> uuidsIn(const std::string& text) {
    std::set<std::string> ids;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), DUPLICATION_UUID); it != std::sregex_iterator(); ++it)
        ids.insert(it->str());
    return ids;
}

// Every database file of a package ("data" and the clip files).
std::vector<std::filesystem::path> packageDatabases(const std::filesystem::path& package) {
    // "data" is listed whether or not it exists. The walk over "Animations" throws if that folder
    // is missing, so this is for complete packages only.
    std::vector<std::filesystem::path> files{package / "data"};
    for (const auto& entry : std::filesystem::directory_iterator(package / "Animations"))
        if (entry.path().extension() == ".fmanim") files.push_back(entry.path());
    return files;
}

// The ids a package names: in its file names and in every row of its databases.
std::set<std::string> idsOfPackage(const std::filesystem::path& package) {
    std::string text;
    // Paths are taken relative to the package, so an id in the name of the package folder or of a
    // folder above it does not count as its content. The line break keeps two names from running
    // together into one match.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(package))
        text += entry.path().lexically_relative(package).string() + "\n";
    for (const std::filesystem::path& database : packageDatabases(package)) {
        // Table names come one to a line and are put in double quotes, so an unusual name still
        // forms a valid query. Reading the list from sqlite_master brings a newly added table into
        // the check by itself.
        std::istringstream tables(sqlite(database, "SELECT name FROM sqlite_master WHERE type = 'table';"));
        for (std::string table; std::getline(tables, table);) text += sqlite(database, "SELECT * FROM \"" + table + "\";");
    }
    return uuidsIn(text);
}

// The pairs of source and copy ids, found by walking both projects side by side.
class DuplicationIdMap {
public:
    // Adding the same pair again is fine, since an id can be met by more than one route. If A is
    // already paired with B, then A with B passes, while A with C fails the expectation and the
    // first pair stays.
    void add(const GUID& from, const GUID& to) {
        EXPECT_TRUE(mMap.emplace(from.text(), to.text()).second || mMap[from.text()] == to.text()) << from.text();
    }
    [[nodiscard]] bool has(const GUID& from) const { return mMap.contains(from.text()); }

    // Pairs two id lists by position and hands each pair to layer, which calls back here for
    // effects and group children, so the walk goes down to any depth. A failed ASSERT leaves only
    // this call: the callers go on with their next pair, and the test is still marked as failed.
    void zipLayers(const std::vector<GUID>& from, const std::vector<GUID>& to, const AnimationClip& source,
                   const AnimationClip& copy) {
        ASSERT_EQ(from.size(), to.size());
        for (size_t i = 0; i < from.size(); ++i) {
            const auto a = source.layers[from[i]];
            const auto b = copy.layers[to[i]];
            ASSERT_TRUE(a && b) << from[i].text();
            layer(*a, *b, source, copy);
        }
    }
    // Records the pair first, then goes down through whatever the source layer owns: its effects,
    // the children of a group, or the drawings of an animation layer.
    void layer(const BaseLayer& from, const BaseLayer& to, const AnimationClip& source, const AnimationClip& copy) {
        add(from.id(), to.id());
        // The casts below depend on this check. The branch is chosen by the type of the source
        // layer alone, and the copy is then cast to the same class.
        ASSERT_EQ(from.type(), to.type());
        // A copy without an effects list counts as having an empty one, so a lost blur shows up as
        // a size mismatch of 1 against 0.
        if (from.effects) zipLayers(*from.effects, to.effects.value_or(std::vector<GUID>{}), source, copy);
        if (from.type() == LayerType::group)
            zipLayers(static_cast<const GroupLayer&>(from).children, static_cast<const GroupLayer&>(to).children, source, copy);
        if (from.type() == LayerType::standard) {
            const auto& a = static_cast<const StandardAnimationLayer&>(from).drawings;
            const auto& b = static_cast<const StandardAnimationLayer&>(to).drawings;
            // Drawings are paired by their place in the layer's list, so the copy has to keep
            // their order as well as their number.
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i) drawing(*source.drawings[a[i]], *copy.drawings[b[i]], source, copy);
        }
    }
    // Also called from unreached, for a drawing that no animation layer lists. In both cases the
    // layers inside the drawing are paired by position.
    void drawing(const AnimationDrawing& from, const AnimationDrawing& to, const AnimationClip& source,
                 const AnimationClip& copy) {
        add(from.id(), to.id());
        zipLayers(from.layers, to.layers, source, copy);
    }
    // Layers and drawings no layer reaches: drawings by their frames, layers by their names.
    void unreached(const AnimationClip& source, const AnimationClip& copy) {
        // Has to run after zipLayers, because has() is what tells a reached drawing from a stray
        // one. The stray from makeSource covers frames 20 to 22 and has no layerId, so it is
        // paired with the copy's drawing that has the same frames and no layer either.
        for (const auto& [id, d] : source.drawings) {
            if (has(id)) continue;
            for (const auto& [_, c] : copy.drawings)
                if (c->start == d->start && c->end == d->end && !c->layerId) drawing(*d, *c, source, copy);
        }
        // Runs after the drawings, since pairing the stray drawing has already mapped "Stray ink"
        // and leaves only layers such as "Unused". The names have to be unique within a clip: two
        // copied layers of the same name would make add report a conflict.
        for (const auto& [id, l] : source.layers) {
            if (has(id)) continue;
            for (const auto& [_, c] : copy.layers)
                if (c->name == l->name) layer(*l, *c, source, copy);
        }
    }

    // Every id of text replaced by its copy's.
    [[nodiscard]] std::string apply(const std::string& text) const {
        // Works in one pass, so an id that was put in is not looked up again. With A paired to B,
        // "xAy" gives "x", then "B", then the rest "y" after the loop.
        std::string out;
        auto last = text.cbegin();
        for (auto it = std::sregex_iterator(text.begin(), text.end(), DUPLICATION_UUID); it != std::sregex_iterator(); ++it) {
            out.append(last, text.cbegin() + it->position());
            const auto found = mMap.find(it->str());
            // An id without a pair stays as it is. The source's id then remains in the text and
            // the comparison with the copy fails, which reveals a reference the walk did not
            // cover.
            out += found == mMap.end() ? it->str() : found->second;
            last = text.cbegin() + it->position() + it->length();
        }
        out.append(last, text.cend());
        return out;
    }
    // A clip's stored form with the ids replaced and the drawings' dates left out (a copied drawing
    // is dated by its copy).
    [[nodiscard]] StoredClip mapped(const StoredClip& clip) const {
        // The keys of the layer and drawing tables are ids too, so they go through apply along
        // with the stored text.
        StoredClip out;
        out.clip = apply(clip.clip);
        for (const auto& [id, layer] : clip.layers) out.layers[apply(id)] = apply(layer);
        for (const auto& [id, drawing] : clip.drawings) out.drawings[apply(id)] = undated(apply(drawing));
        return out;
    }
    // The counterpart of mapped for the copy's side, which already has its own ids. Passing both
    // sides through undated also means both are parsed and written again, so differences in
    // formatting alone cannot matter. The clip is taken by value and the caller's stays unchanged.
    static StoredClip undatedDrawings(StoredClip clip) {
        for (auto& [_, drawing] : clip.drawings) drawing = undated(drawing);
        return clip;
    }

private:
    // The date field is overwritten with a default value, not removed. That is enough because both
    // sides of the comparison are treated alike.
    static std::string undated(const std::string& drawing) {
        auto value = json::parse(drawing);
        EXPECT_TRUE(value);
        value->set("lMD", json::Value());
        return value->dump();
    }
    // Source id to copy id, both as text, because apply looks up the text that the pattern
    // matched.
    std::map<std::string, std::string> mMap;
};

std::shared_ptr<ProjectResources> duplicationResources(const Project& project) {
    return project.resources();
}

class ProjectDuplicationTest : public librarytest::LibraryFixture {
protected:
    // The package of a project with something of every kind that has an id: scene and symbol clips,
    // an animation layer with a drawing holding a group and a pixel layer with a blur, a drawing and
    // a layer that nothing reaches, a hierarchy entry, textures (one shared by a layer, one by the
    // clipboard only), a video and an audio clip with their files, a folder of clips, selections and
    // a clip thumbnail. The project sits in a library folder.
    struct Source {
        std::shared_ptr<Project> project;
        GUID libraryFolder;
        GUID scene, symbolClip, animation, drawing, pixel, texture, clipboardTexture, video, audio;
    };

    Source makeSource() {
        Source s;
        s.libraryFolder = library().folders.update([](Folders& tree) { return tree.createFolder("Films"); });
        s.project = library().createProject(ProjectConfig{"Film", {64, 48}, 24, SmartSetupWorkflow::traditional,
                                                          TexturePixelFormat::bgra8},
                                             s.libraryFolder, true, services());
        Project& project = *s.project;
        const auto resources = duplicationResources(project);
        s.scene = project.scenes()[0].id;
        const auto clip = clips().get(project.scenes()[0], project.id());
        // The new project's scene is expected to bring a standard animation layer with it. This
        // type check is what the static_cast below depends on; if there were several such layers,
        // the last one in the order would be taken.
        for (const GUID& id : clip->data.animationLayerOrder)
            if (clip->layers[id]->type() == LayerType::standard) s.animation = id;
        auto& animation = static_cast<StandardAnimationLayer&>(*clip->layers[s.animation]);

        // Frames 1 to 4 here and 20 to 22 for the stray drawing below: the ranges must differ,
        // because unreached recognises a drawing by its frames.
        auto drawing = std::make_shared<AnimationDrawing>(GUID(), s.animation, 1, 4);
        s.drawing = drawing->id();
        auto group = std::make_shared<GroupLayer>(GUID());
        auto ink = std::make_shared<PathLayer>(GUID());
        auto pixel = std::make_shared<PixelLayer>(GUID());
        auto blur = std::make_shared<GaussianBlurEffect>(GUID());
        auto lead = std::make_shared<TransformLayer>(GUID());
        group->name = "Group";
        ink->name = "Ink";
        pixel->name = "Paint";
        blur->name = "Blur";
        lead->name = "Lead";
        s.pixel = pixel->id();
        drawing->add(*group);
        drawing->add(*pixel);
        // The ink layer is listed only by its group, not by the drawing, so the walk reaches it
        // through the group branch of layer. Its links back to the drawing and the group are set
        // by hand.
        group->children = {ink->id()};
        ink->drawingId = drawing->id();
        ink->parentGroupId = group->id();
        // The link between layer and effect is stored at both ends, so a copy has to replace two
        // ids consistently for this one relation.
        pixel->effects = std::vector<GUID>{blur->id()};
        blur->effectTargetId = pixel->id();
        animation.drawings = {drawing->id()};
        auto stray = std::make_shared<AnimationDrawing>(GUID(), std::nullopt, 20, 22);  // in no layer
        auto strayInk = std::make_shared<VectorLayer>(GUID());
        strayInk->name = "Stray ink";
        stray->add(*strayInk);
        auto unused = std::make_shared<VectorLayer>(GUID());  // in no order, group or drawing
        unused->name = "Unused";
        // The blur goes into the same layer table as the others, which is why zipLayers can look
        // up effects just as it looks up children.
        for (auto layer : std::initializer_list<std::shared_ptr<BaseLayer>>{group, ink, pixel, blur, lead, strayInk, unused}) {
            clip->layers.add(layer);
            clip->markLayerAsAdded(layer->id());
        }
        clip->drawings.add(drawing);
        clip->drawings.add(stray);
        clip->markDrawingAsAdded(drawing->id());
        clip->markDrawingAsAdded(stray->id());
        // The animation layer was in the clip before and has only gained a drawing, so it is
        // marked as updated, not as added.
        clip->markLayerAsUpdated(s.animation);
        // Being in the order makes "Lead" reachable for zipLayers. The hierarchy then names it as
        // a root and as a map key with the ink layer below it, so ids have to be replaced in keys
        // as well as in values.
        clip->data.animationLayerOrder.push_back(lead->id());
        clip->data.transformHierarchy.roots = {lead->id()};
        clip->data.transformHierarchy.children[lead->id()] = {ink->id()};
        clip->setLastModifiedDate(Date::now());

        // A second clip that is not a scene. It has a file of its own, the one that the "missing
        // clip file" case deletes.
        const auto symbol = clips().createAnimationClip(GUID(), "Symbol", 24, {64, 48}, false, true);
        s.symbolClip = symbol->id();
        resources->add(symbol->getHandle());

        s.texture = GUID();
        s.clipboardTexture = GUID();
        // The two sizes differ on purpose: the first test tells the copied textures apart by a
        // width of 4 or 8, as their ids are new.
        const TextureHandle texture(s.texture, {4, 4}, TexturePixelFormat::bgra8);
        const TextureHandle clipboard(s.clipboardTexture, {8, 8}, TexturePixelFormat::bgra8);
        resources->textures.update([&](auto& set) {
            set.insert(texture);
            set.insert(clipboard);
        });
        resources->addSharedOwner({texture, IntRect(0, 0, 4, 4)}, std::nullopt, {SharedTexture::Owner::OwnerType::layer, s.pixel});
        // This owner is the clipboard and not a layer of the project. The first test expects the
        // copy to drop this share but still to list the texture itself.
        resources->addSharedOwner({clipboard, IntRect(1, 1, 2, 2)}, std::nullopt,
                                  {SharedTexture::Owner::OwnerType::clipboard, GUID()});
        const std::filesystem::path package = ProjectPaths::projectFolderPath(project.id());
        writeBytes(ProjectPaths::pathForTexture(s.texture, package), "texture bytes");
        writeBytes(ProjectPaths::pathForTexture(s.clipboardTexture, package), "clipboard texture bytes");

        s.video = GUID();
        resources->add(VideoClipHandle(s.video));
        // The description carries the video's id inside its JSON as well as in its path. Renaming
        // the file is therefore not enough for a copy, and the first test reads the id back from
        // inside.
        writeBytes(ProjectPaths::pathForVideo(s.video, package), VideoClip(s.video, "Film clip", 24, 2, {16, 9}).toJson().dump());
        writeBytes(ProjectPaths::pathForVideoData(s.video, package), "movie bytes");
        s.audio = GUID();
        const AudioClipHandle audio(s.audio, AudioFileType::wav);
        resources->add(audio);
        writeBytes(ProjectPaths::pathForAudio(s.audio, package),
                   AudioClip(s.audio, "Sound", AudioFileType::wav, 1, 44100, 1.5).toJson().dump());
        writeBytes(ProjectPaths::pathForAudioData(audio, package), "audio bytes");
        writeBytes(ProjectPaths::pathForClipThumbnail(s.scene, package), "thumbnail bytes");
        resources->folders.createFolder("Scenes");
        // The folder created just above is the only one in this project, so begin() finds it.
        resources->folders.add(s.scene, resources->folders.folders.begin()->first);

        // The edit state holds ids in several shapes: single values, a list, tracks, map keys and
        // tracks nested in a map. The first test compares its whole JSON, so an id left unreplaced
        // in any of these places fails there.
        ProjectEditState& state = project.mutableEditState();
        state.selectedClip = s.scene;
        state.selectedAnimationLayer = s.animation;
        state.selectedDrawing = s.drawing;
        state.secondarySelectedDrawingLayers = {s.pixel};
        const KeyframeTrack track{ink->id(), KeyframeChannel::channel("op")};
        state.selectedChannelsOrGroups = {track};
        state.selectedKeyframeIndices = {{track, {2}}};
        state.hiddenChannelsOrGroupsPerAnimationLayer = {{s.animation, {track}}};
        project.setMinutesOpenSinceLastBackupNotification(7);
        // The tests read the package's databases directly, and duplicateProject is given a path,
        // so everything set above has to be on disk before the source is returned.
        EXPECT_TRUE(ProjectSaves::save(project, services()));
        return s;
    }

    [[nodiscard]] std::vector<std::filesystem::path> libraryFolders() const {
        std::vector<std::filesystem::path> out;
        for (const auto& entry : std::filesystem::directory_iterator(ProjectPaths::rootProjectsDir()))
            if (entry.is_directory()) out.push_back(entry.path());
        // A directory iterator gives entries in no set order. Sorting makes two listings
        // comparable with ==.
        std::sort(out.begin(), out.end());
        return out;
    }
    // A folder that does not exist counts as empty, because a copy may fail before creating it. A
    // test that has to know the copy got that far must check for the folder itself.
    static bool duplicateFolderIsEmpty() {
        return !FileIO::fileExists(ProjectPaths::tempProjectDuplicateDir()) ||
               std::filesystem::is_empty(ProjectPaths::tempProjectDuplicateDir());
    }
};

TEST_F(ProjectDuplicationTest, ACopySharesNoIdWithItsSourceAndReadsBackEqualUpToTheIds) {
    const Source source = makeSource();
    const std::filesystem::path sourcePackage = ProjectPaths::projectFolderPath(source.project->id());
    const std::set<std::string> sourceIds = idsOfPackage(sourcePackage);
    // Guards the disjointness check further down: if idsOfPackage found nothing, two empty sets
    // would share no id and the test would pass without proving anything.
    ASSERT_TRUE(sourceIds.contains(source.pixel.text()) && sourceIds.contains(source.video.text()));

    Progress progress;
    std::vector<float> published;
    const auto subscription = progress.subscribeGlobalValue([&](const float& v) { published.push_back(v); });
    const Result<GUID> copyId = duplication().duplicateProject(sourcePackage, &progress, true);
    ASSERT_TRUE(copyId);
    const std::filesystem::path package = ProjectPaths::projectFolderPath(*copyId);
    EXPECT_TRUE(duplicateFolderIsEmpty());

    // The progress passes every step in order.
    std::vector<float> steps{0.2f, 0.4f, 0.5f, 0.6f, 0.8f, 0.9f, 1.0f};
    // Looks for the steps as a subsequence, so values published in between are allowed. 0.2, 0.3,
    // 0.4 moves past the first two steps, while 0.4 before 0.2 does not count for the second. The
    // tolerance absorbs float rounding.
    auto next = steps.begin();
    for (const float v : published)
        if (next != steps.end() && std::abs(v - *next) < 1e-6f) ++next;
    EXPECT_EQ(next, steps.end());
    // Each range pushed on the progress during the copy has to be popped again. The failing copies
    // below are held to the same rule.
    EXPECT_TRUE(progress.localRangeStack().empty());

    // Listed, named with the postfix, in the source's library folder.
    const auto copy = library().getProject(*copyId);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), "Film Copy");
    EXPECT_TRUE(library().folders.value().getFolder(source.libraryFolder)->children.contains(*copyId));

    std::set<std::string> shared;
    const std::set<std::string> copyIds = idsOfPackage(package);
    std::set_intersection(sourceIds.begin(), sourceIds.end(), copyIds.begin(), copyIds.end(),
                          std::inserter(shared, shared.begin()));
    // The message is evaluated only when the check fails, and then the set has at least one
    // element, so begin() can be dereferenced.
    EXPECT_TRUE(shared.empty()) << *shared.begin();
    for (const std::filesystem::path& database : packageDatabases(package))
        EXPECT_TRUE(librarytest::passesIntegrityCheck(database)) << database;

    // Read back in a fresh engine, both projects agree up to the ids.
    engine.reset();
    // source.project still belongs to the engine just destroyed, so from here on only ids are
    // taken from source, and both projects are looked up again in the new library.
    engine = Engine::make();
    library().loadProjects();
    const auto a = library().getProject(source.project->id());
    const auto b = library().getProject(*copyId);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->createdDate(), a->createdDate());
    EXPECT_EQ(b->lastOpenedDate(), a->lastOpenedDate());
    // The map starts with the ids that no layer walk can find: project, scene, clips, textures,
    // media and folder. They have to be in place before the loop over the clips, which uses apply
    // to find the matching clip.
    DuplicationIdMap map;
    map.add(a->id(), b->id());
    ASSERT_EQ(b->scenes().size(), 1u);
    map.add(source.scene, b->scenes()[0].id);
    const auto ra = duplicationResources(*a);
    const auto rb = duplicationResources(*b);
    // The clip that is not the scene must be the symbol. A third clip would be paired with the
    // same source id, and add would report the conflict.
    for (const AnimationClipHandle& handle : rb->animations.value())
        if (handle.id != b->scenes()[0].id) map.add(source.symbolClip, handle.id);
    for (const TextureHandle& t : rb->textures.value())
        map.add(t.size().x == 4 ? source.texture : source.clipboardTexture, t.id());
    ASSERT_EQ(rb->videos.value().size(), 1u);
    map.add(source.video, rb->videos.value().begin()->id());
    ASSERT_EQ(rb->audioClips.value().size(), 1u);
    map.add(source.audio, rb->audioClips.value().begin()->id());
    ASSERT_EQ(rb->folders.folders.size(), 1u);
    map.add(ra->folders.folders.begin()->first, rb->folders.folders.begin()->first);

    for (const AnimationClipHandle& handle : ra->animations.value()) {
        SCOPED_TRACE(handle.id.text());
        const auto from = clips().get(handle, a->id());
        ASSERT_TRUE(from);
        const auto to = clips().get(AnimationClipHandle{GUID(map.apply(handle.id.text()))}, b->id());
        ASSERT_TRUE(to);
        // The order matters: first what the layer order reaches, then the leftovers, and only then
        // the stored forms, since mapped needs the complete map.
        map.zipLayers(from->data.animationLayerOrder, to->data.animationLayerOrder, *from, *to);
        map.unreached(*from, *to);
        // The walks start from the source, so a surplus layer or drawing in the copy could go
        // unnoticed by them. The counts catch it.
        EXPECT_EQ(from->layers.count(), to->layers.count());
        EXPECT_EQ(from->drawings.count(), to->drawings.count());
        EXPECT_EQ(map.mapped(librarytest::storedFormOf(*from)), DuplicationIdMap::undatedDrawings(librarytest::storedFormOf(*to)));
    }

    // The registry, the edit state and the files.
    EXPECT_EQ(map.apply(rb->textures.value().begin()->id().text()), rb->textures.value().begin()->id().text());
    // Flattens a share to one line of owner, texture and content width, so that apply can map it
    // as text. The pixel layer's line ends in 4.
    const auto sharedOf = [](const ProjectResources& r) {
        std::vector<std::string> out;
        for (const auto& [owner, texture] : r.sharedTextures.value())
            out.push_back(owner.layer.text() + " " + texture.id().text() + " " + std::to_string(texture.contentArea.size.x));
        return out;
    };
    std::vector<std::string> expectedShared;
    // The filter compares with the source's pixel id, so it has to see the entry before apply
    // replaces that id.
    for (const std::string& entry : sharedOf(*ra))
        if (entry.find(source.pixel.text()) != std::string::npos) expectedShared.push_back(map.apply(entry));
    EXPECT_EQ(sharedOf(*rb), expectedShared) << "the clipboard's share is left out";
    EXPECT_EQ(rb->folders.folders.begin()->second.name, "Scenes");
    EXPECT_EQ(rb->folders.folders.begin()->second.children, (std::unordered_set<GUID>{b->scenes()[0].id}));
    // Compared as text, which works because the collections filled by makeSource hold one entry
    // each, so new ids cannot change the order of entries.
    EXPECT_EQ(map.apply(a->editState().toJson().dump()), b->editState().toJson().dump());
    EXPECT_EQ(b->minutesOpenSinceLastBackupNotification(), 7);
    EXPECT_EQ(readBytes(ProjectPaths::pathForTexture(GUID(map.apply(source.texture.text())), package)), "texture bytes");
    EXPECT_EQ(readBytes(ProjectPaths::pathForVideoData(GUID(map.apply(source.video.text())), package)), "movie bytes");
    EXPECT_EQ(readBytes(ProjectPaths::pathForAudioData(*rb->audioClips.value().begin(), package)), "audio bytes");
    EXPECT_EQ(readBytes(ProjectPaths::pathForClipThumbnail(b->scenes()[0].id, package)), "thumbnail bytes");
    const auto video = VideoClip::fromJson(*json::parse(readBytes(ProjectPaths::pathForVideo(rb->videos.value().begin()->id(), package))));
    ASSERT_TRUE(video);
    EXPECT_EQ((*video)->id(), rb->videos.value().begin()->id());
    EXPECT_EQ((*video)->name(), "Film clip");

    // A second copy, without the postfix, shares no id with either.
    const Result<GUID> second = duplication().duplicateProject(sourcePackage, nullptr, false);
    ASSERT_TRUE(second);
    EXPECT_EQ(library().getProject(*second)->name(), "Film");
    const std::set<std::string> secondIds = idsOfPackage(ProjectPaths::projectFolderPath(*second));
    // Compared with the source and with the first copy, so ids that were new once but derived the
    // same way on every run would fail here.
    for (const std::string& id : secondIds) EXPECT_FALSE(sourceIds.contains(id) || copyIds.contains(id)) << id;
}

// A table of damages, each applied to a source of its own because the damage is lasting. Sources
// of earlier cases stay in the library, so the state to compare with is taken anew in each round.
TEST_F(ProjectDuplicationTest, ACopyThatCannotBeCompletedLeavesTheLibraryAsItWas) {
    struct Case {
        const char* label;
        // Damages the source package (or the project in it) before the copy.
        std::function<void(const Source&, const std::filesystem::path& package)> damage;
    };
    const Case cases[] = {
        {"no project database", [](const Source&, const auto& package) { std::filesystem::remove(package / "data"); }},
        {"an unreadable project database", [](const Source&, const auto& package) { writeBytes(package / "data", "scribbles"); }},
        {"a missing video description",
         [](const Source& s, const auto& package) { std::filesystem::remove(ProjectPaths::pathForVideo(s.video, package)); }},
        {"a video description of null",
         [](const Source& s, const auto& package) { writeBytes(ProjectPaths::pathForVideo(s.video, package), "null"); }},
        {"an audio description that does not decode",
         [](const Source& s, const auto& package) { writeBytes(ProjectPaths::pathForAudio(s.audio, package), "{\"v\": 1}"); }},
        {"a missing clip file",
         [](const Source& s, const auto& package) { std::filesystem::remove(ProjectPaths::pathForAnimation(s.symbolClip, package)); }},
        {"a scene that is no clip of the project",
         [](const Source& s, const auto& package) {
             // Only the clip's row goes; the project still lists the scene, which now refers to a
             // clip that is not registered.
             sqlite(package / "data", "DELETE FROM res_anim_clips WHERE id = '" + s.scene.text() + "';");
         }},
        {"a texture id that is also a video id",
         [](const Source& s, const auto& package) {
             // The source has a single video, so the update without a WHERE gives exactly that one
             // the texture's id. One id then stands for two things, and a map from old ids to new
             // ones cannot serve both.
             sqlite(package / "data", "UPDATE res_video_clips SET id = '" + s.texture.text() + "';");
         }},
        {"a texture id that cannot name a file",
         [](const Source& s, const auto& package) {
             // The text is a relative path instead of an id. If it were used as a file name, it
             // would lead out of the package, which the check for "escape" at the end of the loop
             // looks for.
             sqlite(package / "data", "UPDATE res_shared_textures SET textureId = '../../escape' WHERE textureId = '" +
                                             s.texture.text() + "';");
         }},
        {"a package that cannot be copied",
         [](const Source&, const auto& package) { ASSERT_EQ(::mkfifo((package / "pipe").c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Source source = makeSource();
        const std::filesystem::path package = ProjectPaths::projectFolderPath(source.project->id());
        c.damage(source, package);
        // Taken after the damage and after makeSource, so that the comparison covers only what
        // duplicateProject itself does.
        const std::vector<std::filesystem::path> before = libraryFolders();
        const size_t listed = library().projects.value().sortedProjects.size();
        const Folders tree = library().folders.value();

        Progress progress;
        const test::LoggedLines log;
        const Result<GUID> copy = duplication().duplicateProject(package, &progress, false);
        ASSERT_FALSE(copy);
        // Only the fixed part with the package path is checked. The reason after it differs from
        // case to case.
        EXPECT_NE(copy.error().message.find("Project duplication of " + package.string() + " failed: "), std::string::npos)
            << copy.error().message;
        EXPECT_EQ(log.messages("ERROR"), std::vector<std::string>{}) << "the caller logs the reason";
        EXPECT_EQ(libraryFolders(), before);
        EXPECT_EQ(library().projects.value().sortedProjects.size(), listed);
        EXPECT_EQ(library().folders.value(), tree);
        EXPECT_TRUE(duplicateFolderIsEmpty());
        EXPECT_TRUE(progress.localRangeStack().empty());
        EXPECT_FALSE(FileIO::fileExists(testRoot() / "escape")) << "nothing moved out of the copy";
    }
}

// SQLite's open of files whose path ends so, refused as a full or broken disk would.
std::string gDuplicationRefusedSuffix;
// Has to hold SQLite's own open before the replacement is installed, because every path that is
// not refused is passed on through it.
sqlite3_syscall_ptr gDuplicationRealOpen = nullptr;
// Refuses a path only if it contains "ProjectDuplication" and also ends with the suffix. With
// "/data" as suffix, a journal named "data-journal" still opens. SQLite reads the cause from
// errno, and EIO, unlike EINTR, does not make it try again.
int duplicationRefusingOpen(const char* path, int flags, int mode) {
    const std::string_view name(path);
    if (name.find("ProjectDuplication") != std::string_view::npos && name.ends_with(gDuplicationRefusedSuffix)) {
        errno = EIO;
        return -1;
    }
    return reinterpret_cast<int (*)(const char*, int, int)>(gDuplicationRealOpen)(path, flags, mode);
}

TEST_F(ProjectDuplicationTest, AFailedWriteOrFinalMoveLeavesNoCopy) {
    const Source source = makeSource();
    const std::filesystem::path package = ProjectPaths::projectFolderPath(source.project->id());
    const std::vector<std::filesystem::path> before = libraryFolders();
    for (const char* suffix : {"/data", ".fmanim"}) {
        SCOPED_TRACE(suffix);
        // The replaced open applies to the whole process, so it is confined to a child, and the
        // parent's SQLite stays as it was. The result tells failures apart: 1 means the copy
        // succeeded despite the refusal, 2 that something was left in the work folder.
        EXPECT_EQ(librarytest::inChild([&] {
                      sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
                      gDuplicationRealOpen = vfs->xGetSystemCall(vfs, "open");
                      gDuplicationRefusedSuffix = suffix;
                      vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(duplicationRefusingOpen));
                      if (duplication().duplicateProject(package, nullptr, false)) return 1;
                      return duplicateFolderIsEmpty() ? 0 : 2;
                  }),
                  0);
        EXPECT_EQ(libraryFolders(), before);
    }

    // The library folder refuses the copy: root becomes another user, for whom it is read-only.
    // That user passes through every folder on the way to the test's (TMPDIR may be private). They
    // stay so: the test programs run side by side, and their children pass there too.
    for (std::filesystem::path folder = testRoot().parent_path(); ::geteuid() == 0 && folder != folder.root_path();
         folder = folder.parent_path())
        std::filesystem::permissions(folder, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    std::filesystem::permissions(testRoot(), std::filesystem::perms::others_all, std::filesystem::perm_options::add);
    // The other user may read the existing packages but gets no write access to them from this, so
    // the source can be copied while the library folder still refuses a new entry.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testRoot()))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
    // Setting permissions on a missing path throws, so the folder has to exist before the loop
    // below.
    std::filesystem::create_directories(FileIO::tempDir());
    // The copy is made in the work folder, which the other user may write: the move into the
    // library is what is refused.
    for (const std::filesystem::path& folder :
         {FileIO::temporaryRootDir(), FileIO::tempDir(), FileIO::workDir().parent_path(), FileIO::workDir()})
        std::filesystem::permissions(folder, std::filesystem::perms::all, std::filesystem::perm_options::add);
    // An earlier child may have left the empty folder behind. Once it is removed, its presence in
    // the next child proves that the copy was really started there.
    if (FileIO::fileExists(ProjectPaths::tempProjectDuplicateDir()))
        std::filesystem::remove_all(ProjectPaths::tempProjectDuplicateDir());
    EXPECT_EQ(librarytest::inChild([&] {
                  std::error_code error;
                  // Permission bits do not stop root, so root changes its identity and any other
                  // user takes away its own write right. The group is changed before the user,
                  // because afterwards the right to do so is gone. 100 reports that the change
                  // itself failed.
                  if (::geteuid() != 0)
                      std::filesystem::permissions(ProjectPaths::rootProjectsDir(), std::filesystem::perms::owner_write,
                                                   std::filesystem::perm_options::remove, error);
                  else if (::setegid(65534) != 0 || ::seteuid(65534) != 0)
                      return 100;
                  if (duplication().duplicateProject(package, nullptr, false)) return 1;
                  if (!FileIO::fileExists(ProjectPaths::tempProjectDuplicateDir())) return 2;  // never got to the copy
                  return duplicateFolderIsEmpty() ? 0 : 3;
              }),
              0);
    // The mode change made in the child is stored on disk and outlasts the child, so the write
    // right is given back here for whatever uses the folder next.
    std::filesystem::permissions(ProjectPaths::rootProjectsDir(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(libraryFolders(), before);
}

TEST_F(ProjectDuplicationTest, CopiesMadeOnTheExportQueuePlaceThemselvesWhileTheMainThreadEditsTheTree) {
    const Source source = makeSource();
    const std::filesystem::path package = ProjectPaths::projectFolderPath(source.project->id());
    constexpr int COPIES = 3;
    std::atomic<int> done{0};
    // Sized up front and not resized afterwards, so each job can write its own slot without a
    // lock.
    std::vector<std::optional<GUID>> results(COPIES);
    // The index is captured by value because it changes while the jobs run. The rest is captured
    // by reference, which holds because the test does not go on until all three jobs have counted
    // themselves as done.
    for (int i = 0; i < COPIES; ++i)
        Threads::async(Threads::export_(), [&, i] {
            if (Result<GUID> copy = duplication().duplicateProject(package, nullptr, false)) results[i] = *copy;
            // Counts failed copies too, otherwise the main thread would wait forever; a failure
            // shows as an empty slot later. As the last step of a job, it also makes the result
            // written before it visible to the thread that reads the counter.
            done.fetch_add(1);
        });
    std::vector<GUID> made;
    // Keeps changing the folder tree for as long as copies are running, so how many folders are
    // made differs from run to run.
    while (done.load() < COPIES)
        made.push_back(library().folders.update([](Folders& tree) { return tree.createFolder("Meanwhile"); }));
    const Folders tree = library().folders.value();
    for (const std::optional<GUID>& copy : results) {
        ASSERT_TRUE(copy);
        EXPECT_TRUE(tree.getFolder(source.libraryFolder)->children.contains(*copy));
    }
    // The other half of the check: a copy that wrote back an outdated tree would keep its own
    // entry but lose folders made in the meantime.
    for (const GUID& folder : made) EXPECT_TRUE(tree.getFolder(folder));
}

}  // namespace
}  // namespace pemlark
