/*
 * Runs a drop through a window in one pass: sendDrop builds a session on its own stack, walks from
 * the hit view up through its superviews, and either lets one delegate see the session to its end
 * or hands the files to the scene. Type questions asked of the session go down to its item
 * providers. Loading is separate from that pass: a provider queues work holding copies of what it
 * needs, so a completion can run after the session is gone. A delegate therefore keeps the
 * provider, not a reference to the session.
 */
#include "platform/ui/input/Drop.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/FileSystem.hpp"
#include "platform/foundation/ProcessTemporaryFolder.hpp"
#include "platform/system/UniformType.hpp"
#include "platform/ui/window/Scene.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <fstream>

namespace pemlark::ui {

namespace {

// One serial queue for the loads of all providers, made at first use. A completion that blocks
// holds up the loads queued behind it.
dispatch::Queue& providerQueue() {
    static const std::shared_ptr<dispatch::Queue> queue = dispatch::Queue::serial("ui.item-provider", dispatch::QoS::utility);
    return *queue;
}

bool conformsToAny(const std::vector<std::string>& registered, std::string_view type) {
    for (const std::string& id : registered) {
        if (id == type) return true;
        if (const auto t = UniformType::withIdentifier(id); t && t->conforms(type)) return true;
        // An identifier with no known type still counts as plain data or an item, so a file of an
        // unknown kind matches "public.data" but not "public.text".
        if (const auto t = UniformType::withIdentifier(id); !t && (type == "public.data" || type == "public.item")) return true;
    }
    return false;
}

// A new folder for one item's text in the process's own temporary folder, which goes with the
// process however it ends.
Result<std::filesystem::path> makeTextFolder() { return ProcessTemporaryFolder::newFolderOfProcess("Drops", "text-"); }

}  // namespace

std::shared_ptr<ItemProvider> ItemProvider::forFile(std::filesystem::path path) {
    auto p = std::make_shared<ItemProvider>();
    const UniformType t = UniformType::ofFile(path);
    p->mTypes.push_back(t.identifier());
    p->mSuggestedName = path.stem().string();
    // The move comes last because the type and the name are read from the path; "archive.tar.gz"
    // gives the name "archive.tar".
    p->mPath = std::move(path);
    return p;
}

std::shared_ptr<ItemProvider> ItemProvider::forText(std::string text) {
    auto p = std::make_shared<ItemProvider>();
    p->mTypes.push_back(UniformType::utf8PlainText().identifier());
    p->mText = std::move(text);
    return p;
}

bool ItemProvider::hasItemConformingToTypeIdentifier(std::string_view type) const { return conformsToAny(mTypes, type); }

void ItemProvider::loadFileRepresentation(std::string_view type, FileCompletion completion) const {
    const bool has = hasItemConformingToTypeIdentifier(type);
    const std::string wanted(type);
    // The block captures copies and not the provider, which may be destroyed before it runs; the
    // type is copied too, as a view could outlive its characters.
    providerQueue().async([has, wanted, path = mPath, text = mText, completion = std::move(completion)] {
        if (!has) {
            completion(std::nullopt, Error::notFound("The item has no representation of type " + wanted));
            return;
        }
        if (path) {
            std::error_code ec;
            // With an error code the check does not throw: a path that cannot be examined gives
            // false and is reported as gone.
            if (!std::filesystem::exists(*path, ec)) {
                completion(std::nullopt, Error::notFound("The dropped file is gone: " + path->string()));
                return;
            }
            completion(*path, std::nullopt);
            return;
        }
        // Text: a temporary file that lives until the completion returns.
        const Result<std::filesystem::path> folder = makeTextFolder();
        if (!folder) {
            completion(std::nullopt, folder.error());
            return;
        }
        const std::filesystem::path file = *folder / "text.txt";
        {
            // The inner block closes the stream, and so flushes the text, before the completion
            // opens the file.
            std::ofstream out(file, std::ios::binary);
            out << text.value_or("");
            if (!out) {
                (void)fs::removeItem(*folder);
                completion(std::nullopt, Error::io("Cannot write the dropped text to a file"));
                return;
            }
        }
        completion(file, std::nullopt);
        (void)fs::removeItem(*folder);
    });
}

void ItemProvider::loadString(std::function<void(std::optional<std::string>, std::optional<Error>)> completion) const {
    providerQueue().async([text = mText, completion = std::move(completion)] {
        // Tests for presence, not length: empty text loads as an empty string, while a file item
        // gives an error even when the file is a text file.
        if (text) completion(*text, std::nullopt);
        else completion(std::nullopt, Error::notFound("The item holds no text"));
    });
}

bool DropSession::hasItemsConformingToTypeIdentifiers(const std::vector<std::string>& types) const {
    for (const DragItem& item : mItems) {
        if (!item.itemProvider) continue;
        for (const std::string& t : types)
            if (item.itemProvider->hasItemConformingToTypeIdentifier(t)) return true;
    }
    return false;
}

bool DropSession::canLoadStrings() const {
    return std::any_of(mItems.begin(), mItems.end(), [](const DragItem& i) { return i.itemProvider && i.itemProvider->canLoadString(); });
}

graphics::Point DropSession::location(const View* in) const {
    if (!in) return mLocation;
    return in->convertFromView(mLocation, nullptr);
}

std::optional<std::filesystem::path> validDroppedPath(std::string_view text) {
    // System calls stop at a NUL, so "/a/b" followed by a NUL and "c" would be checked as "/a/b".
    if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::filesystem::path path{std::string(text)};
    if (!path.is_absolute()) return std::nullopt;
    std::error_code ec;
    // Links are followed: one to a file passes, a dangling one does not. Sockets, pipes and
    // devices are turned away.
    const auto status = std::filesystem::status(path, ec);
    if (ec || !(std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status))) return std::nullopt;
    return path.lexically_normal();
}

DropOutcome Window::sendDrop(std::vector<DragItem> items, graphics::Point location) {
    // Holds the window while delegates run, since one may drop the last other reference to it.
    const std::shared_ptr<View> keep = shared_from_this();
    DropSession session(std::move(items), location);
    session.mWindow = std::static_pointer_cast<Window>(keep);
    // The views under the pointer, the frontmost (deepest) first.
    std::vector<std::shared_ptr<View>> under;
    for (std::shared_ptr<View> v = hitTest(location); v; v = v->superview()) under.push_back(v);
    for (const std::shared_ptr<View>& v : under) {
        // Iterates over a copy, because a delegate may add or remove interactions of the view.
        for (const std::shared_ptr<Interaction>& i : std::vector(v->interactions())) {
            auto* drop = dynamic_cast<DropInteraction*>(i.get());
            if (!drop) continue;
            const auto delegate = drop->delegate();
            if (!delegate || !delegate->canHandle(*drop, session)) continue;
            const std::shared_ptr<Interaction> hold = i;
            delegate->sessionDidEnter(*drop, session);
            const DropProposal proposal = delegate->sessionDidUpdate(*drop, session);
            // The first delegate that can handle the session settles the outcome: with the default
            // proposal, cancel, the drop is refused, and neither the views further up nor the
            // scene get it.
            const bool takes = proposal.operation == DropOperation::copy || proposal.operation == DropOperation::move;
            if (takes) delegate->performDrop(*drop, session);
            else delegate->sessionDidExit(*drop, session);
            delegate->sessionDidEnd(*drop, session);
            return takes ? DropOutcome::performed : DropOutcome::refused;
        }
    }
    // Nobody took it: the files are opened with the app.
    std::vector<OpenURLContext> files;
    // Only items with a path count: two files and a text open as two files.
    for (const DragItem& item : session.items())
        if (item.itemProvider && item.itemProvider->filePath()) files.push_back({*item.itemProvider->filePath()});
    const auto scene = windowScene();
    if (files.empty() || !scene) return DropOutcome::refused;
    scene->openURLContexts(files);
    return DropOutcome::opened;
}

}  // namespace pemlark::ui
