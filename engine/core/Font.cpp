/*
 * Turns a font name into a platform font at 16 points, and a typeface, weight and style into such
 * a name. Reserved system font names run through one chain: the name is parsed to a label, the
 * label splits into weight and style, and those two select the platform font. The tables at the
 * top hold the chain together, since weights and labels are converted by index arithmetic. A Font
 * settles its state in the constructor, so the loader can hand out a finished one and later calls
 * only read it.
 */
#include "engine/core/Font.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/core/ResourceStreamingTask.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/text/PlatformFont.hpp"

#include <cmath>

namespace pemlark {

namespace {

constexpr double FONT_POINT_SIZE = 16;

// Indexed by weightIndex, lightest first. The platform counts ultraLight as lighter than thin, so
// FontWeight::thin (100) takes ultraLight and FontWeight::extraLight (200) takes thin; swapping
// them to match the names would break the ascending order.
constexpr std::array<double, 9> PLATFORM_WEIGHTS{
    text::FontWeightTrait::ultraLight, text::FontWeightTrait::thin,   text::FontWeightTrait::light,
    text::FontWeightTrait::regular,    text::FontWeightTrait::medium, text::FontWeightTrait::semibold,
    text::FontWeightTrait::bold,       text::FontWeightTrait::heavy,  text::FontWeightTrait::black};

constexpr std::array<std::string_view, 9> WEIGHT_LABEL_WORDS{"Thin",     "ExtraLight", "Light",     "Regular", "Medium",
                                                             "SemiBold", "Bold",       "ExtraBold", "Heavy"};

// Indexed by the raw value of DummySystemFontStyleLabel: upright at even places, italic at odd
// ones, in the row order of LABEL_WEIGHTS. The strings are also the tail of reserved font names,
// so a name written with one stops resolving when that string changes.
constexpr std::array<std::string_view, 18> STYLE_LABEL_RAW_VALUES{
    "Regular",         "Italic",         "Thin",       "Thin Italic",       "ExtraLight", "ExtraLight Italic",
    "Light",           "Light Italic",   "Medium",     "Medium Italic",     "SemiBold",   "SemiBold Italic",
    "Bold",            "Bold Italic",    "ExtraBold",  "ExtraBold Italic",  "Heavy",      "Heavy Italic"};

// The label order puts normal first; the weights' order puts it fourth.
constexpr std::array<FontWeight, 9> LABEL_WEIGHTS{FontWeight::normal,   FontWeight::thin,      FontWeight::extraLight,
                                                  FontWeight::light,    FontWeight::medium,    FontWeight::semiBold,
                                                  FontWeight::bold,     FontWeight::extraBold, FontWeight::heavy};

// Maps 100 to 0 and 900 to 8 without any check, so the weight must be one of the nine enumerators.
size_t weightIndex(FontWeight weight) { return size_t(uint16_t(weight) / 100 - 1); }

}  // namespace

std::optional<FontWeight> fontWeightFromRaw(uint16_t raw) {
    // The remainder test matters because weightIndex divides: 450 would otherwise pass and share
    // index 3 with normal.
    if (raw < 100 || raw > 900 || raw % 100 != 0) return std::nullopt;
    return FontWeight(raw);
}

std::optional<FontWeight> fontWeightOf(const text::PlatformFont& font) {
    const double trait = font.weightTrait();
    // A trait between two constants is not rounded to the nearer one; it gives none.
    for (FontWeight weight : ALL_FONT_WEIGHTS)
        if (std::abs(trait - platformWeight(weight)) <= 0.005) return weight;
    return std::nullopt;
}

double platformWeight(FontWeight weight) { return PLATFORM_WEIGHTS[weightIndex(weight)]; }

std::string_view labelWord(FontWeight weight) { return WEIGHT_LABEL_WORDS[weightIndex(weight)]; }

std::optional<FontStyle> fontStyleFromRaw(uint8_t raw) {
    if (raw > 1) return std::nullopt;
    return FontStyle(raw);
}

const std::array<Font::DummySystemFontStyleLabel, 18>& Font::allDummySystemFontStyleLabels() {
    // Built on the first call and shared by reference afterwards; C++ makes the initialisation of
    // a local static thread-safe.
    static const std::array<DummySystemFontStyleLabel, 18> all = [] {
        std::array<DummySystemFontStyleLabel, 18> labels{};
        for (size_t i = 0; i < labels.size(); ++i) labels[i] = DummySystemFontStyleLabel(i);
        return labels;
    }();
    return all;
}

std::string_view Font::rawValue(DummySystemFontStyleLabel label) { return STYLE_LABEL_RAW_VALUES[size_t(label)]; }

std::optional<Font::DummySystemFontStyleLabel> Font::dummySystemFontStyleLabelFromRaw(std::string_view raw) {
    for (size_t i = 0; i < STYLE_LABEL_RAW_VALUES.size(); ++i)
        if (STYLE_LABEL_RAW_VALUES[i] == raw) return DummySystemFontStyleLabel(i);
    return std::nullopt;
}

// The row in LABEL_WEIGHTS doubled, plus one for italic: bold is row 6, so bold italic is 13. The
// search has no end check and relies on LABEL_WEIGHTS listing every FontWeight.
Font::DummySystemFontStyleLabel Font::dummySystemFontStyleLabel(FontWeight weight, FontStyle style) {
    size_t row = 0;
    while (LABEL_WEIGHTS[row] != weight) ++row;
    return DummySystemFontStyleLabel(row * 2 + (style == FontStyle::italic ? 1 : 0));
}

// Undoes the packing of dummySystemFontStyleLabel: 13 / 2 is row 6, bold, and the remainder 1 is
// what styleOf reads as italic.
FontWeight Font::weightOf(DummySystemFontStyleLabel label) { return LABEL_WEIGHTS[size_t(label) / 2]; }

FontStyle Font::styleOf(DummySystemFontStyleLabel label) {
    return size_t(label) % 2 == 1 ? FontStyle::italic : FontStyle::normal;
}

Font::Font(GUID id, std::string fontName)
    : BasicResource(ResourceReleasePolicy::cache, Persistence::never), mId(std::move(id)), mFontName(std::move(fontName)) {
    // Reserved names are tried before installed ones. The fallback below also uses the system font
    // but leaves mIsSystemFont false, so getTypeface then gives the platform's family name and not
    // "System Font".
    if (std::shared_ptr<const text::PlatformFont> system = getSystemFont(mFontName)) {
        mUIFont = std::move(system);
        mIsSystemFont = true;
        return;
    }
    mUIFont = text::PlatformFont::named(mFontName, FONT_POINT_SIZE);
    if (!mUIFont) {
        // mFontName keeps the requested name, so getHandle still names the font that was asked for
        // while another one stands in.
        mUIFont = text::PlatformFont::systemFont(FONT_POINT_SIZE);
        mIsFallback = true;
    }
}

std::string Font::getTypeface() const {
    if (mIsSystemFont) return std::string(systemFontTypeface);
    return mUIFont ? mUIFont->familyName() : std::string();
}

std::string Font::getWeightAndStyleLabel() const {
    if (mIsSystemFont) {
        // The label is read from the name and not from the platform font, so an italic that
        // getSystemFont could only supply upright is still labelled italic.
        const std::optional<DummySystemFontStyleLabel> label = getDummySystemFontStyleLabel(mFontName);
        return label ? std::string(rawValue(*label)) : std::string();
    }
    return mUIFont ? mUIFont->faceName() : std::string();
}

std::shared_ptr<const ResourceHandle> Font::getHandle() const { return std::make_shared<FontHandle>(mFontName); }

std::shared_ptr<const text::PlatformFont> Font::getSystemFont(std::string_view fontName) {
    const std::optional<DummySystemFontStyleLabel> label = getDummySystemFontStyleLabel(fontName);
    if (!label) return nullptr;
    const FontWeight weight = weightOf(*label);
    std::shared_ptr<const text::PlatformFont> font = text::PlatformFont::systemFont(FONT_POINT_SIZE, platformWeight(weight));
    if (!font || styleOf(*label) == FontStyle::normal) return font;
    // Symbolic traits know only bold or not bold, so the nine weights collapse to two requests
    // here: 600 and above ask for bold italic, lighter ones for italic alone.
    const uint32_t traits = uint16_t(weight) >= uint16_t(FontWeight::semiBold)
                                ? text::fontTraitItalic | text::fontTraitBold
                                : uint32_t(text::fontTraitItalic);
    // When no italic comes back, the upright font of the right weight is returned below, so the
    // reserved name still yields a font.
    if (std::shared_ptr<const text::PlatformFont> italic = font->withSymbolicTraits(traits))
        return italic->withSize(font->pointSize());
    return font;
}

std::string Font::toDummySystemFontName(FontWeight weight, FontStyle style) {
    return std::string(systemFontTypeface) + " " + std::string(rawValue(dummySystemFontStyleLabel(weight, style)));
}

std::optional<Font::DummySystemFontStyleLabel> Font::getDummySystemFontStyleLabel(std::string_view fontName) {
    const size_t prefix = systemFontTypeface.size();
    // Past this check at least one byte follows the prefix, so next starts no further than the end
    // of the name and the last substr stays in range.
    if (fontName.size() <= prefix || fontName.substr(0, prefix) != systemFontTypeface) return std::nullopt;
    // The one character after the prefix, whatever it is (a whole UTF-8 sequence).
    size_t next = prefix + 1;
    while (next < fontName.size() && (uint8_t(fontName[next]) & 0xC0) == 0x80) ++next;
    // With a plain space the label starts at byte 12; with a no-break space, two bytes in UTF-8,
    // the loop moves it to 13. A name that ends after the separator leaves an empty label, which
    // matches none.
    return dummySystemFontStyleLabelFromRaw(fontName.substr(next));
}

std::string Font::getFontName(std::string_view typeface, FontWeight weight, FontStyle style) {
    if (typeface == systemFontTypeface) return toDummySystemFontName(weight, style);
    const std::shared_ptr<const text::PlatformFont> font =
        text::PlatformFont::matching(typeface, platformWeight(weight), style == FontStyle::italic, FONT_POINT_SIZE);
    // A font of another family does not count as a match. The typeface itself then becomes the
    // name, and a Font made from it looks it up or falls back.
    if (!font || font->familyName() != typeface) return std::string(typeface);
    return font->fontName();
}

std::optional<PartialResource> FontLoader::createPartial(const std::shared_ptr<const FontHandle>& handle,
                                                         std::optional<int64_t> reusedMemory) {
    (void)reusedMemory;
    const std::shared_ptr<ResourceManager> manager = resourceManager();
    if (!manager) fatalError("FontLoader::createPartial: no resource manager");
    // The lookup happens here, in the Font constructor, so no work is left for the task.
    auto font = std::make_shared<Font>(handle->id(), handle->fontName());
    auto task = std::make_shared<ResourceLoadingTask>(handle, manager, [](const ResourceLoadingTask::Context& context) {
        ResourceManager::completeLoadingTask(context, true, true);
    });
    return PartialResource{font, task};
}

}  // namespace pemlark
