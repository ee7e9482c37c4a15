// Import: sound and movie files. Sound is converted into the project's one stored form (WAV)
// beside a new audio clip; a movie is re-encoded into a QuickTime movie beside a new video clip;
// a movie's sound alone is exported into an M4A file first and then converted like any sound.
// Either goes into the current clip as one undo step when asked. The conversion or copy runs off
// the main thread (convertMedia); everything that touches the project runs on it (registerMedia).
#include "engine/io/import/Import+Private.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/WriteFailure.hpp"
#include "engine/core/Threads.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/ResourceRecords.hpp"
#include "engine/editor/commands/Resources.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/AudioConverter.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AudioExport.hpp"
#include "platform/media/MovieExport.hpp"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

namespace pemlark::importmedia {
namespace {

// How much of a WAVE file is read for its header, and how much sound may be missing before the
// import calls the file damaged.
constexpr size_t WAVE_HEAD_BYTES = 64 * 1024;
constexpr double PARTLY_MIN_SECONDS = 0.1, PARTLY_MIN_SHARE = 0.02;

// A media asset's oriented picture size, |w·a + h·c| × |w·b + h·d| in single precision; none
// when it is not a size.
std::optional<Resolution> orientedSize(const media::AssetTrack& track) {
    const float w = std::trunc(float(track.naturalSize.width));
    const float h = std::trunc(float(track.naturalSize.height));
    const graphics::AffineTransform& t = track.preferredTransform;
    const float width = std::fabs(w * float(t.a) + h * float(t.c));
    const float height = std::fabs(w * float(t.b) + h * float(t.d));
    constexpr float LIMIT = 1.0e9f;
    if (!std::isfinite(width) || !std::isfinite(height) || width >= LIMIT || height >= LIMIT) return std::nullopt;
    return Resolution{int64_t(width), int64_t(height)};
}

void removeQuietly(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// A write of the import's copy that failed: a refusal of the system is told as the copy's folder
// full or refusing writes (fileKey names the copy's kind), never as a damaged file.
Error notWritten(const std::string& what, const Error& cause, const std::filesystem::path& copy, std::string_view fileKey) {
    Error error(ErrorCode::writeFailed, what + cause.message);
    if (const int system = systemCause(cause); refusesWrites(system))
        error.userMessage = folderWriteFailureSentence(system, copy.parent_path(), localized(fileKey));
    return error;
}

// A conversion's failure under the import's codes: a sound past the program's limits stays one,
// told to the user; a copy the disk refused says which folder; anything else is a sound not
// converted.
Error notConverted(const std::string& what, const Error& cause, const std::filesystem::path& copy) {
    if (cause.code == ErrorCode::pastLimit) return cause.reworded(ErrorCode::pastLimit, what + cause.message);
    if (isRefusedWrite(cause)) return notWritten(what, cause, copy, "import.failed.file.sound");
    return Error(ErrorCode::unsupportedFileType, what + cause.message);
}

// Progress ranges change on the main thread, after the updates queued before them.
void onMainAndWait(const std::function<void()>& work) {
    if (dispatch::isMainThread()) return work();
    dispatch::Queue::main().sync(work);
}

// The export of a movie's sound into the job's M4A file (progress 0 to 0.1 of the run's ranges),
// then its conversion (0.1 to 1); the file goes at the end, whatever the outcome. Off the main
// thread.
void convertSoundOfMovie(MediaJob& job, const std::shared_ptr<Progress>& progress) {
    struct RemovedAtTheEnd {
        const std::filesystem::path& file;
        ~RemovedAtTheEnd() { removeQuietly(file); }
    } const exported{job.exported};
    if (progress)
        onMainAndWait([&] {
            progress->beginLocalRanges(std::nullopt);
            progress->setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.1f});
        });
    const auto fail = [&](Error error) {
        if (progress) onMainAndWait([&] { progress->popLocalRange(); });
        job.error = error;
    };
    // The sound the movie declares is held to the bound of its stored copy before it is exported:
    // the export would resample it as the conversion does.
    const Status fits = AudioConverter::checkDeclaredSound(job.source, uint32_t(media::AudioExport::MAX_CHANNELS));
    if (!fits) return fail(notConverted("the sound of " + job.source.string() + " is not taken: ", fits.error(), job.exported));
    auto reported = std::make_shared<std::atomic<int>>(-1);
    const media::MovieExportOutcome outcome = media::AudioExport::run(
        job.source, job.exported,
        [progress, reported](float fraction) {
            const int percent = int(fraction * 100.0f);
            if (!progress || reported->exchange(percent) == percent) return;
            dispatch::Queue::main().async([progress, fraction] { progress->setValue(fraction); });
        },
        [progress] { return progress && progress->isCancelled(); });
    if (outcome.status == media::MovieExportStatus::cancelled)
        return fail(Error::cancelled("the export of the sound of " + job.source.string() + " was cancelled"));
    if (outcome.status != media::MovieExportStatus::completed) {
        const std::string what = "the sound of " + job.source.string() + " was not exported";
        if (outcome.error && isRefusedWrite(*outcome.error))
            return fail(notWritten(what + ": ", *outcome.error, job.exported, "import.failed.file.sound"));
        return fail(Error(ErrorCode::unsupportedFileType, what + (outcome.error ? ": " + outcome.error->message : std::string())));
    }
    if (!std::ifstream(job.exported, std::ios::binary).good())
        return fail(Error::general("the exported sound " + job.exported.string() + " cannot be read"));
    if (progress)
        onMainAndWait([&] { progress->setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{1.0f}); });
    const double duration = media::Asset(job.exported).duration().seconds();
    const Status converted = AudioConverter::convert(job.exported, job.stored, progress, duration);
    if (progress) onMainAndWait([&] { progress->popLocalRange(); });
    if (!converted) {
        removeQuietly(job.stored);
        job.error = notConverted("the sound of " + job.source.string() + " was not converted: ", converted.error(), job.stored);
    }
}

}  // namespace

std::filesystem::path audioFromVideoExportPath(const GUID& clipId) {
    return FileIO::workDir() / "AudioImport" / (clipId.text() + ".m4a");
}

MediaJob prepareMedia(const std::filesystem::path& url, ImportKind kind, MimeType type, const GUID& projectId) {
    MediaJob job;
    job.source = url;
    job.type = type;
    job.name = url.stem().string();
    job.clipId = GUID();
    job.kind = kind == ImportKind::video          ? MediaJob::Kind::video
               : kind == ImportKind::audioFromVideo ? MediaJob::Kind::audioOfVideo
                                                    : MediaJob::Kind::audio;
    if (job.kind == MediaJob::Kind::video)
        job.stored = ProjectPaths::pathForVideoData(job.clipId, projectId);
    else
        job.stored = ProjectPaths::pathForAudioData(AudioClipHandle(job.clipId, AudioFileType::wav), projectId);
    if (job.kind == MediaJob::Kind::audio) return job;
    const media::Asset asset(job.source);
    if (job.kind == MediaJob::Kind::audioOfVideo) {
        if (asset.tracks(media::MediaType::audio).empty()) {
            job.error = Error(ErrorCode::videoHasNoAudio, "the movie " + job.source.string() + " has no sound track");
            return job;
        }
        if (!media::AudioExport::checkCompatible(job.source)) {
            job.error = Error(ErrorCode::unsupportedFileType,
                              "the sound of the movie " + job.source.string() + " is of no kind the export takes");
            return job;
        }
        job.exported = audioFromVideoExportPath(job.clipId);
        if (Status made = FileIO::createAllIntermediateDirectories(job.exported); !made)
            job.error = notWritten("the folder of " + job.exported.string() + " cannot be made: ", made.error(), job.exported,
                                   "import.failed.file.sound");
        return job;
    }
    // The movie is measured before anything is written: no picture, or one too large, is refused.
    const std::vector<media::AssetTrack> tracks = asset.tracks(media::MediaType::video);
    if (tracks.empty()) {
        job.error = Error(ErrorCode::unsupportedFileType, "the movie " + job.source.string() + " has no picture");
        return job;
    }
    const std::optional<Resolution> size = orientedSize(tracks.front());
    if (!size || size->width < Resolution::minValue || size->height < Resolution::minValue) {
        job.error = Error(ErrorCode::unsupportedFileType, "the movie " + job.source.string() + " has no picture size");
        return job;
    }
    if (size->width > Resolution::maxValue || size->height > Resolution::maxValue) {
        job.error = Error(ErrorCode::unsupportedVideoResolution,
                          "the movie " + job.source.string() + " is " + std::to_string(size->width) + " x " +
                              std::to_string(size->height) + ", larger than the program takes");
        return job;
    }
    job.resolution = *size;
    return job;
}

namespace {

void writeStoredFile(MediaJob& job, const std::shared_ptr<Progress>& progress) {
    if (job.error) return;
    // Sound the stored form does not take.
    if (job.type == MimeType::ogg) {
        job.error = Error(ErrorCode::refusedFileKind, "the sound " + job.source.string() + " is Ogg, which is not taken",
                          int32_t(MimeType::ogg), {});
        return;
    }
    if (job.kind == MediaJob::Kind::video) {
        // Re-encoded into a QuickTime movie, keeping the alpha of pictures that have it.
        if (Status made = FileIO::createAllIntermediateDirectories(job.stored); !made) {
            job.error = notWritten("the folder of " + job.stored.string() + " cannot be made: ", made.error(), job.stored,
                                   "import.failed.file.movie");
            return;
        }
        const media::MoviePreset preset = media::MovieExport::pictureHasAlpha(job.source).value_or(false)
                                              ? media::MoviePreset::highestQualityWithAlpha
                                              : media::MoviePreset::highestQuality;
        // Sound the import would not store (a few bytes declaring hours at 3 Hz) is left out of
        // the copy, whose pictures come in: resampled, it would take minutes and hundreds of
        // megabytes. The note says why.
        media::MovieSound sound = media::MovieSound::kept;
        if (const Status fits = AudioConverter::checkDeclaredSound(
                job.source, uint32_t(media::MovieExport::MAX_SOUND_CHANNELS), AudioConverter::Copy::movieTrack);
            !fits) {
            sound = media::MovieSound::leftOut;
            job.soundLeftOut = fits.error();
        }
        auto reported = std::make_shared<std::atomic<int>>(-1);
        const media::MovieExportOutcome outcome = media::MovieExport::run(
            job.source, job.stored, preset,
            [progress, reported](float fraction) {
                // Whole percents reach the main queue.
                const int percent = int(fraction * 100.0f);
                if (!progress || reported->exchange(percent) == percent) return;
                dispatch::Queue::main().async([progress, fraction] { progress->setValue(fraction); });
            },
            [progress] { return progress && progress->isCancelled(); }, sound);
        if (outcome.status == media::MovieExportStatus::completed) return;
        // The writer keeps nothing of an export that did not complete; nor does the import.
        removeQuietly(job.stored);
        const std::string what = "the movie " + job.source.string() + " was not re-encoded";
        if (outcome.status == media::MovieExportStatus::cancelled)
            job.error = Error::cancelled("the import of the movie " + job.source.string() + " was cancelled");
        else if (outcome.error && isRefusedWrite(*outcome.error))
            job.error = notWritten(what + ": ", *outcome.error, job.stored, "import.failed.file.movie");
        else
            job.error = Error(ErrorCode::unsupportedFileType,
                              what + (outcome.error ? ": " + outcome.error->message : std::string()));
        return;
    }
    if (job.kind == MediaJob::Kind::audioOfVideo) return convertSoundOfMovie(job, progress);
    const double duration = media::Asset(job.source).duration().seconds();
    if (const Status converted = AudioConverter::convert(job.source, job.stored, progress, duration); !converted) {
        removeQuietly(job.stored);
        job.error = notConverted("the sound " + job.source.string() + " was not converted: ", converted.error(), job.stored);
        return;
    }
    // What the file declares against what came in: the decoder measures a cut-off WAVE file by
    // what is there, so its header is read for what was meant.
    job.declaredSeconds = duration;
    if (job.type == MimeType::wav) {
        std::vector<std::byte> head(WAVE_HEAD_BYTES);
        std::ifstream in(job.source, std::ios::binary);
        in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
        head.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
        if (const std::optional<double> declared = declaredWaveSeconds(head)) job.declaredSeconds = *declared;
    }
    job.storedSeconds = media::Asset(job.stored).duration().seconds();
}

}  // namespace

void convertMedia(MediaJob& job, const std::shared_ptr<Progress>& progress) {
    writeStoredFile(job, progress);
    // A cancel that came once the file was whole (the program ending) removes it here: the
    // registration on the main queue may never run.
    if (!job.error && progress && progress->isCancelled()) {
        removeQuietly(job.stored);
        job.error = Error::cancelled("the import of " + job.source.string() + " was cancelled");
    }
}

bool soundCameInPartly(double declaredSeconds, double storedSeconds) {
    if (!std::isfinite(declaredSeconds) || !std::isfinite(storedSeconds)) return false;
    const double missing = declaredSeconds - storedSeconds;
    return missing > PARTLY_MIN_SECONDS && missing > PARTLY_MIN_SHARE * declaredSeconds;
}

std::vector<ImportNote> notesOf(const MediaJob& job) {
    std::vector<ImportNote> notes;
    if (soundCameInPartly(job.declaredSeconds, job.storedSeconds))
        notes.push_back({formatted(
            formatted(localized("alert.info.import.note.damaged_sound"), secondsText(job.storedSeconds)),
            secondsText(job.declaredSeconds))});
    if (job.soundLeftOut) {
        const std::string& why = job.soundLeftOut->userMessage;
        notes.push_back({formatted(localized("alert.info.import.note.movie_without_sound"),
                                   why.empty() ? localized("alert.error.failed_import.past_limit") : why)});
    }
    return notes;
}

std::string secondsText(double seconds) {
    const int64_t tenths = std::isfinite(seconds) ? std::llround(std::max(seconds, 0.0) * 10) : 0;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::optional<double> declaredWaveSeconds(std::span<const std::byte> head) {
    const auto at = [&](size_t offset, size_t count) -> std::optional<uint32_t> {
        if (offset > head.size() || head.size() - offset < count) return std::nullopt;
        uint32_t v = 0;
        for (size_t i = 0; i < count; ++i) v |= uint32_t(std::to_integer<uint8_t>(head[offset + i])) << (8 * i);
        return v;
    };
    const auto is = [&](size_t offset, std::string_view tag) {
        if (offset > head.size() || head.size() - offset < tag.size()) return false;
        for (size_t i = 0; i < tag.size(); ++i)
            if (std::to_integer<char>(head[offset + i]) != tag[i]) return false;
        return true;
    };
    if (!is(0, "RIFF") || !is(8, "WAVE")) return std::nullopt;
    std::optional<uint32_t> byteRate;
    for (size_t chunk = 12; chunk + 8 <= head.size();) {
        const std::optional<uint32_t> size = at(chunk + 4, 4);
        if (!size) break;
        if (is(chunk, "fmt ")) byteRate = at(chunk + 16, 4);
        if (is(chunk, "data")) {
            // A streamed file leaves its size open.
            if (!byteRate || *byteRate == 0 || *size == 0 || *size == UINT32_MAX) return std::nullopt;
            return double(*size) / double(*byteRate);
        }
        chunk += 8 + size_t(*size) + (*size & 1);
    }
    return std::nullopt;
}

std::optional<Error> registerMedia(const MediaJob& job, AnimationEditor& editor, bool addToClip,
                                         const ImportOptions& options, Progress* progress) {
    if (job.error) return job.error;
    const auto fail = [&](Error error) {
        removeQuietly(job.stored);
        return error;
    };
    if (progress && progress->isCancelled())
        return fail(Error::cancelled("the import of " + job.source.string() + " was cancelled"));
    const std::shared_ptr<ProjectResources> resources = editor.projectResources();
    const auto& manager = editor.engine()->resourceManager();
    const std::shared_ptr<ProjectManager>& projects = editor.engine()->projectManager();
    if (!resources || !manager)
        return fail(Error::general("the editor has no project resources for " + job.source.string()));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(job.stored, ec))
        return Error(ErrorCode::unsupportedFileType,
                     "the converted file " + job.stored.string() + " of " + job.source.string() + " is not there");
    const media::Asset stored(job.stored);

    if (job.kind == MediaJob::Kind::video) {
        std::string name = job.name.empty() ? localized("default_name.video_clip") : job.name;
        Result<std::shared_ptr<VideoClip>> made = VideoClip::fromAsset(job.clipId, name, job.resolution, stored);
        if (!made)
            return fail(Error(ErrorCode::unsupportedFileType,
                              "the movie " + job.stored.string() + " makes no video clip: " + made.error().message));
        const std::shared_ptr<VideoClip>& video = *made;
        resources->add(video->handle());
        if (projects)
            if (const auto at = projects->library().persistentReadPathForResource(VideoClipHandle(job.clipId))) video->setLoadedFrom(*at);
        {
            ResourceManager::MapLock lock(*manager);
            manager->insertAndCaptureAssumingLock(lock, video);
        }
        if (progress) progress->setValue(1.0f);
        if (options.folderId) resources->folders.add(job.clipId, *options.folderId);
        if (addToClip) insertResource(editor, {"action.insert_symbol", video->handle()});
        manager->release(*video);
        return std::nullopt;
    }

    const std::vector<media::AssetTrack> tracks = stored.tracks(media::MediaType::audio);
    if (tracks.empty() || !tracks.front().streamDescription)
        return fail(
            Error(ErrorCode::unsupportedFileType, "the stored sound " + job.stored.string() + " has no sound track"));
    const media::AudioStreamDescription& format = *tracks.front().streamDescription;
    std::string name = job.name.empty() ? localized("default_name.audio_clip") : job.name;
    auto clip = std::make_shared<AudioClip>(job.clipId, std::move(name), AudioFileType::wav,
                                            int64_t(format.channelsPerFrame), format.sampleRate,
                                            stored.duration().seconds());
    {
        ResourceManager::MapLock lock(*manager);
        manager->insertAndCaptureAssumingLock(lock, clip);
    }
    resources->add(clip->handle());
    if (options.folderId) resources->folders.add(job.clipId, *options.folderId);
    if (projects)
        if (const auto at = projects->library().persistentReadPathForResource(clip->handle())) clip->setLoadedFrom(*at);
    if (addToClip)
        insertResource(editor, {"action.insert_audio",
                                InsertResourceAction::Audio{clip->handle(), options.addAudioClipToCurrentAudioLayerIfPossible}});
    manager->release(*clip);
    return std::nullopt;
}

}  // namespace pemlark::importmedia

namespace pemlark {

void Import::importAudioFromVideoWithProgressScreen(const std::filesystem::path& video, std::string name, bool addToClip,
                                                    const std::shared_ptr<AnimationEditor>& editor,
                                                    const std::shared_ptr<ui::ViewController>& viewController,
                                                    const std::shared_ptr<Progress>& progress,
                                                    const ImportOptions& options, ErrorCompletion onCompletion) {
    const std::shared_ptr<Project> project = editor ? editor->project() : nullptr;
    if (!project)
        return onCompletion(Error(ErrorCode::missingEditor, "no project is open for the sound of " + video.string()));
    auto job = std::make_shared<importmedia::MediaJob>(
        importmedia::prepareMedia(video, ImportKind::audioFromVideo, MimeType::m4a, project->id()));
    if (job->error) return onCompletion(job->error);
    job->name = std::move(name);
    // Exported and converted off the main thread, registered on it; done gets the outcome there.
    const auto run = [job, editor, addToClip, options](const std::shared_ptr<Progress>& used,
                                                       std::function<void(std::optional<Error>)> done) {
        if (used->isCancelled())
            return done(Error::cancelled("the import of the sound of " + job->source.string() + " was cancelled"));
        Threads::async(Threads::userInitiated(), [job, editor, addToClip, options, used, done] {
            importmedia::convertMedia(*job, used);
            dispatch::Queue::main().async([job, editor, addToClip, options, used, done] {
                done(importmedia::registerMedia(*job, *editor, addToClip, options, used.get()));
            });
        });
    };
    const std::string title = localized("progress.import.audio");
    if (progress || !viewController) {
        std::shared_ptr<Progress> used = progress ? progress : std::make_shared<Progress>();
        used->pushLocalRange(title, std::nullopt, {0.0f, 1.0f});
        dispatch::Queue::main().async([run, used, onCompletion = std::move(onCompletion)] {
            run(used, [used, onCompletion](std::optional<Error> error) {
                used->popLocalRange();
                onCompletion(error);
            });
        });
        return;
    }
    auto own = std::make_shared<Progress>();
    const std::shared_ptr<ProgressViewController> screen = importdispatch::makeProgressScreen(title, own);
    viewController->present(screen, true, [run, own, weakScreen = std::weak_ptr<ProgressViewController>(screen),
                                           onCompletion = std::move(onCompletion)] {
        run(own, [weakScreen, onCompletion](std::optional<Error> error) {
            if (const auto s = weakScreen.lock()) s->dismiss(true, [onCompletion, error] { onCompletion(error); });
            else onCompletion(error);
        });
    });
}

}  // namespace pemlark
