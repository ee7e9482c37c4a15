/*
 * Copies the contents of one project package into another in three phases that share one id map.
 * The import calls plan: they give source ids new ids, queue file copies and metadata bytes, and
 * build re-pointed clip copies in memory. write() then puts the queued files and the clips on
 * disk, noting each path so that a failure can remove them, and apply() registers the planned
 * handles and texture owners. importProjectContents runs the phases in order, with videos and
 * audio before clips, because a clip's layers are re-pointed only to ids already in the map.
 */
#include "engine/storage/ResourceImportContext.hpp"

#include "engine/core/EngineTextureFile.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/video/VideoLayer.hpp"
#include "engine/model/project/Folders.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/StoredClipId.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/json/Codec.hpp"
#include "platform/json/Json.hpp"

#include <algorithm>
#include <system_error>
#include <unordered_set>

namespace pemlark {

namespace {

using OwnerType = SharedTexture::Owner::OwnerType;
using SharedTextureMap = std::unordered_map<SharedTexture::Owner, SharedTexture>;

void resourceImportLog(const std::string& message) {
    logWrite(LogHandle::defaultLog(), LogType::error, "Resource import: " + message);
}

// symlink_status does not follow links, so a symbolic link in the package counts as absent even
// when it points to a regular file. The error_code overload makes a failed lookup come back as
// false instead of throwing.
bool importSourceExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
}

// A texture file rewritten in another pixel format: decoded as stored, converted texel by texel
// through floats, encoded again.
std::optional<std::vector<std::byte>> convertedImportTexture(const std::filesystem::path& from,
                                                             const ResourceImportContext::TextureConversion& how) {
    const auto file = FileIO::readFile(from);
    // The length is checked before the bytes are inspected, so a file shorter than a header is
    // rejected first.
    if (!file || file->size() < PMTX_VERSION_1_HEADER_SIZE || !isEngineTextureFile(*file)) return std::nullopt;
    const gpu::PixelFormat source = mtlPixelFormat(how.from), target = mtlPixelFormat(how.to);
    // Negative dimensions become 0 before the cast to size_t, which would otherwise turn them into
    // huge sizes.
    const size_t width = size_t(std::max<int64_t>(how.size.x, 0));
    const size_t height = size_t(std::max<int64_t>(how.size.y, 0));
    // Rows are tightly packed: at 4 bytes per pixel a 100 x 50 texture takes 20000 bytes, and row
    // 3 starts at byte 1200.
    std::vector<std::byte> pixels(width * height * gpu::bytesPerPixel(source));
    const PMTXPixelTarget into{pixels.data(), int64_t(pixels.size()), int64_t(width), int64_t(height), source, 0};
    if (readEngineTextureFile(*file, into) != PMTXReadOutcome::decoded) return std::nullopt;
    std::vector<std::byte> out(width * height * gpu::bytesPerPixel(target));
    // Holds one row of four float channels, reused for each row. At width 100 the channels start
    // at floats 0, 100, 200 and 300.
    std::vector<float> planes(width * 4);
    float* const channels[4] = {planes.data(), planes.data() + width, planes.data() + 2 * width,
                                planes.data() + 3 * width};
    for (size_t y = 0; y < height; ++y) {
        gpu::convertRowToPlanes(source, pixels.data() + y * width * gpu::bytesPerPixel(source), width, channels);
        gpu::convertPlanesToRow(target, channels, width, out.data() + y * width * gpu::bytesPerPixel(target));
    }
    auto encoded = encodePMTX(out, int64_t(width), int64_t(height), target);
    if (!encoded) return std::nullopt;
    return std::move(*encoded);
}

// A media clip's metadata document under its new id; none when it does not decode as one.
template <class Clip>
std::optional<std::vector<std::byte>> renamedMediaMetadata(const std::filesystem::path& from, const GUID& newId) {
    const auto bytes = FileIO::readFile(from);
    if (!bytes) return std::nullopt;
    // The parsed JSON itself is edited and written back, and Clip::fromJson serves only as a
    // check. Keys that Clip does not know therefore survive the copy, and only "id" changes.
    auto value = Serialization::parseJson(*bytes);
    if (!value || !value->isObject() || !Clip::fromJson(*value)) return std::nullopt;
    value->set("id", json::encode(newId));
    auto out = Serialization::toBytes(*value);
    if (!out) return std::nullopt;
    return std::move(*out);
}

}  // namespace

std::optional<std::filesystem::path> packageResourcePath(const std::filesystem::path& root, std::string_view folder,
                                                         const GUID& id, std::string_view extension) {
    auto name = FileIO::fileNameForId(id.text());
    if (!name) {
        resourceImportLog("the resource id \"" + id.text() + "\" is not a file name: " + name.error().message);
        return std::nullopt;
    }
    // The extension is appended as text, so a name that has a dot already keeps all of it: "a.b"
    // with "mov" gives "a.b.mov". An empty extension adds no dot.
    std::string file = std::move(*name);
    if (!extension.empty()) file.append(".").append(extension);
    return root / folder / file;
}

// Keeps a reference to sourceProject, which must outlive the context. Of the target only the
// folder and the pixel format are taken, as they are now, so a later change of either is not seen.
ResourceImportContext::ResourceImportContext(std::filesystem::path sourceFolder, Project& sourceProject,
                                             const Project& target)
    : mSourceFolder(std::move(sourceFolder)), mTargetFolder(ProjectPaths::projectFolderPath(target.id())),
      mSource(sourceProject), mTargetFormat(target.pixelFormat()) {}

// Leaves written files where they are. An import given up after a successful write() has to call
// removeWrittenFiles() itself.
ResourceImportContext::~ResourceImportContext() = default;

const GUID& ResourceImportContext::mappedID(const GUID& source) {
    // try_emplace keeps an entry that exists and drops the new GUID, so repeated calls give the
    // same id. The returned reference stays valid as the map grows, since unordered_map does not
    // move its elements on a rehash.
    return mappedIDs.try_emplace(source, GUID()).first->second;
}

std::optional<std::filesystem::path> ResourceImportContext::sourcePath(std::string_view folder, const GUID& id,
                                                                       std::string_view extension) const {
    return packageResourcePath(mSourceFolder, folder, id, extension);
}

std::optional<std::filesystem::path> ResourceImportContext::targetPath(std::string_view folder, const GUID& id,
                                                                       std::string_view extension) const {
    return packageResourcePath(mTargetFolder, folder, id, extension);
}

// Plans up to two files for one medium: the media file with its extension and the metadata
// document without one, such as "Videos/<id>.mov" and "Videos/<id>". An absent media file is only
// recorded, and the caller still registers the handle.
void ResourceImportContext::planMedium(std::string_view folder, const GUID& source, const GUID& target,
                                       std::string_view extension, bool isVideo) {
    const auto media = sourcePath(folder, source, extension);
    const auto mediaTo = targetPath(folder, target, extension);
    if (media && mediaTo && importSourceExists(*media))
        filesToCopy.push_back({*media, *mediaTo, std::nullopt});
    else
        missingFiles.push_back(std::string(folder) + "/" + source.text() + "." + std::string(extension));
    const auto metadata = sourcePath(folder, source);
    const auto metadataTo = targetPath(folder, target);
    // The metadata is optional: without it, or when it does not decode, the medium is imported
    // with no entry in missingFiles.
    if (!metadata || !metadataTo || !importSourceExists(*metadata)) return;
    auto bytes = isVideo ? renamedMediaMetadata<VideoClip>(*metadata, target)
                         : renamedMediaMetadata<AudioClip>(*metadata, target);
    if (bytes) mFilesToWrite.push_back({*metadataTo, std::move(*bytes)});
}

// Call this once per source id. A repeat maps to the same new id and queues the same target path
// again, and write() refuses a path that exists.
VideoClipHandle ResourceImportContext::importVideoClip(const GUID& source) {
    const VideoClipHandle handle(mappedID(source));
    planMedium("Videos", source, handle.id(), "mov", true);
    videos.push_back(handle);
    return handle;
}

AudioClipHandle ResourceImportContext::importAudioClip(const GUID& source, AudioFileType fileType) {
    const AudioClipHandle handle(mappedID(source), fileType);
    planMedium("Audio", source, handle.id(), toString(fileType), false);
    audioClips.push_back(handle);
    return handle;
}

const GUID& ResourceImportContext::planTexture(const GUID& source, Int2 size) {
    // Has to be asked before mappedID, which inserts the id and would make every texture look
    // planned already. Several layers can share a texture, and its file must be queued only once.
    const bool firstSight = !mappedIDs.contains(source);
    const GUID& newId = mappedID(source);
    if (!firstSight) return newId;
    const auto from = sourcePath("Textures", source);
    const auto to = targetPath("Textures", newId);
    if (from && to && importSourceExists(*from)) {
        std::optional<TextureConversion> conversion;
        // With equal formats the conversion stays empty and writeOne copies the file byte for
        // byte. The size is needed only for decoding and encoding.
        if (mSource.pixelFormat() != mTargetFormat) conversion = TextureConversion{size, mSource.pixelFormat(), mTargetFormat};
        filesToCopy.push_back({*from, *to, conversion});
    } else {
        missingFiles.push_back("Textures/" + source.text());
    }
    // A texture whose file is absent is listed too, so the layers that refer to it still get a
    // handle under the new id.
    textures.emplace_back(newId, size, mTargetFormat, false);
    return newId;
}

TextureHandle ResourceImportContext::importTexture(const TextureHandle& source) {
    return TextureHandle(planTexture(source.id(), source.size()), source.size(), mTargetFormat, false);
}

std::optional<GUID> ResourceImportContext::importClip(const GUID& sourceId, const ClipHook& hook) {
    // Older saves kept a movie's clip at "<video id>/<id>", in a folder of the video's id; the
    // copy takes a fresh id that names a file.
    std::optional<std::filesystem::path> path;
    // An id such as "V/C" leads to "Animations/V/C.fmanim", a plain id "C" to
    // "Animations/C.fmanim". An id with an unusable component leaves path empty and ends as a
    // missing clip below.
    if (const auto nested = nestedPathForClipId(sourceId.text()))
        path = mSourceFolder / "Animations" / (nested->string() + ".fmanim");
    else
        resourceImportLog("the clip id \"" + sourceId.text() + "\" is not a file name: " + nested.error().message);
    std::shared_ptr<AnimationClip> source;
    if (path && importSourceExists(*path)) {
        Result<std::shared_ptr<AnimationClip>> loaded = AnimationClipLoader::loadFromOutside(*path);
        if (loaded)
            source = std::move(*loaded);
        else
            Logger::shared().error(loaded.error().message);
    }
    // An unusable id, an absent file and a failed load all end here. The clip is named and
    // skipped, and the rest of the import goes on.
    if (!source) {
        missingFiles.push_back("Animations/" + sourceId.text() + ".fmanim");
        return std::nullopt;
    }
    const GUID newId = mappedID(source->id());
    auto copy = std::make_shared<AnimationClip>(newId, source->name(), source->data.fps, source->resolution);
    source->duplicate(*copy, mSource, nullptr);
    const std::shared_ptr<ProjectResources> sourceResources = mSource.resources();
    // References are looked up with find, not mappedID, so an id that was never mapped stays as it
    // is and no new id is made for it. Whatever a clip refers to must therefore be mapped before
    // the clip is imported.
    for (const auto& [id, layer] : copy->layers) {
        if (auto* symbol = layerAs<SymbolLayer>(layer.get())) {
            if (const auto found = mappedIDs.find(symbol->clip.id); found != mappedIDs.end())
                symbol->clip = AnimationClipHandle{found->second};
        } else if (auto* audio = layerAs<AudioClipLayer>(layer.get())) {
            if (audio->audioClip)
                if (const auto found = mappedIDs.find(audio->audioClip->id()); found != mappedIDs.end())
                    audio->audioClip = AudioClipHandle(found->second, audio->audioClip->fileType());
            if (audio->videoClip)
                if (const auto found = mappedIDs.find(audio->videoClip->id()); found != mappedIDs.end())
                    audio->videoClip = VideoClipHandle(found->second);
        } else if (auto* video = layerAs<VideoLayer>(layer.get())) {
            if (const auto found = mappedIDs.find(video->clip.id()); found != mappedIDs.end())
                video->clip = VideoClipHandle(found->second);
        } else if (layer->type() == LayerType::pixel && sourceResources) {
            // The copy's layer owns the source's texture since the duplication.
            const Owner owner{OwnerType::layer, id};
            // The entry is copied out of the map, so nothing below refers into it once read() has
            // returned.
            const auto shared = sourceResources->sharedTextures.read([&](const SharedTextureMap& map) {
                const auto found = map.find(owner);
                return found == map.end() ? std::nullopt : std::optional<SharedTexture>(found->second);
            });
            if (!shared) continue;
            const GUID sourceTexture = shared->id();
            const TextureHandle texture(planTexture(sourceTexture, shared->texture.size()), shared->texture.size(),
                                        mTargetFormat, false);
            // Chains the owners of one texture. If layers A and B both use T, the first share has
            // no current owner and new owner A, the second has current owner A and new owner B.
            // The map belongs to the context, so the chain continues across clips.
            std::optional<Owner> current;
            if (const auto last = currentTextureToOwnerMap.find(sourceTexture); last != currentTextureToOwnerMap.end())
                current = last->second;
            shares.push_back({{texture, shared->contentArea}, current, owner});
            currentTextureToOwnerMap.insert_or_assign(sourceTexture, owner);
        }
    }
    // Runs after the re-pointing and before the clip is queued, so the hook sees the mapped
    // references and its changes are saved. Unlike the lookups above, the function it gets makes
    // an id for one not seen before.
    if (hook) hook(*copy, [this](const GUID& id) { return mappedID(id); });
    clips.push_back(std::move(copy));
    return newId;
}

Status ResourceImportContext::writeOne(const FileToCopy& file) {
    // Returns before the path enters mWritten, so the clean-up cannot delete a file that was there
    // already.
    if (FileIO::fileExists(file.to)) return Error::io(file.to.string() + " exists already");
    (void)FileIO::createDirectory(file.to.parent_path());
    if (file.conversion) {
        // Converts before the path is noted or anything is written, so an unreadable texture
        // leaves no file behind.
        const auto bytes = convertedImportTexture(file.from, *file.conversion);
        if (!bytes) return Error::io("the texture " + file.from.string() + " cannot be read");
        mWritten.push_back(file.to);
        return FileIO::safeWrite(*bytes, file.to);
    }
    // Noted before the copy, so that a partial file from a failed copy is removed too.
    mWritten.push_back(file.to);
    return FileIO::copy(file.from, file.to);
}

Status ResourceImportContext::write() {
    // Each failure goes through here: it is logged, the files written so far are removed, and the
    // error keeps its code and gains the name of the file.
    const auto fail = [this](const std::string& what, const Error& error) -> Status {
        resourceImportLog("cannot write " + what + ": " + error.message);
        removeWrittenFiles();
        return Error(error.code, "cannot write " + what + ": " + error.message);
    };
    for (const FileToCopy& file : filesToCopy)
        if (Status copied = writeOne(file); !copied) return fail(file.to.string(), copied.error());
    for (const FileToWrite& file : mFilesToWrite) {
        if (FileIO::fileExists(file.to)) return fail(file.to.string(), Error::io("it exists already"));
        (void)FileIO::createDirectory(file.to.parent_path());
        mWritten.push_back(file.to);
        if (Status written = FileIO::safeWrite(file.bytes, file.to); !written) return fail(file.to.string(), written.error());
    }
    for (const auto& clip : clips) {
        // The copy goes directly into "Animations" under its new id, even when the source clip was
        // kept in a nested folder.
        const auto to = targetPath("Animations", clip->id(), "fmanim");
        if (!to) return fail("the clip " + clip->id().text(), Error::invalid("no file name"));
        if (FileIO::fileExists(*to)) return fail(to->string(), Error::io("it exists already"));
        (void)FileIO::createDirectory(to->parent_path());
        mWritten.push_back(*to);
        if (Status saved = AnimationClipLoader::save(*clip, *to); !saved) return fail(to->string(), saved.error());
    }
    return {};
}

// A path is noted before its write, so the file may not exist and is checked first. Clearing the
// list makes a second call do nothing. Folders created on the way stay.
void ResourceImportContext::removeWrittenFiles() {
    for (const auto& path : mWritten)
        if (FileIO::fileExists(path)) FileIO::printIfFailed(FileIO::deleteFileUncoordinated(path));
    mWritten.clear();
}

void ResourceImportContext::apply(ProjectResources& target) const {
    for (const VideoClipHandle& video : videos) target.add(video);
    for (const AudioClipHandle& audio : audioClips) target.add(audio);
    for (const auto& clip : clips) target.add(clip->getHandle());
    // The order matters: a share's current owner is the new owner of an earlier share of the same
    // texture, so that one has to be registered first.
    for (const TextureShare& share : shares) target.addSharedOwner(share.texture, share.currentOwner, share.newOwner);
}

Result<ProjectContentsImport> importProjectContents(Project& source, const std::filesystem::path& sourceFolder,
                                                    Project& open, const std::optional<GUID>& targetFolder) {
    const std::shared_ptr<ProjectResources> from = source.resources();
    const std::shared_ptr<ProjectResources> into = open.resources();
    if (!from || !into) return Error::invalid("a project without resources");
    ResourceImportContext context(sourceFolder, source, open);

    for (const VideoClipHandle& video : from->videos.value()) (void)context.importVideoClip(video.id());
    for (const AudioClipHandle& audio : from->audioClips.value()) (void)context.importAudioClip(audio.id(), audio.fileType());
    std::vector<GUID> clipIds;
    for (const AnimationClipHandle& clip : from->animations.value()) clipIds.push_back(clip.id);
    // Sorting by id text makes the import order, and with it the order of the texture owners,
    // independent of how the set is iterated.
    std::sort(clipIds.begin(), clipIds.end(), [](const GUID& a, const GUID& b) { return a.text() < b.text(); });
    for (const GUID& clip : clipIds) (void)context.mappedID(clip);
    std::unordered_set<GUID> imported;
    // Remembers which clips really loaded. The others have a mapped id too, so the map alone
    // cannot tell whether a clip exists in the open project.
    for (const GUID& clip : clipIds)
        if (context.importClip(clip)) imported.insert(clip);

    if (Status written = context.write(); !written) return written.error();

    // The model changes only once every file is in place.
    context.apply(*into);
    if (source.resolution() == open.resolution() && source.fps() == open.fps()) {
        std::vector<AnimationClipHandle> scenes = open.scenes();
        // The imported scenes follow the open project's own, in the source's order. Scenes whose
        // clip did not load are left out.
        for (const AnimationClipHandle& scene : source.scenes())
            if (imported.contains(scene.id)) scenes.push_back(AnimationClipHandle{context.mappedIDs.at(scene.id)});
        open.setScenes(std::move(scenes));
    }
    const Folders& sourceFolders = from->folders;
    if (targetFolder) {
        // parentFolders has an entry for an item that lies in a folder. Such items are not added
        // to targetFolder, because they arrive inside the copy of their own folder.
        const auto atTop = [&](const GUID& id) { return !sourceFolders.parentFolders.contains(id); };
        for (const GUID& clip : clipIds)
            if (imported.contains(clip) && atTop(clip)) into->folders.add(context.mappedIDs.at(clip), *targetFolder);
        // at() finds every video and audio clip here, since planning mapped them all, including
        // those whose media file is absent.
        for (const VideoClipHandle& video : from->videos.value())
            if (atTop(video.id())) into->folders.add(context.mappedIDs.at(video.id()), *targetFolder);
        for (const AudioClipHandle& audio : from->audioClips.value())
            if (atTop(audio.id())) into->folders.add(context.mappedIDs.at(audio.id()), *targetFolder);
    }
    for (const auto& [id, folder] : sourceFolders.folders) (void)context.mappedID(id);
    for (const auto& [id, folder] : sourceFolders.folders) {
        Folder copy{context.mappedID(id), folder.name, folder.lastModifiedDate, folder.createdDate, {}};
        // mappedID gives a child the same new id here as where it was imported, so a nested folder
        // matches its own copy whichever of the two is visited first.
        for (const GUID& child : folder.children) copy.children.insert(context.mappedID(child));
        into->folders.add(std::move(copy));
        if (targetFolder && !sourceFolders.parentFolders.contains(id))
            into->folders.add(context.mappedID(id), *targetFolder);
    }
    return ProjectContentsImport{std::move(context.missingFiles)};
}

}  // namespace pemlark
