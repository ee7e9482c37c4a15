#pragma once
// The desktop's file chooser: open one or several files, save one, or choose a folder. The
// desktop portal's chooser where a portal answers on the session bus, else zenity's, else none
// (the caller shows an alert); headless, a scripted chooser stands in. Answers are outside input:
// the portal's file:// URIs are percent-decoded, and only absolute paths of what the mode needs
// (existing files or folders to open, a file in an existing folder or a folder to save) are taken. Started
// and answered on the main thread; the chooser itself runs beside it.
#include "platform/foundation/Result.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::ui {

enum class FileChooserMode : uint8_t { open, save, folder };

struct FileChooserRequest {
    FileChooserMode mode = FileChooserMode::open;
    std::string title;
    bool multiple = false;  // open: several files
    // Open: the uniform types the files may have (none: any); their extensions filter.
    std::vector<std::string> types;
    std::string suggestedName;            // save
    std::optional<std::filesystem::path> folder;  // where the chooser starts
};

// The paths chosen; empty when the user cancelled.
using FileChooserCompletion = std::function<void(Result<std::vector<std::filesystem::path>>)>;

class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual void choose(const FileChooserRequest& request, FileChooserCompletion completion) = 0;

    // The chooser screens use: the one set, else the desktop's (portal, then zenity); none.
    [[nodiscard]] static std::shared_ptr<FileChooser> current();
    static void setCurrent(std::shared_ptr<FileChooser> chooser);
    [[nodiscard]] static std::shared_ptr<FileChooser> zenity();
    [[nodiscard]] static std::shared_ptr<FileChooser> portal();
};

// Answers requests from a script, in order: each answer is the paths (empty: cancelled) or an
// error; a request past the script is cancelled. The requests are kept for tests to read.
class ScriptedFileChooser final : public FileChooser {
public:
    void choose(const FileChooserRequest& request, FileChooserCompletion completion) override;
    std::vector<Result<std::vector<std::filesystem::path>>> answers;
    std::vector<FileChooserRequest> requests;
};

// A portal's answer: file:// URIs only, percent-decoded, absolute; an error for anything else.
[[nodiscard]] Result<std::vector<std::filesystem::path>> pathsFromFileUris(const std::vector<std::string>& uris);
// zenity's answer (the paths joined by newlines): split into paths the mode takes (a path may
// hold a newline: the split that gives existing paths wins); an error when none does.
[[nodiscard]] Result<std::vector<std::filesystem::path>> pathsFromZenityAnswer(std::string_view answer, FileChooserMode mode);
// The glob patterns ("*.png") of the types' extensions; none when some type has none (any file).
[[nodiscard]] std::vector<std::string> filePatterns(const std::vector<std::string>& types);
// Whether a chosen path is one the mode takes: an existing file (open), an existing folder
// (folder), a name in an existing folder or an existing folder (save: the saver names the file in
// a folder).
[[nodiscard]] bool takesPath(const std::filesystem::path& path, FileChooserMode mode);

}  // namespace pemlark::ui
