// EditorViewController: the colour picker popover, files dropped on the canvas and the banner.
#include "engine/ui/editor/EditorViewController.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorColorPicker.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/views/NotificationView.hpp"
#include "engine/tools/ColorPickerPanel.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/color/ColorPaletteSharing.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "engine/ui/library/LibraryViewController.hpp"
#include "platform/ui/controls/Label.hpp"

#include <fstream>
#include <system_error>

namespace pemlark {
namespace {

// A dropped item's file: outside input, taken only when it names a readable regular file.
std::optional<std::filesystem::path> readableDroppedFile(const ui::ItemProvider& provider) {
    // Yields the path only after three checks: the provider has one, it names a regular file, and
    // the file can be opened. A dropped folder stops at the second check and comes back as no
    // value, which performDrop counts as a refusal.
    const std::optional<std::filesystem::path>& path = provider.filePath();
    if (!path) return std::nullopt;
    // The error_code overload reports a failed lookup through ec instead of throwing, so a file
    // that has vanished is refused like any other.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec) || ec) return std::nullopt;
    // Opened just to learn whether reading is permitted; the stream closes on return and no
    // content is read here.
    std::ifstream probe(*path, std::ios::binary);
    if (!probe) return std::nullopt;
    return *path;
}

}  // namespace

// Built on the first call and returned by reference afterwards. canHandle compares a drop session
// against this list, so a type missing here keeps a drop from being offered at all.
const std::vector<std::string>& EditorViewController::acceptedDropTypes() {
    static const std::vector<std::string> types{
        "com.vantorel.pemlark.palette", "public.audiovisual-content", "com.vantorel.pemlark.brush",
        "com.vantorel.pemlark.brush-collection", "com.adobe.photoshopbrushes", "public.audio", "public.image",
        "public.font", "com.vantorel.pemlark.project", "com.adobe.photoshop-image"};
    return types;
}

void EditorViewController::showMessage(const std::string& text, double duration) {
    if (!mNotificationView) return;
    mNotificationView->label()->setText(text);
    mNotificationView->show(duration);
}

// Closes the picker if one is among the child controllers, otherwise builds and presents a new
// one. An active pipette is first swapped for the previously selected tool, in both cases.
void EditorViewController::toggleColorPicker() {
    const auto editor = mEditor.lock();
    if (!editor) return;
    if (editor->selectedTool() == ToolType::pipette) editor->setSelectedTool(editor->previouslySelectedTool());
    for (const std::shared_ptr<ui::ViewController>& child : children()) {
        if (!std::dynamic_pointer_cast<ColorPickerPanel>(child)) continue;
        // A picker whose view sits directly in a Popover is closed through that popover; one shown
        // another way, or whose view isn't loaded, is dismissed as a controller. The return right
        // after matters: dismissing may change the child list this loop walks.
        const std::shared_ptr<ui::View>& shown = child->viewIfLoaded();
        if (const auto popover = shown ? std::dynamic_pointer_cast<Popover>(shown->superview()) : nullptr)
            popover->dismiss(false);
        else
            child->dismiss(true);
        return;
    }
    const auto animationEditor = editor->animationEditor();
    auto picker = std::make_shared<ColorPickerViewController>(
        colorSelectionDelegate(*editor), animationEditor ? animationEditor->editContext() : nullptr, mEngine.lock());
    picker->editor = editor;
    // The pick tab only where the editor has the pipette (an unrestricted tool set has it).
    const auto& tools = editor->options().availableTools;
    picker->pipetteTabEnabled = !tools || tools->contains(ToolType::pipette);
    mColorPicker = picker;
    auto popover = std::make_shared<Popover>(picker);
    popover->sourceView = mColorButton.lock();
    Popover::Options options;
    options.popoverLayoutMargins = colorPickerPopoverMargins();
    options.popoverLayoutMargins.bottom = 20;
    // With the brush selected the editor's option decides whether the tap that closes the popover
    // is swallowed; with the other tools it is swallowed.
    options.consumesTapForDismiss =
        editor->selectedTool() == ToolType::brush ? editor->options().consumeTapForColorPickerDismissal : true;
    options.canBeFloatingPanel = animationEditor != nullptr;
    if (animationEditor) options.floatingPanelCloseButtonCenterY = 30;
    popover->options = options;
    pemlark::present(*this, popover, true);
}

// Judges by declared type alone. Whether a file can really be read is settled in performDrop.
bool EditorViewController::canHandle(ui::DropInteraction&, const ui::DropSession& session) {
    return session.hasItemsConformingToTypeIdentifiers(acceptedDropTypes());
}

ui::DropProposal EditorViewController::sessionDidUpdate(ui::DropInteraction&, const ui::DropSession&) {
    return {ui::DropOperation::copy};
}

// Sorts the items into readable files and refusals. One bad item doesn't stop the rest: of three
// items with one folder among them, two files go on to importDroppedFiles and a single alert is
// shown, since refused is a flag and not a count.
void EditorViewController::performDrop(ui::DropInteraction&, const ui::DropSession& session) {
    if (!mEditor.lock()) return;
    std::vector<std::filesystem::path> files;
    bool refused = false;
    for (const ui::DragItem& item : session.items()) {
        const std::optional<std::filesystem::path> file =
            item.itemProvider ? readableDroppedFile(*item.itemProvider) : std::nullopt;
        if (file)
            files.push_back(*file);
        else
            refused = true;
    }
    if (refused) Alert::info(localized("alert.import.failed"), localized("alert.import.unreadable_file"), std::nullopt, this);
    importDroppedFiles(files);
}

ImportOptions EditorViewController::dropImportOptions() {
    ImportOptions options;
    options.addToCurrentClip = true;
    options.alwaysAddToCurrentClip = true;
    return options;
}

// Splits the files into two routes: palettes are imported one by one inside the loop, everything
// else is collected and handed over in a single import call. Without an animation editor neither
// route runs, as there is no open clip to add to.
void EditorViewController::importDroppedFiles(const std::vector<std::filesystem::path>& files) {
    const auto editor = mEditor.lock();
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    if (!animationEditor || files.empty()) return;
    const auto engine = mEngine.lock();
    std::vector<ui::DragItem> items;
    for (const std::filesystem::path& file : files) {
        const std::shared_ptr<ui::ItemProvider> provider = ui::ItemProvider::forFile(file);
        if (!provider->hasItemConformingToTypeIdentifier(colorpalettes::PALETTE_TYPE)) {
            items.push_back({provider, nullptr});
            continue;
        }
        // Palettes join the colour library at once; the picker shows them.
        const Result<ColorPaletteHandle> added =
            engine ? colorpalettes::importPaletteFile(*engine, file) : Result<ColorPaletteHandle>(Error::notFound("no engine"));
        if (!added) {
            // The name is shown, never used as a path.
            Alert::info(localized("alert.import.failed"), file.filename().string() + ": " + added.error().message,
                        std::nullopt, this);
            continue;
        }
        if (const auto picker = colorPicker()) picker->refreshViews(true);
        showMessage(localized("alert.info.successful_import"), 0.5);
    }
    // A drop made up of palettes alone ends here, its messages already shown in the loop.
    if (items.empty() || !engine) return;
    // Everything else is staged, then imported behind the progress screen into the open clip.
    const std::weak_ptr<EditorViewController> weak = self();
    LibraryImport::importDropItems(
        items, engine, animationEditor, self(), dropImportOptions(),
        [weak](std::optional<GUID>, std::vector<ImportNote> notes, std::optional<ImportError> error, bool) {
            // The import may finish after the screen is gone; the weak pointer then makes the
            // callback do nothing.
            const auto s = weak.lock();
            if (!s) return;
            // What did go in is saved also when another file failed.
            if (!error) Import::handleImportNotes(notes, s.get());
            if (const auto e = s->mEditor.lock())
                if (const auto a = e->animationEditor()) a->saveUnsavedChanges();
            // Follows the save on purpose, because this branch returns early; the success message
            // is reached only without an error.
            if (error) {
                Import::handleImportError(*error, s.get());
                return;
            }
            s->showMessage(localized("alert.info.successful_import"), 0.5);
        });
}

}  // namespace pemlark
