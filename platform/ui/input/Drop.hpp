#pragma once
// Drops from other programs: the files and text the desktop drops on the window become a drop
// session on the view under the pointer. Each item has an item provider that gives its types
// (a file's by its name, text as UTF-8 plain text) and loads its file or its text. The window
// asks the drop interactions of the views under the pointer, the frontmost first: the first
// whose delegate can handle the session hears it enter and proposes an operation; a copy or move
// is performed, then the session ends. A drop no view takes goes to the scene as files opened
// with the app. There is no dragging out. Main thread only, except the providers' loads.
#include "platform/foundation/Result.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/input/Interaction.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::ui {

class View;
class Window;

// What an item holds and how it loads. Loads complete on a queue of the providers, not the main
// thread. A file given to a completion lives until the completion returns.
class ItemProvider {
public:
    // A file or folder; its types are its own by name and what they conform to.
    static std::shared_ptr<ItemProvider> forFile(std::filesystem::path path);
    // Text, as UTF-8 plain text.
    static std::shared_ptr<ItemProvider> forText(std::string text);

    [[nodiscard]] const std::vector<std::string>& registeredTypeIdentifiers() const { return mTypes; }
    // Whether a registered type conforms to the type.
    [[nodiscard]] bool hasItemConformingToTypeIdentifier(std::string_view type) const;
    [[nodiscard]] const std::optional<std::string>& suggestedName() const { return mSuggestedName; }

    using FileCompletion = std::function<void(std::optional<std::filesystem::path> file, std::optional<Error> error)>;
    // The item as a file of a type it conforms to: the dropped file itself, or the text written
    // to a file in the process's own temporary folder (ProcessTemporaryFolder::ofProcess); an
    // error for a type it has not, a file that has gone or text that could not be written.
    void loadFileRepresentation(std::string_view type, FileCompletion completion) const;
    [[nodiscard]] bool canLoadString() const { return mText.has_value(); }
    void loadString(std::function<void(std::optional<std::string> text, std::optional<Error> error)> completion) const;

    // The file behind a file item.
    [[nodiscard]] const std::optional<std::filesystem::path>& filePath() const { return mPath; }

private:
    std::vector<std::string> mTypes;
    std::optional<std::string> mSuggestedName;
    std::optional<std::filesystem::path> mPath;
    std::optional<std::string> mText;
};

struct DragItem {
    std::shared_ptr<ItemProvider> itemProvider;
    // For the app's own use; none from other programs.
    std::shared_ptr<void> localObject;
};

class DropSession {
public:
    DropSession(std::vector<DragItem> items, graphics::Point location) : mItems(std::move(items)), mLocation(location) {}
    [[nodiscard]] const std::vector<DragItem>& items() const { return mItems; }
    // Whether some item has a type conforming to one of the types.
    [[nodiscard]] bool hasItemsConformingToTypeIdentifiers(const std::vector<std::string>& types) const;
    [[nodiscard]] bool canLoadStrings() const;
    // Where the drop is, in the view's coordinates (the window's for none).
    [[nodiscard]] graphics::Point location(const View* in) const;
    // Drops from other programs are never the app's own drags.
    [[nodiscard]] bool isLocal() const { return false; }
    [[nodiscard]] bool allowsMoveOperation() const { return false; }

private:
    friend class Window;
    std::vector<DragItem> mItems;
    graphics::Point mLocation;  // window points
    std::weak_ptr<Window> mWindow;
};

enum class DropOperation : uint8_t { cancel, forbidden, copy, move };

struct DropProposal {
    DropOperation operation = DropOperation::cancel;
};

class DropInteraction;

class DropInteractionDelegate {
public:
    virtual ~DropInteractionDelegate() = default;
    virtual bool canHandle(DropInteraction& interaction, const DropSession& session) {
        (void)interaction, (void)session;
        return true;
    }
    virtual void sessionDidEnter(DropInteraction& interaction, const DropSession& session) { (void)interaction, (void)session; }
    virtual DropProposal sessionDidUpdate(DropInteraction& interaction, const DropSession& session) {
        (void)interaction, (void)session;
        return {};
    }
    virtual void sessionDidExit(DropInteraction& interaction, const DropSession& session) { (void)interaction, (void)session; }
    virtual void performDrop(DropInteraction& interaction, const DropSession& session) = 0;
    virtual void sessionDidEnd(DropInteraction& interaction, const DropSession& session) { (void)interaction, (void)session; }
};

class DropInteraction final : public Interaction {
public:
    // The delegate is held weakly (it is usually the view's controller).
    explicit DropInteraction(std::weak_ptr<DropInteractionDelegate> delegate) : mDelegate(std::move(delegate)) {}
    [[nodiscard]] std::shared_ptr<DropInteractionDelegate> delegate() const { return mDelegate.lock(); }
    bool allowsSimultaneousDropSessions = false;

private:
    std::weak_ptr<DropInteractionDelegate> mDelegate;
};

// The outcome of a drop delivered to a window.
enum class DropOutcome : uint8_t { performed, refused, opened };

// Checks a dropped path (outside input): an absolute path to a file or folder that exists, in
// its normal form; none otherwise.
[[nodiscard]] std::optional<std::filesystem::path> validDroppedPath(std::string_view path);

}  // namespace pemlark::ui
