#pragma once
// Files brought into the program by a picker or a drop, imported one after another on the main
// thread by their type: a project archive (".fmproj") joins the projects library in the folder
// the options name; a font file (".otf", ".ttf", ".ttc" in any case) joins the user's fonts; an
// image goes into the open clip of an editor that the options let it add to; sound (aiff, flac,
// m4a, mp3, wav) becomes an audio clip and a movie a video clip of the editor's project, inserted
// into its current clip when the options ask; every other type is refused as unsupported. Notes
// and errors become alerts over a screen. Main thread only.
#include "engine/brush/BrushSettings.hpp"
#include "engine/foundation/GUID.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

namespace ui {
class ViewController;
}
class AnimationEditor;
class EditorEngine;
class Progress;

enum class ImportError : uint8_t {
    readFailed,
    importCancelled,
    unsupportedFileType,
    failedImport,
    // A movie wider or taller than 4096 pixels.
    unsupportedVideoResolution,
    // Sound asked of a movie without a sound track.
    videoHasNoAudio,
};

struct ImportNote {
    std::string userMessage;
};

struct ImportOptions {
    bool importImageAsBrushTexture = false;
    bool importVideosAsAudioFiles = false;
    std::optional<BrushTextureType> brushTextureType;
    bool addToCurrentClip = false;
    bool alwaysAddToCurrentClip = false;
    bool addAudioClipToCurrentAudioLayerIfPossible = false;
    bool openImportedPSDProject = false;
    std::optional<GUID> folderId;
    bool operator==(const ImportOptions&) const = default;
};

struct AssetImportResult {
    std::filesystem::path url;
    std::optional<GUID> id;
    std::vector<ImportNote> notes;
    std::optional<ImportError> error;
};

class Import {
public:
    Import() = delete;

    using FilesCompletion = std::function<void(std::vector<AssetImportResult>)>;
    // One result per file, in order. Without a progress a screen titled "progress.import" is
    // presented over viewController first and dismissed before the completion runs; a cancel on
    // it refuses the files not yet imported (importCancelled). Sound and movies are converted or
    // copied off the main thread, so the completion may come later; otherwise it runs at once.
    static void importFiles(const std::vector<std::filesystem::path>& urls, const std::shared_ptr<EditorEngine>& engine,
                            const std::shared_ptr<AnimationEditor>& editor,
                            const std::shared_ptr<ui::ViewController>& viewController,
                            const std::shared_ptr<Progress>& progress, const ImportOptions& options,
                            FilesCompletion onCompletion);
    // One file, at once (sound and movies converted on the calling thread).
    [[nodiscard]] static AssetImportResult importFile(const std::filesystem::path& url, EditorEngine& engine,
                                                      AnimationEditor* editor, const ImportOptions& options,
                                                      Progress* progress);

    // A font file copied into FileIO::fontsDir() under its own name and registered for the
    // process; the editor, when given, refreshes with fontImported. readFailed when the name is no
    // plain file name, the file holds no readable font, a different file already has that name,
    // or the copy or the registration fails (nothing is left behind). The same file imported
    // again is a success that changes nothing.
    [[nodiscard]] static AssetImportResult importFont(const std::filesystem::path& url, AnimationEditor* editor);

    // One information alert per note, and the alert of an error, over the screen.
    static void showImportNoteAlerts(const std::vector<ImportNote>& notes, ui::ViewController* over);
    static void showImportErrorAlert(ImportError error, ui::ViewController* over);
};

}  // namespace pemlark
