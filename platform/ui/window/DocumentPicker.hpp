#pragma once
// The document picker, the share sheet and the photo picker on the desktop's file chooser
// (FileChooser.hpp). Presented, each asks the chooser once it has appeared and dismisses itself
// with the answer. Opening gives the chosen files in place, or as copies in a folder of the pick
// in the inbox of the process's work folder (pickedCopiesFolder), which their reader removes
// with removePickedCopies once it is done with them and which goes with the process otherwise;
// exporting writes one file where the user saved it (savedFilePath), several into the folder the
// user chose (a name that is taken gets a number), each copy synced before it is reported;
// nothing is written anywhere the user did not choose. An export's chooser starts in the folder
// the last export of this run went to, else in the desktop's Videos folder for a video and its
// Pictures folder for anything else, else in the home folder. The share sheet is "save a copy":
// the save chooser, the copy, the outcome (a cancelled share still completes). The photo picker
// opens images and videos, starting in the Pictures folder. With no chooser on the desktop an
// alert says so. The chooser asks outside the window, so nothing in the window closes a picker or
// a share sheet while it asks (a tap outside, Escape): each goes with its answer. Dismissed from
// under it all the same (its presenter gone), it ends as cancelled, and a later answer is dropped.
// Main thread only.
#include "platform/ui/window/ViewController.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::ui {

class DocumentPickerViewController;

class DocumentPickerDelegate {
public:
    virtual ~DocumentPickerDelegate() = default;
    virtual void documentPickerDidPickDocuments(DocumentPickerViewController& picker, const std::vector<std::filesystem::path>& urls) {
        (void)picker, (void)urls;
    }
    virtual void documentPickerWasCancelled(DocumentPickerViewController& picker) { (void)picker; }
};

class DocumentPickerViewController : public ViewController {
public:
    // Opening files of the uniform types (none: any), as copies or in place.
    DocumentPickerViewController(std::vector<std::string> contentTypes, bool asCopy);
    // Exporting the files (moved when not as copies).
    DocumentPickerViewController(std::vector<std::filesystem::path> urls, bool asCopy);
    static std::shared_ptr<DocumentPickerViewController> forOpening(std::vector<std::string> contentTypes, bool asCopy = false);
    static std::shared_ptr<DocumentPickerViewController> forExporting(std::vector<std::filesystem::path> urls, bool asCopy = true);

    [[nodiscard]] bool isExporting() const { return !mExported.empty(); }
    bool allowsMultipleSelection = false;
    // Where the chooser starts; none: as the class comment says.
    std::optional<std::filesystem::path> directoryURL;
    // The folder the last export of this run was written to; none before the first.
    [[nodiscard]] static std::optional<std::filesystem::path> lastExportFolder();
    static void setLastExportFolder(std::optional<std::filesystem::path> folder);
    [[nodiscard]] std::shared_ptr<DocumentPickerDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<DocumentPickerDelegate> delegate) { mDelegate = std::move(delegate); }
    // Besides the delegate: the picked (or written) files, and a cancel.
    std::function<void(const std::vector<std::filesystem::path>&)> onPicked;
    std::function<void()> onCancelled;

    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    // The chooser's request.
    [[nodiscard]] virtual struct FileChooserRequest request() const;

private:
    void answered(Result<std::vector<std::filesystem::path>> answer);
    void finish(std::optional<std::vector<std::filesystem::path>> picked, std::optional<std::string> failure);
    // The delegate and onCancelled told of a cancel.
    void reportCancelled();
    std::vector<std::string> mTypes;
    std::vector<std::filesystem::path> mExported;
    bool mAsCopy;
    bool mAsked = false;
    bool mEnded = false;  // its outcome was told
    std::weak_ptr<DocumentPickerDelegate> mDelegate;
};

// The share sheet of one file: "save a copy". completion(completed) runs after any outcome.
class ActivityViewController final : public ViewController {
public:
    explicit ActivityViewController(std::filesystem::path url);
    std::function<void(bool completed)> completionWithItemsHandler;
    // Where the copy was saved, once the share completed.
    [[nodiscard]] const std::vector<std::filesystem::path>& savedFiles() const { return mSaved; }
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    // The handler, once.
    void complete(bool completed);
    std::filesystem::path mUrl;
    std::vector<std::filesystem::path> mSaved;
    bool mAsked = false;
    bool mCompleted = false;
};

// The photo picker: images and videos, from the Pictures folder on.
class PhotoPickerViewController final : public DocumentPickerViewController {
public:
    explicit PhotoPickerViewController(int64_t selectionLimit = 1);

protected:
    [[nodiscard]] FileChooserRequest request() const override;
};

// The inbox of the opening pickers' copies: "Inbox" in ProcessTemporaryFolder::workOfProcess(),
// a folder of each pick in it.
[[nodiscard]] std::filesystem::path pickedCopiesFolder();
// Removes the files that are an opening picker's copies, and the folder of their pick once it is
// empty, for a reader that is done with them. Any other file stays: the files of a pick in place
// may be given too.
void removePickedCopies(const std::vector<std::filesystem::path>& files);

// Where one exported file named name goes for the save chooser's answer. The chooser shows the
// name with its extension and preselects the part before it, so what is typed there replaces only
// that part. The extension (compared ignoring case, or as another extension of the same type) is
// added only where it is missing and kept once where it was typed too; a folder, or nothing but
// the extension, gets name inside it. A path the chooser did not answer as it is, and that is
// taken, gets a number before its extension: the chooser asked only about the path it answered.
[[nodiscard]] std::filesystem::path savedFilePath(const std::filesystem::path& answer, const std::filesystem::path& name);

// Copies the files to where the user chose: one to the file, several into the folder (a taken
// name gets a number); each written beside its place, synced and renamed there, so a failure
// leaves no part of a file. Moves instead when not as copies. The paths written; a failure's
// userMessage tells a folder without room in one sentence. A copy an opening picker cannot make
// is told the same way.
[[nodiscard]] Result<std::vector<std::filesystem::path>> writeChosenCopies(const std::vector<std::filesystem::path>& files,
                                                                          const std::filesystem::path& chosen, bool toFolder,
                                                                          bool asCopy = true);

}  // namespace pemlark::ui
