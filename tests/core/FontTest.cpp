// Fonts as resources: the reserved system font names, the fonts list's families, fallbacks and
// the loader, with fc-match choosing the file each name should open.
#include "engine/core/Font.hpp"

#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/BlobResource.hpp"
#include "engine/core/ResourceManager.hpp"
#include "platform/text/PlatformFont.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace pemlark {
namespace {

// The file fontconfig's own matcher picks for a pattern.
// What fontconfig's own matcher prints for the pattern in the format ("%{file}", "%{family[0]}").
std::string fcMatch(const std::string& pattern, const std::string& format) {
    // Both arguments go between single quotes as they are, so neither may contain a single quote.
    // The quotes keep the shell from splitting the spaces in family names and from touching the
    // braces and brackets of the format. Error output is dropped, leaving the printed value alone.
    const std::string command = "fc-match -f '" + format + "' '" + pattern + "' 2>/dev/null";
    const std::string out = test::standardOutput(command);
    return out;
}

std::string fcMatchFile(const std::string& pattern) { return fcMatch(pattern, "%{file}"); }

// A font without a platform font gives an empty path, so a comparison with a matched file fails in
// the test instead of dereferencing null.
std::string fileOf(const Font& font) { return font.uiFont() ? font.uiFont()->face()->file().string() : ""; }

TEST(FontNames, EveryWeightAndStyleNamesALabelThatParsesBack) {
    struct Case {
        FontWeight weight;
        FontStyle style;
        const char* name;
    };
    // The word for normal weight appears only in the upright name: normal and italic together give
    // "Italic", not "Regular Italic". Other weights keep their word in front of "Italic".
    const Case named[] = {{FontWeight::normal, FontStyle::normal, "System Font Regular"},
                          {FontWeight::normal, FontStyle::italic, "System Font Italic"},
                          {FontWeight::thin, FontStyle::normal, "System Font Thin"},
                          {FontWeight::heavy, FontStyle::italic, "System Font Heavy Italic"},
                          {FontWeight::semiBold, FontStyle::italic, "System Font SemiBold Italic"},
                          {FontWeight::extraLight, FontStyle::normal, "System Font ExtraLight"}};
    for (const Case& c : named) EXPECT_EQ(Font::toDummySystemFontName(c.weight, c.style), c.name);

    // Walks each pair of weight and style and counts it. Since a label gives back the pair it came
    // from, no two pairs can share one; a count equal to the size of the label list then means
    // that list has no entry left over.
    size_t count = 0;
    for (FontWeight weight : ALL_FONT_WEIGHTS)
        for (FontStyle style : ALL_FONT_STYLES) {
            const std::string name = Font::toDummySystemFontName(weight, style);
            const auto label = Font::getDummySystemFontStyleLabel(name);
            // Must be an assertion that stops the test, because the label is dereferenced on the
            // next lines.
            ASSERT_TRUE(label) << name;
            EXPECT_EQ(Font::weightOf(*label), weight) << name;
            EXPECT_EQ(Font::styleOf(*label), style) << name;
            EXPECT_EQ(Font::dummySystemFontStyleLabelFromRaw(Font::rawValue(*label)), label);
            ++count;
        }
    EXPECT_EQ(count, Font::allDummySystemFontStyleLabels().size());
    // The labels' values run from 0 without gaps in list order, so a label's value is also its
    // index in the list.
    for (size_t i = 0; i < Font::allDummySystemFontStyleLabels().size(); ++i)
        EXPECT_EQ(size_t(Font::allDummySystemFontStyleLabels()[i]), i);
}

// A reserved name is "System Font", then exactly one character of any kind, then a label in its
// exact spelling and case. What counts is the character, not the byte.
TEST(FontNames, ReservedNamesNeedThePrefixOneCharacterAndAWholeLabel) {
    using L = Font::DummySystemFontStyleLabel;
    struct Case {
        const char* name;
        std::optional<L> label;
    };
    // By that rule "System FontBold" loses its B as the separator and leaves "old", and two spaces
    // leave " Bold"; neither is a label. The literal with the two-byte character is split in two
    // because B is a hexadecimal digit and would otherwise be read as part of the escape before
    // it.
    const Case cases[] = {
        {"System Font Bold", L::bold},
        {"System Font-Bold", L::bold},             // any one character in place of the space
        {"System Font\xC3\xA9" "Bold", L::bold},     // a character of two bytes
        {"System Font Bold Italic", L::boldItalic},
        {"System Font", std::nullopt},
        {"System Font ", std::nullopt},
        {"System FontBold", std::nullopt},
        {"System Font  Bold", std::nullopt},
        {"System Font Bold ", std::nullopt},
        {"System Font bold", std::nullopt},
        {"system font Bold", std::nullopt},
        {"System Font Semibold", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Font::getDummySystemFontStyleLabel(c.name), c.label) << c.name;
}

// Raw values must match an enumerator exactly: 450 is not rounded to a neighbour, and 0 and 1000
// are not clamped into the range.
TEST(FontNames, RawValuesOutsideTheEnumerationsGiveNothing) {
    EXPECT_EQ(fontWeightFromRaw(450), std::nullopt);
    EXPECT_EQ(fontWeightFromRaw(0), std::nullopt);
    EXPECT_EQ(fontWeightFromRaw(1000), std::nullopt);
    EXPECT_EQ(fontWeightFromRaw(600), FontWeight::semiBold);
    EXPECT_EQ(uint16_t(FontWeight::semiBold), 600);
    EXPECT_EQ(fontStyleFromRaw(2), std::nullopt);
    EXPECT_EQ(fontStyleFromRaw(1), FontStyle::italic);
    // Entry i holds (i + 1) * 100, so the list ascends in even steps from 100; semi-bold, 600,
    // sits at index 5.
    for (size_t i = 0; i < ALL_FONT_WEIGHTS.size(); ++i) EXPECT_EQ(uint16_t(ALL_FONT_WEIGHTS[i]), (i + 1) * 100);
    EXPECT_EQ(labelWord(FontWeight::normal), "Regular");
    EXPECT_EQ(labelWord(FontWeight::extraBold), "ExtraBold");
}

TEST(FontCreation, SystemFontNamesGiveTheSystemFamilyAtEachWeight) {
    // The weight fontconfig calls each of ours; italic labels from semi-bold on ask for bold too.
    struct Case {
        const char* label;
        const char* fcPattern;
    };
    const Case cases[] = {
        {"Thin", "thin"},         {"ExtraLight", "extralight"}, {"Light", "light"},
        {"Regular", "regular"},   {"Medium", "medium"},         {"SemiBold", "semibold"},
        {"Bold", "bold"},         {"ExtraBold", "extrabold"},   {"Heavy", "black"},
        {"Thin Italic", "thin:italic"},         {"Italic", "regular:italic"},
        {"Medium Italic", "medium:italic"},     {"SemiBold Italic", "bold:italic"},
        {"Bold Italic", "bold:italic"},         {"Heavy Italic", "black:italic"},
    };
    const std::string family = text::PlatformFont::systemFontFamily();
    // Stops here if the system family is another one, since the files expected below are looked up
    // under this family.
    ASSERT_EQ(family, "Inter");
    for (const Case& c : cases) {
        const Font font(GUID("id"), std::string("System Font ") + c.label);
        EXPECT_TRUE(font.isSystemFont()) << c.label;
        EXPECT_FALSE(font.isFallback()) << c.label;
        // The typeface stays the reserved name, while the platform font underneath reports the
        // real family. A fallback font differs: its typeface is the real family.
        EXPECT_EQ(font.getTypeface(), "System Font");
        EXPECT_EQ(font.getWeightAndStyleLabel(), c.label);
        ASSERT_TRUE(font.uiFont());
        // No size is passed to the constructor, so this is the default size.
        EXPECT_EQ(font.uiFont()->pointSize(), 16);
        EXPECT_EQ(font.uiFont()->familyName(), family);
        EXPECT_EQ(fileOf(font), fcMatchFile(family + ":" + c.fcPattern)) << c.label;
    }
    const Font bold(GUID("b"), "System Font Bold");
    // Weight and slant are read from the platform font that was opened, so a correct label on the
    // wrong face would still be caught.
    EXPECT_EQ(fontWeightOf(*bold.uiFont()), FontWeight::bold);
    EXPECT_FALSE(bold.uiFont()->isItalic());
    const Font thinItalic(GUID("t"), "System Font Thin Italic");
    EXPECT_EQ(fontWeightOf(*thinItalic.uiFont()), FontWeight::thin);
    EXPECT_TRUE(thinItalic.uiFont()->isItalic());
}

TEST(FontCreation, UnknownNamesFallBackToTheSystemFont) {
    // "System Font Semibold" misses its label by the case of one letter. It does not become
    // semi-bold: like an unknown family it ends as the upright system font at normal weight,
    // marked as a fallback and not as a system font.
    for (const char* name : {"No Such Family 7f3a", "System Font Semibold", "System Font", ""}) {
        const Font font(GUID("x"), name);
        EXPECT_TRUE(font.isFallback()) << name;
        EXPECT_FALSE(font.isSystemFont()) << name;
        ASSERT_TRUE(font.uiFont());
        EXPECT_EQ(font.uiFont()->pointSize(), 16);
        EXPECT_EQ(font.getTypeface(), text::PlatformFont::systemFontFamily()) << name;
        EXPECT_EQ(fontWeightOf(*font.uiFont()), FontWeight::normal);
        EXPECT_FALSE(font.uiFont()->isItalic());
    }
}

TEST(FontCreation, TheDefaultNameAndInstalledFacesOpenWhatFontconfigMatches) {
    const Font helvetica(GUID("h"), "Helvetica");
    EXPECT_FALSE(helvetica.isFallback());
    EXPECT_FALSE(helvetica.isSystemFont());
    // The bundle's fonts list takes Helvetica to Liberation Sans, whatever fontconfig's own aliases
    // prefer (Nimbus Sans where the URW fonts are installed): the face fontconfig matches for it.
    EXPECT_EQ(helvetica.getTypeface(), fcMatch("Liberation Sans", "%{family[0]}"));
    EXPECT_EQ(helvetica.getWeightAndStyleLabel(), "Regular");
    EXPECT_EQ(fileOf(helvetica), fcMatchFile("Liberation Sans"));

    // By PostScript name, by full name, by family.
    struct Case {
        const char* name;
        const char* label;
        const char* fcPattern;
    };
    // The expected label describes the face that was opened. "Liberation Serif" names no style and
    // still reports "Regular".
    const Case cases[] = {{"LiberationSans-BoldItalic", "Bold Italic", "Liberation Sans:bold:italic"},
                          {"Liberation Sans Bold", "Bold", "Liberation Sans:bold"},
                          {"Liberation Serif", "Regular", "Liberation Serif"},
                          {"Inter", "Regular", "Inter"}};
    for (const Case& c : cases) {
        const Font font(GUID("f"), c.name);
        // fc-match prints its nearest font even for a family that is not installed, so equal files
        // alone would not show that the name was found. This check does.
        EXPECT_FALSE(font.isFallback()) << c.name;
        EXPECT_EQ(font.getWeightAndStyleLabel(), c.label) << c.name;
        EXPECT_EQ(fileOf(font), fcMatchFile(c.fcPattern)) << c.name;
    }
}

TEST(FontCreation, HandlesCarryTheFontNameAsId) {
    // The id and the name differ on purpose: the font keeps the id it was given, while its handle
    // is built from the name alone.
    const Font font(GUID("another id"), "Helvetica");
    EXPECT_EQ(font.id(), GUID("another id"));
    // The handle comes back as a more general type, and the cast yields null if it is not a font
    // handle, hence the assertion before it is used.
    const auto handle = std::dynamic_pointer_cast<const FontHandle>(font.getHandle());
    ASSERT_TRUE(handle);
    EXPECT_EQ(*handle, FontHandle("Helvetica"));
    EXPECT_EQ(handle->id(), GUID("Helvetica"));
    EXPECT_EQ(handle->type(), ResourceType::font);
    EXPECT_EQ(font.sizeInBytes(), 0);
    EXPECT_EQ(font.releasePolicy(), ResourceReleasePolicy::cache);
    EXPECT_EQ(font.lastPersistedDate(), std::nullopt);
}

TEST(FontCreation, FontNamesForTypefaceWeightAndStyle) {
    struct Case {
        const char* typeface;
        FontWeight weight;
        FontStyle style;
        const char* name;
    };
    // The reserved typeface gives a reserved name and an installed family gives the PostScript
    // name of the matching face. A typeface that is no family comes back unchanged, so bold
    // "Helvetica" loses its weight here.
    const Case cases[] = {
        {"System Font", FontWeight::bold, FontStyle::italic, "System Font Bold Italic"},
        {"System Font", FontWeight::normal, FontStyle::normal, "System Font Regular"},
        {"Liberation Sans", FontWeight::bold, FontStyle::italic, "LiberationSans-BoldItalic"},
        {"Liberation Sans", FontWeight::normal, FontStyle::normal, "LiberationSans"},
        {"Inter", FontWeight::semiBold, FontStyle::normal, "Inter-SemiBold"},
        {"Helvetica", FontWeight::bold, FontStyle::normal, "Helvetica"},  // an alias is no family
        {"No Such Family 7f3a", FontWeight::normal, FontStyle::normal, "No Such Family 7f3a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Font::getFontName(c.typeface, c.weight, c.style), c.name) << c.typeface;
        // Compared as a string because two character pointers would compare addresses. The unknown
        // family is left out since opening it does fall back; "Helvetica" stays in, as it opens
        // through the fonts list.
        if (std::string(c.typeface) != "No Such Family 7f3a") {
            EXPECT_FALSE(Font(GUID("n"), c.name).isFallback()) << c.name;
        }
    }
}

TEST(FontLoading, TheLoaderMakesTheFontAtOnceAndDropsTheTasksHold) {
    std::shared_ptr<ResourceManager> manager = ResourceManager::make();
    // The loader has to be registered before the first request for a font handle.
    manager->registerLoader(std::make_shared<FontLoader>());
    const auto handle = std::make_shared<FontHandle>("System Font Medium");
    std::shared_ptr<Font> font = manager->getAndCapture(handle, true);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->isSystemFont());
    EXPECT_EQ(font->getWeightAndStyleLabel(), "Medium");
    // Polled because the loading task may let go of its own capture a little after the call
    // returns. The one that stays belongs to this test and is given back by the release below.
    EXPECT_TRUE(test::eventually([&] { return manager->captureCount(font->id()) == 1u; }));
    manager->release(*font);
    EXPECT_TRUE(manager->isResourceLoaded(*handle));  // kept in the cache
    EXPECT_EQ(manager->memoryUsage(ResourceType::font), 0);
}

}  // namespace
}  // namespace pemlark
