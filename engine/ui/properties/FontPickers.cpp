/*
 * Fills the typeface and weight dropdowns of a text layer, applies what is chosen in them and
 * imports font files the user picks. A typeface item carries a family name, a weight item a full
 * font name; both apply functions end in writeFontName, which records the new name and the pivot
 * change together. The texts and weight options read the layer's font through withLayerFont, which
 * borrows it for the length of one callback. An import shares one batch among its files, and the
 * results are presented when the last of them has completed.
 */
#include "engine/ui/properties/FontPickers.hpp"

#include "engine/core/Font.hpp"
#include "engine/core/FontHandle.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationPlaybackEngine.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/io/import/ImportEngine.hpp"
#include "engine/model/layers/text/TextLayer+Properties.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/ui/properties/LayerPropertiesHost+Resolve.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/text/Normalization.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/window/DocumentPicker.hpp"

#include <algorithm>
#include <any>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

namespace pemlark {
namespace {

// Reads the layer's Font, captured only while read.
template <class T>
std::optional<T> withLayerFont(const ResolvedLayer<TextLayer>& r, const std::function<T(const Font&)>& read) {
    const auto& engine = r.editor->engine();
    const auto& resources = engine ? engine->resourceManager() : nullptr;
    if (!resources) return std::nullopt;
    // A successful capture has to be matched by the release below. When no font comes back, the
    // function returns before that release.
    const std::shared_ptr<Font> font = resources->getAndCapture(std::make_shared<FontHandle>(r.layer->fontName), false);
    if (!font) return std::nullopt;
    // The result is taken out by value before the font is released, so T must own its data: a view
    // or pointer into the Font would outlive the capture.
    T value = read(*font);
    resources->release(*font);
    return value;
}

// The font name written, then the pivot re-fitted to the new text, in one step.
void writeFontName(const ResolvedLayer<TextLayer>& r, std::string_view name, std::string fontName) {
    // The history is optional. Without it both edits still run, just not grouped; with it,
    // beginEdits and the endEdits at the end must stay paired around them.
    const auto history = r.editor->history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(name);
    }
    (void)edit(*r.editor, name, *r.layer, textLayerProperties().fontName, std::move(fontName));
    if (const auto animationEditor = r.editor->animationEditor())
        (void)autoAdjustPivot(*animationEditor, AutoAdjustPivotAction{r.layer->id(), std::nullopt}, true, nullptr);
    if (history) history->endEdits();
}

// Typeface, a space, then the style's raw value. applyTypeface and fontWeightOptions both build
// system names here, so the two dropdowns write them in one form.
std::string systemFontName(Font::DummySystemFontStyleLabel label) {
    return std::string(Font::systemFontTypeface) + " " + std::string(Font::rawValue(label));
}

}  // namespace

std::vector<DropdownControl::Group> typefaceOptions() {
    // Two platform listings are merged, and the set keeps one entry for a family found in both or
    // reached through several of its faces.
    std::set<std::string> families;
    for (const std::string& name : text::PlatformFont::postScriptNames()) {
        if (name.starts_with(".")) continue;  // hidden faces
        if (std::optional<std::string> family = text::PlatformFont::familyNameOfFont(name)) families.insert(*family);
    }
    for (std::string& family : text::PlatformFont::familyNames()) families.insert(std::move(family));
    // Added by hand, so the system typeface is offered whatever the platform lists.
    families.insert(std::string(Font::systemFontTypeface));

    // Sorting by the composed form puts an accented letter in the same place whether it is stored
    // as one code point or as a letter and a mark; equal forms are then ordered by the name
    // itself. The order is case-sensitive, so "Zeta" comes before "alpha". Titles and data keep
    // the name as the platform gave it.
    std::vector<std::pair<std::string, std::string>> sorted;  // canonical form, name
    for (const std::string& family : families) sorted.emplace_back(text::canonicallyComposed(family), family);
    // Bytes of UTF-8 sort as their code points do.
    std::sort(sorted.begin(), sorted.end());

    DropdownControl::Group group;
    for (const auto& [canonical, family] : sorted) {
        DropdownControl::Item item;
        item.title = family;
        item.data = family;
        if (family == Font::systemFontTypeface) {
            item.font = text::PlatformFont::systemFont(TYPEFACE_ITEM_FONT_SIZE);
        } else {
            // The row is previewed in the family's first listed face, or in the fallback face when
            // the family lists none.
            const std::vector<std::string> faces = text::PlatformFont::fontNames(family);
            const std::string face = faces.empty() ? std::string(TYPEFACE_ITEM_FALLBACK_FACE) : faces.front();
            item.font = text::PlatformFont::named(face, TYPEFACE_ITEM_FONT_SIZE);
            // A face without the letters of its own name (a fallback of other scripts) would show
            // boxes: the row reads in the list's own font instead.
            if (item.font && !item.font->hasGlyphsFor(family)) item.font = nullptr;
        }
        group.items.push_back(std::move(item));
    }
    return {std::move(group)};
}

// Empty when the layer can't be resolved as a text layer or its font can't be read.
std::string typefaceText(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    const ResolvedLayer<TextLayer> r = resolveLayer<TextLayer>(host, layerId);
    if (!r) return {};
    return withLayerFont<std::string>(r, [](const Font& font) { return font.getTypeface(); }).value_or(std::string());
}

void applyTypeface(const WeakLayerPropertiesHost& host, const DropdownControl::Item& item, const GUID& layerId) {
    const ResolvedLayer<TextLayer> r = resolveLayer<TextLayer>(host, layerId);
    if (!r) return;
    const std::string* family = std::any_cast<std::string>(&item.data);
    // Items from typefaceOptions always hold a std::string, so other data counts as a programming
    // error here; applyFontWeight merely ignores it.
    precondition(family != nullptr, "a typeface option without its family");
    std::string fontName;
    // The system typeface is a name of this program's own, not a family to look up, so its font
    // name is put together from the normal style.
    if (*family == Font::systemFontTypeface) {
        fontName = systemFontName(Font::DummySystemFontStyleLabel::normal);
    } else {
        // The family's default face: its regular upright one.
        const auto face = text::PlatformFont::matching(*family, text::FontWeightTrait::regular, false, 16);
        if (!face) return;  // gone since the list was read
        fontName = face->fontName();
    }
    writeFontName(r, TYPEFACE_EDIT_NAME, std::move(fontName));
}

std::string fontWeightText(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    const ResolvedLayer<TextLayer> r = resolveLayer<TextLayer>(host, layerId);
    if (!r) return {};
    return withLayerFont<std::string>(r, [](const Font& font) { return font.getWeightAndStyleLabel(); })
        .value_or(std::string());
}

std::vector<DropdownControl::Group> fontWeightOptions(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    const ResolvedLayer<TextLayer> r = resolveLayer<TextLayer>(host, layerId);
    if (!r) return {};
    // Carries both facts out of the one capture, since the Font may not be used after
    // withLayerFont returns. The family stays empty when the font has no platform font behind it.
    struct Read {
        bool system = false;
        std::string family;
    };
    const std::optional<Read> read = withLayerFont<Read>(r, [](const Font& font) {
        return Read{font.isSystemFont(), font.uiFont() ? font.uiFont()->familyName() : std::string()};
    });
    if (!read) return {};
    DropdownControl::Group group;
    if (read->system) {
        for (const Font::DummySystemFontStyleLabel label : Font::allDummySystemFontStyleLabels()) {
            DropdownControl::Item item;
            item.title = std::string(Font::rawValue(label));
            item.data = systemFontName(label);
            group.items.push_back(std::move(item));
        }
    } else {
        for (const std::string& name : text::PlatformFont::fontNames(read->family)) {
            DropdownControl::Item item;
            if (const auto face = text::PlatformFont::named(name, 16)) {
                // The row shows the short face name, while the data holds the full font name that
                // applyFontWeight writes unchanged.
                item.title = face->faceName();
                item.data = face->fontName();
            } else {
                item.data = std::string();
            }
            group.items.push_back(std::move(item));
        }
    }
    return {std::move(group)};
}

void applyFontWeight(const WeakLayerPropertiesHost& host, const DropdownControl::Item& item, const GUID& layerId) {
    const ResolvedLayer<TextLayer> r = resolveLayer<TextLayer>(host, layerId);
    if (!r) return;
    const std::string* fontName = std::any_cast<std::string>(&item.data);
    if (!fontName) return;
    writeFontName(r, FONT_WEIGHT_EDIT_NAME, *fontName);
}

void presentFontImportPicker(const WeakLayerPropertiesHost& host) {
    const auto h = host.lock();
    const auto editor = h ? h->getEditor() : nullptr;
    const auto& screen = editor ? editor->viewController() : nullptr;
    if (!screen) return;
    auto picker = ui::DocumentPickerViewController::forOpening({"public.font"}, true);
    picker->allowsMultipleSelection = true;
    // The callback keeps only the weak host, so an open picker doesn't keep the panel alive. If
    // the host is gone by then, importPickedFonts still runs and removes the picked copies.
    picker->onPicked = [host](const std::vector<std::filesystem::path>& urls) { importPickedFonts(host, urls); };
    screen->present(picker, true);
}

void importPickedFonts(const WeakLayerPropertiesHost& host, const std::vector<std::filesystem::path>& urls) {
    const auto h = host.lock();
    const auto editor = h ? h->getEditor() : nullptr;
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    const auto engine = animationEditor ? std::dynamic_pointer_cast<ImportEngine>(animationEditor->engine()) : nullptr;
    // An engine that is not an ImportEngine counts as none. No completion will run in that case,
    // so the copies are removed here.
    if (!engine) return ui::removePickedCopies(urls);
    ImportOptions options;
    options.addToCurrentClip = true;
    auto batch = std::make_shared<FontImportBatch>();
    // Set before the first import starts, so a completion that comes early is compared with the
    // full count: with three files, the first gives 1 against 3 and reports nothing. Each
    // completion shares ownership of the batch, which therefore lasts until the final one.
    batch->files = urls.size();
    const std::weak_ptr<ui::ViewController> over = editor->viewController();
    for (const std::filesystem::path& url : urls) {
        Import::importFile(url, engine, animationEditor, over.lock(), options, nullptr,
                           [batch, over, url](std::optional<ImportResult> result, std::optional<Error> error) {
                               // The picker's copy is read (the font was copied into the fonts folder).
                               ui::removePickedCopies({url});
                               // A failed import gets a record too, with its error and no notes.
                               AssetImportResult record{url, std::nullopt, std::nullopt, error};
                               if (result) record.notes = result->notes;
                               if (const auto o = over.lock()) handleFontImportCompletion(*batch, record, o.get());
                           });
    }
}

void handleFontImportCompletion(FontImportBatch& batch, const AssetImportResult& result, ui::ViewController* over) {
    batch.records.push_back(result);
    // Failures count like successes: two imported files and one failure make three records, and
    // the results are shown once, at the third. Without a screen the record is kept but nothing is
    // presented.
    if (batch.records.size() != batch.files || !over) return;
    (void)Import::handleImportResults(batch.records, over);
}

}  // namespace pemlark
