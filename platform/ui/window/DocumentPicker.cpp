/*
 * Runs the open, export and share dialogs on the desktop's file chooser. A picker sends its
 * request when it first appears; the answer comes back through answered, which writes or copies
 * files as needed and hands the outcome to finish. finish dismisses the picker and tells the
 * delegate, then the callback. A share sheet presents an exporting picker and turns its callbacks
 * into one completion. In each controller one flag guards the asking and another the outcome, so a
 * dismissal and a late answer are not both reported. The last export's folder is shared by the
 * pickers of the run.
 */
#include "platform/ui/window/DocumentPicker.hpp"

#include "platform/foundation/FileSystem.hpp"
#include "platform/foundation/ProcessTemporaryFolder.hpp"
#include "platform/foundation/UserDirectories.hpp"
#include "platform/system/UniformType.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/FileChooser.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace pemlark::ui {

namespace {

// A name in the folder that nothing stands at: the file's, else with " 2", " 3"... before its
// extension.
std::filesystem::path freeName(const std::filesystem::path& folder, const std::filesystem::path& name) {
    // For a taken "clip.mov" the loop tries "clip 2.mov", then "clip 3.mov". Only the last
    // extension stays behind the number: "a.tar.gz" becomes "a.tar 2.gz".
    std::filesystem::path p = folder / name;
    for (int i = 2; fs::itemExists(p); ++i)
        p = folder / (name.stem().string() + " " + std::to_string(i) + name.extension().string());
    return p;
}

// Extensions (".png", ".PNG", ".jpeg" beside ".jpg") that name one kind of file: equal ignoring
// case, or extensions of one known type.
bool sameExtension(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string x = a.string(), y = b.string();
    if (x.empty() || y.empty()) return false;
    // ASCII letters only, whatever the locale; other bytes compare as they are.
    const auto lower = [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    if (x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [&](char p, char q) { return lower(p) == lower(q); }))
        return true;
    const auto tx = UniformType::withFilenameExtension(x), ty = UniformType::withFilenameExtension(y);
    // Unknown extensions get dynamic types, which do not count as a known kind. With tx known and
    // equal to ty, ty needs no check of its own.
    return tx && ty && !tx->isDynamic() && *tx == *ty;
}

// Kept in memory for this run: read by exportStartFolder, set by a finished export or by
// setLastExportFolder.
std::optional<std::filesystem::path>& lastExport() {
    static std::optional<std::filesystem::path> folder;
    return folder;
}

// Where an export's chooser starts when the caller names no folder.
std::optional<std::filesystem::path> exportStartFolder(const std::vector<std::filesystem::path>& exported) {
    if (const auto& last = lastExport(); last && fs::itemExists(*last)) return last;
    // The first file decides for the whole export: a video followed by pictures starts in Videos.
    const bool video = !exported.empty() && UniformType::ofFile(exported.front()).conforms(UniformType::movie());
    if (auto media = userMediaDirectory(video ? UserMediaDirectory::videos : UserMediaDirectory::pictures)) return media;
    if (video)
        if (auto pictures = userMediaDirectory(UserMediaDirectory::pictures)) return pictures;
    return userHomeDirectory();
}

// A copy being saved is ".<name>.saving", with " <number>" before the suffix when that is taken:
// within the room a name leaves beside it.
constexpr std::string_view SAVING_SUFFIX = ".saving";
// Dot 1, suffix 7, space 1 and up to 20 digits: 29 bytes on top of the name itself.
static_assert(1 + SAVING_SUFFIX.size() + 1 + 20 <= fs::HIDDEN_NAME_EXTRA_BYTES);

// The inbox of the copies in the process's work folder (a picked movie is large), and how its
// picks' folders begin.
constexpr std::string_view INBOX = "Inbox";
constexpr std::string_view PICK_PREFIX = "pick-";

// The folder of the copies of one pick, in the inbox.
Result<std::filesystem::path> makePickFolder() {
    return ProcessTemporaryFolder::newFolderOfProcess(INBOX, PICK_PREFIX, ProcessTemporaryFolder::workOfProcess());
}

// A copy into folder that failed, in one sentence: a folder without room says so, cause first
// (the process's inbox as the disk: the user is never told the program's work folders); any
// other failure is told by its own message.
std::string copyFailure(const std::filesystem::path& folder, const std::filesystem::path& name, std::string_view done,
                        const Error& error) {
    const std::string where = folder == pickedCopiesFolder() ? "on the disk" : "in " + folder.string();
    // The cause is recognised by its text: the message must end in ": " and the system's words for
    // the error. Callers that put their own text in front ("Cannot write x: ...") keep that
    // ending.
    for (const int full : {ENOSPC, EDQUOT})
        if (error.message.ends_with(std::string(": ") + std::strerror(full)))
            return "There is no room left " + where + ": " + name.string() + " could not be " + std::string(done) + ".";
    return error.message;
}

void showFailure(const std::shared_ptr<ViewController>& over, const std::string& title, const std::string& message) {
    if (!over) return;
    auto alert = AlertController::make(title, message, AlertControllerStyle::alert);
    alert->addAction({"OK", AlertActionStyle::cancel, {}});
    over->present(alert, true);
}

}  // namespace

std::filesystem::path pickedCopiesFolder() { return ProcessTemporaryFolder::workOfProcess() / INBOX; }

void removePickedCopies(const std::vector<std::filesystem::path>& files) {
    const std::filesystem::path inbox = pickedCopiesFolder();
    for (const std::filesystem::path& file : files) {
        const std::filesystem::path pick = file.parent_path();
        // Only a file standing directly in a pick's folder of this inbox qualifies, such as
        // Inbox/pick-1/a.mov; paths are compared as written, so pass them as the picker gave them.
        // The rmdir below fails on a folder that still holds something: with two copies, the first
        // round leaves it and the second removes it.
        if (pick.parent_path() != inbox || !pick.filename().string().starts_with(PICK_PREFIX)) continue;
        (void)fs::removeItem(file);
        // The pick's folder once its last copy has gone.
        (void)::rmdir(pick.c_str());
    }
}

// For the name "clip.png": "photo" becomes "photo.png", "photo.PNG" stays, "photo.png.png" becomes
// "photo.png", "a.b" becomes "a.b.png", and ".png" alone becomes "clip.png". Where the result
// differs from the answer and is taken, a number is added.
std::filesystem::path savedFilePath(const std::filesystem::path& answer, const std::filesystem::path& name) {
    std::error_code ec;
    if (std::filesystem::is_directory(answer, ec)) return freeName(answer, name);
    const std::filesystem::path extension = name.extension();
    const std::filesystem::path folder = answer.parent_path();
    const std::filesystem::path typed = answer.filename();
    if (extension.empty()) return answer;
    // Nothing but the extension (".fmproj" has no extension of its own): a folder typed over the
    // preselected part.
    if (typed.empty() || (typed.extension().empty() && sameExtension(typed, extension))) return freeName(folder, name);
    if (sameExtension(typed.extension(), extension)) {
        // Typed with the extension over the preselected part: the extension once.
        if (const std::filesystem::path stem = typed.stem(); sameExtension(stem.extension(), extension))
            return freeName(folder, stem);
        // Not passed through freeName: the chooser has already asked about this very path, and a
        // file there is to be replaced.
        return answer;
    }
    return freeName(folder, typed.string() + extension.string());
}

Result<std::vector<std::filesystem::path>> writeChosenCopies(const std::vector<std::filesystem::path>& files,
                                                            const std::filesystem::path& chosen, bool toFolder, bool asCopy) {
    std::vector<std::filesystem::path> written;
    for (const std::filesystem::path& file : files) {
        // Worked out inside the loop, after the previous file is in place: two sources both called
        // "clip.mov" end up as "clip.mov" and "clip 2.mov".
        const std::filesystem::path target = toFolder ? freeName(chosen, file.filename()) : chosen;
        const std::filesystem::path folder = target.parent_path();
        // Beside its place, then renamed there in one step.
        std::string hidden = target.filename().string();
        hidden.insert(0, 1, '.');
        hidden.append(SAVING_SUFFIX);
        // In the target's own folder, so the rename stays within one file system and can replace
        // in one step. A leftover of the same name is not overwritten; freeName steps past it.
        const std::filesystem::path temporary = freeName(folder, hidden);
        if (const Status copied = fs::copyItem(file, temporary, true); !copied.ok()) {
            (void)fs::removeItem(temporary);
            Error error = Error::io("Cannot write " + target.string() + ": " + copied.error().message);
            error.userMessage = copyFailure(folder, target.filename(), "saved", error);
            return error;
        }
        if (const Status renamed = fs::renameReplacing(temporary, target); !renamed.ok()) {
            (void)fs::removeItem(temporary);
            return Error::io("Cannot write " + target.string() + ": " + renamed.error().message);
        }
        // The rename itself must reach the disk before the source may go, since a move deletes the
        // source next.
        if (const Status synced = fs::syncFolder(folder); !synced.ok()) return Error::io("Cannot sync " + folder.string());
        if (!asCopy) (void)fs::removeItem(file);
        written.push_back(target);
    }
    return written;
}

DocumentPickerViewController::DocumentPickerViewController(std::vector<std::string> contentTypes, bool asCopy)
    : mTypes(std::move(contentTypes)), mAsCopy(asCopy) {
    isModalInPresentation = true;
}

DocumentPickerViewController::DocumentPickerViewController(std::vector<std::filesystem::path> urls, bool asCopy)
    : mExported(std::move(urls)), mAsCopy(asCopy) {
    isModalInPresentation = true;
}

std::shared_ptr<DocumentPickerViewController> DocumentPickerViewController::forOpening(std::vector<std::string> contentTypes,
                                                                                       bool asCopy) {
    return std::make_shared<DocumentPickerViewController>(std::move(contentTypes), asCopy);
}

std::shared_ptr<DocumentPickerViewController> DocumentPickerViewController::forExporting(std::vector<std::filesystem::path> urls,
                                                                                         bool asCopy) {
    return std::make_shared<DocumentPickerViewController>(std::move(urls), asCopy);
}

std::optional<std::filesystem::path> DocumentPickerViewController::lastExportFolder() { return lastExport(); }

void DocumentPickerViewController::setLastExportFolder(std::optional<std::filesystem::path> folder) {
    lastExport() = std::move(folder);
}

FileChooserRequest DocumentPickerViewController::request() const {
    FileChooserRequest r;
    r.folder = directoryURL;
    if (isExporting() && !r.folder) r.folder = exportStartFolder(mExported);
    if (!isExporting()) {
        r.mode = FileChooserMode::open;
        r.multiple = allowsMultipleSelection;
        r.types = mTypes;
    } else if (mExported.size() == 1) {
        r.mode = FileChooserMode::save;
        // Within what the starting folder takes, the extension kept.
        const std::filesystem::path name = mExported.front().filename();
        // The extension is split off so that fitName can treat the two parts differently:
        // "a.tar.gz" gives the stem "a.tar" and ".gz".
        const std::string extension = name.extension().string();
        const std::string stem = name.string().substr(0, name.string().size() - extension.size());
        r.suggestedName = fs::fitName(stem, extension, fs::fileNameLimit(r.folder.value_or(mExported.front().parent_path())));
    } else {
        // Several files need a folder, and answered must read the answer as one by the same count:
        // more than one exported file.
        r.mode = FileChooserMode::folder;
    }
    return r;
}

void DocumentPickerViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // The view can appear again, for instance after something shown over it has gone; the chooser
    // is asked just once.
    if (mAsked) return;
    mAsked = true;
    const std::shared_ptr<FileChooser> chooser = FileChooser::current();
    if (!chooser) {
        finish(std::nullopt, "This desktop has no file chooser (the desktop portal or zenity).");
        return;
    }
    // The answer may come long after the picker has gone, so the callback keeps no strong
    // reference. request() is virtual, which is how the photo picker's folder gets in.
    std::weak_ptr<ViewController> weak = weak_from_this();
    chooser->choose(request(), [weak](Result<std::vector<std::filesystem::path>> answer) {
        if (const auto self = std::static_pointer_cast<DocumentPickerViewController>(weak.lock())) self->answered(std::move(answer));
    });
}

void DocumentPickerViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    // Taken off before the chooser answered: nobody waits for an answer that never comes.
    if (!isBeingDismissed() || std::exchange(mEnded, true)) return;
    // Reached only for a dismissal: being covered by another controller returns above and leaves
    // mEnded unset, so the answer is still taken.
    reportCancelled();
}

void DocumentPickerViewController::answered(Result<std::vector<std::filesystem::path>> answer) {
    // Checked before anything else, so an answer after a dismissal writes no file.
    if (mEnded) return;
    if (!answer.ok()) return finish(std::nullopt, answer.error().message);
    if (answer->empty()) return finish(std::nullopt, std::nullopt);
    if (isExporting()) {
        const bool toFolder = mExported.size() > 1;
        const std::filesystem::path chosen =
            toFolder ? answer->front() : savedFilePath(answer->front(), mExported.front().filename());
        auto written = writeChosenCopies(mExported, chosen, toFolder, mAsCopy);
        if (!written.ok())
            return finish(std::nullopt, written.error().userMessage.empty() ? written.error().message
                                                                            : written.error().userMessage);
        if (!written->empty()) lastExport() = written->front().parent_path();
        return finish(std::move(*written), std::nullopt);
    }
    if (!mAsCopy) return finish(std::move(*answer), std::nullopt);
    auto pick = makePickFolder();
    if (!pick.ok()) return finish(std::nullopt, copyFailure(pickedCopiesFolder(), answer->front().filename(), "copied", pick.error()));
    std::vector<std::filesystem::path> copies;
    for (const auto& file : *answer) {
        const std::filesystem::path copy = freeName(*pick, file.filename());
        if (const Status s = fs::copyItem(file, copy); !s.ok()) {
            (void)fs::removeItem(*pick);
            const Error failed = Error::io("Cannot open " + file.string() + ": " + s.error().message);
            return finish(std::nullopt, copyFailure(pickedCopiesFolder(), file.filename(), "copied", failed));
        }
        copies.push_back(copy);
    }
    finish(std::move(copies), std::nullopt);
}

void DocumentPickerViewController::finish(std::optional<std::vector<std::filesystem::path>> picked,
                                          std::optional<std::string> failure) {
    // The dismissal or a callback may drop the last reference to this picker; keep holds it until
    // the members below have been used.
    const std::shared_ptr<ViewController> keep = shared_from_this();
    const std::shared_ptr<ViewController> presenting = presentingViewController();
    // Set before dismiss: its viewDidDisappear would otherwise report a cancel ahead of the real
    // outcome.
    mEnded = true;
    if (presenting) presenting->dismiss(false);
    if (picked) {
        if (const auto d = delegate()) d->documentPickerDidPickDocuments(*this, *picked);
        if (onPicked) onPicked(*picked);
        return;
    }
    // A failure counts as a cancel for the listeners; the alert comes on top, after they were
    // told.
    reportCancelled();
    if (failure)
        showFailure(presenting, isExporting() ? "The file could not be saved" : "The file could not be opened", *failure);
}

void DocumentPickerViewController::reportCancelled() {
    if (const auto d = delegate()) d->documentPickerWasCancelled(*this);
    if (onCancelled) onCancelled();
}

ActivityViewController::ActivityViewController(std::filesystem::path url) : mUrl(std::move(url)) {
    isModalInPresentation = true;
}

void ActivityViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (mAsked) return;
    mAsked = true;
    // "Save a copy": the picker exporting the one file, presented in this sheet's place.
    auto picker = DocumentPickerViewController::forExporting({mUrl}, true);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // mSaved is filled before complete runs, so the handler can already read savedFiles().
    picker->onPicked = [weak](const std::vector<std::filesystem::path>& saved) {
        const auto self = std::static_pointer_cast<ActivityViewController>(weak.lock());
        if (!self) return;
        self->mSaved = saved;
        self->complete(true);
    };
    // A failed save arrives here too, because finish reports failures through onCancelled.
    picker->onCancelled = [weak] {
        if (const auto self = std::static_pointer_cast<ActivityViewController>(weak.lock())) self->complete(false);
    };
    present(picker, false);
}

void ActivityViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    // Taken off with its picker still asking (the picker goes with it): not completed.
    if (isBeingDismissed()) complete(false);
}

void ActivityViewController::complete(bool completed) {
    // The outcome told first wins: a dismissal after a save finds the flag set, and its false is
    // dropped. The flag is set before the handler runs, as the handler may lead back here.
    if (std::exchange(mCompleted, true)) return;
    // The handler may release the last reference to the sheet.
    const std::shared_ptr<ViewController> keep = shared_from_this();
    if (completionWithItemsHandler) completionWithItemsHandler(completed);
}

// The vector's type is spelled out because a bare list of literals would fit the path constructor
// too. A limit of 1 picks a single file; 0 or 5, for example, lets the chooser take several.
PhotoPickerViewController::PhotoPickerViewController(int64_t selectionLimit)
    : DocumentPickerViewController(std::vector<std::string>{"public.image", "public.movie"}, false) {
    allowsMultipleSelection = selectionLimit != 1;
}

// For opening, the base class sets a folder only from directoryURL, so a caller's choice still
// comes first.
FileChooserRequest PhotoPickerViewController::request() const {
    FileChooserRequest r = DocumentPickerViewController::request();
    // The desktop's pictures folder (user-dirs.dirs names it where it is not ~/Pictures).
    if (!r.folder) r.folder = userMediaDirectory(UserMediaDirectory::pictures);
    return r;
}

}  // namespace pemlark::ui
